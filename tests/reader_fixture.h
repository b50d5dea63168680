// A fresh machine, runtime and reader per test, with keys typed by a script
// and a hook that can look at the machine before each key arrives.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/keys.h"
#include "pc/machine.h"
#include "pc/program_exit.h"
#include "pc/runtime.h"
#include "reader/reader.h"

namespace testing_support {

// Types its keys one by one whenever the program waits or polls; when they
// are used up the run ends with RunEnded. before_key(i) runs just before key i.
class ScriptHost : public pc::HostLink {
  public:
    std::vector<host::KeyStroke> keys;
    std::function<void(size_t)> before_key;

    void key_wait(pc::Machine& m, pc::KeyWait) override {
        if (next_ >= keys.size()) throw host::RunEnded{124};
        if (before_key) before_key(next_);
        host::deliver(m, keys[next_++]);
    }

  private:
    size_t next_ = 0;
};

// A text article of n lines, each empty: the most lines for its bytes.
inline std::string empty_lines(int n) {
    std::string text;
    for (int i = 1; i < n; ++i) text += "\r\n";
    return text;
}

inline host::KeyStroke key(const char* name) {
    return *host::key_by_name(name);
}

inline std::vector<host::KeyStroke> keys_of(std::initializer_list<const char*> names) {
    std::vector<host::KeyStroke> out;
    for (const char* n : names) out.push_back(key(n));
    return out;
}

struct Cell {
    uint8_t ch;
    uint8_t attr;
};

class ReaderFixture : public ::testing::Test {
  protected:
    pc::Machine m;
    ScriptHost host;
    // The reader runs as a program of DOS, so its heap lies in the program's memory.
    uint16_t psp = m.dos.start_program("READER.EXE", {});
    pc::Runtime rt{m};
    std::unique_ptr<reader::Reader> r = std::make_unique<reader::Reader>(m, rt);

    ReaderFixture() {
        m.set_host(&host);
        r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
    }

    // A new program on the same machine, with an empty script.
    void restart() {
        r = std::make_unique<reader::Reader>(m, rt);
        host = ScriptHost{};
    }

    Cell screen(int column, int row) const {
        const uint8_t* p = m.video.text_page() + ((row - 1) * 80 + (column - 1)) * 2;
        return {p[0], p[1]};
    }
    std::string screen_text(int column, int row, int length) const {
        std::string s;
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(screen(column + i, row).ch));
        return s;
    }

    // Renders an article onto a fresh RenderPage and flushes it, as the viewer
    // does, leaving the list in FirstLine..LastLine.
    void render(const std::string& bytes) {
        r->CaptureArticle(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    // Renders without the flush, to look at the page and cursor mid-article.
    void render_no_flush(const std::string& bytes) {
        r->PrepareRender();
        for (char c : bytes) r->RenderByte(static_cast<uint8_t>(c));
    }
    Cell page(int column, int row) {
        const uint8_t* p = m.mem.span(
            r->RenderPage + static_cast<uint16_t>(((row - 1) * 80 + (column - 1)) * 2), 2);
        return {p[0], p[1]};
    }

    // Frees what a render left (the list and the page) and points output back
    // at the text screen, so the next case starts from an empty heap.
    void discard() {
        if (!r->RenderPage.is_null()) rt.free_mem(r->RenderPage, reader::kRenderPageBytes);
        r->RenderPage = pc::FarPtr();
        r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
        r->LeavePager();  // frees the list (and puts the saved screen back)
    }

    std::vector<const reader::LineNode*> lines() {
        std::vector<const reader::LineNode*> out;
        for (pc::FarPtr p = r->FirstLine; !p.is_null(); p = r->Line(p).Next())
            out.push_back(&r->Line(p));
        return out;
    }
    static std::string line_text(const reader::LineNode* line, int from = 1, int length = 80) {
        std::string s;
        for (int i = 0; i < length; ++i)
            s.push_back(static_cast<char>(line->Cells[(from - 1 + i) * 2]));
        return s;
    }

    // Runs the whole program with the script; returns its exit code, or 124
    // when it still waited for a key at the end of the script.
    int run_main() {
        try {
            r->Main();
        } catch (const pc::ProgramExit& e) {
            return e.code;
        } catch (const host::RunEnded& e) {
            return e.status;
        }
        return -1;
    }
};

// Runs a test body inside a temporary folder (the reader opens its files by
// bare name in the current directory).
class InTempDir {
  public:
    InTempDir() {
        char name[] = "/tmp/quagmz_unitXXXXXX";
        dir_ = ::mkdtemp(name);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~InTempDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::filesystem::path old_;
};

}  // namespace testing_support
