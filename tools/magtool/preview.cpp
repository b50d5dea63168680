// The preview runs on the emulated PC as the reader would: its runtime and
// state, the article rendered by CaptureArticle (what ViewArticle does after
// its archive lookup) and the reader's own pager, frame and keys, in the host
// the options pick. No archive is packed: the bytes come from the file.
//
// --watch: the PC knows nothing of the host's files, so the redraw comes from
// the host side. A HostLink of the preview's own stands between the machine
// and the host; whenever the program waits for a key (the pager polls for one
// between keys) it looks at the file, at most every 50 ms of real time. When
// the file changed it types Esc, as a reader ending the article would, and
// marks the change: the pager ends as on any Esc, and the preview renders the
// file again and shows it from the same line. The reader's code is not
// touched; what it does with Esc is what it always does.
#include "tools/magtool/preview.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/programs/run.h"
#include "pc/program_exit.h"
#include "pc/scan_codes.h"
#include "reader/reader.h"
#include "tools/build/issue/issue.h"
#include "tools/magtool/issue_files.h"
#include "util/input_file.h"
#include "util/printable.h"

namespace magtool {
namespace fs = std::filesystem;

namespace {

struct FileStamp {
    bool exists = false;
    uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const fs::path& path) {
    std::error_code ec;
    FileStamp s;
    s.size = fs::file_size(path, ec);
    if (ec) return {};
    s.written = fs::last_write_time(path, ec);
    s.exists = !ec;
    return s;
}

// What the preview shows, set before the host runs the program (a plain
// function the host calls, so it finds it here).
struct Preview {
    fs::path path;
    uint8_t kind = reader::KindAnsi;
    std::string title, author;  // code page 437
    bool watch = false;
    std::vector<uint8_t> bytes;
    FileStamp stamp;
    bool changed = false;  // the watcher typed Esc for a new version of the file
};
Preview g_preview;

class WatchLink : public pc::HostLink {
  public:
    explicit WatchLink(pc::HostLink& host) : host_(host) {}
    void key_wait(pc::Pc& m, pc::KeyWait why) override {
        look(m);
        host_.key_wait(m, why);
    }
    void wait_until(pc::Pc& m, uint64_t t_ns) override { host_.wait_until(m, t_ns); }
    void frame(pc::Pc& m, uint64_t frame) override { host_.frame(m, frame); }
    void standard_output(pc::Pc& m, uint8_t byte) override { host_.standard_output(m, byte); }
    uint64_t next_key_ns(const pc::Pc& m) override { return host_.next_key_ns(m); }
    void type_keys(pc::Pc& m) override { host_.type_keys(m); }

  private:
    void look(pc::Pc& m) {
        const auto now = std::chrono::steady_clock::now();
        if (g_preview.changed || now - last_look_ < std::chrono::milliseconds(50)) return;
        last_look_ = now;
        const FileStamp s = stamp_of(g_preview.path);
        // A file being rewritten may be missing for a moment: wait for it.
        if (!s.exists || s == g_preview.stamp) return;
        g_preview.changed = true;
        m.key_arrives(pc::key_char::kEsc, pc::scan::kEsc);
    }

    pc::HostLink& host_;
    std::chrono::steady_clock::time_point last_look_{};
};

void read_article() {
    g_preview.stamp = stamp_of(g_preview.path);
    g_preview.bytes = read_whole_file(g_preview.path, kArticleFile);
}

void preview_main(pc::Pc& m) {
    m.dos.start_program("READER.EXE", {});
    pc::Runtime rt(m);
    auto r = std::make_unique<reader::Reader>(m, rt);
    rt.start();
    r->HideCursor();
    r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
    r->WipeScreen();

    pc::HostLink* const host = m.host();
    std::optional<WatchLink> watcher;
    if (g_preview.watch && host != nullptr) {
        watcher.emplace(*m.host());
        m.set_host(&*watcher);
    }
    const reader::Text title(g_preview.title), author(g_preview.author);
    unsigned top = 0;  // the line shown at the window's top, kept across redraws
    for (;;) {
        r->CaptureArticle(g_preview.bytes);
        r->OpenPager(title, author);
        r->TopLine = r->FirstLine;
        // As far down as Down would go: a shorter file shows its end.
        for (unsigned i = 0; i < top && !r->LineAfter(r->TopLine, reader::WindowRows).is_null();
             ++i)
            r->TopLine = r->Line(r->TopLine).Next();
        r->DrawWindow(g_preview.kind);
        r->PagerKeys(g_preview.kind);
        if (!g_preview.changed) break;
        top = 0;
        for (pc::FarPtr p = r->FirstLine; !(p == r->TopLine); p = r->Line(p).Next()) ++top;
        r->LeavePager();
        g_preview.changed = false;
        // A version that cannot be read keeps the one shown before.
        try {
            read_article();
        } catch (const Failure&) {
        }
    }
    r->LeavePager();
    m.set_host(host);
    rt.goto_xy(1, 24);
    r->ShowCursor();
    rt.halt(0);
}

// The title and author the menus give the file, when it is an article of an
// issue's folder; else its name and no author.
void find_entry(const fs::path& file) {
    const std::string name = file.filename().string();
    g_preview.title = name;
    g_preview.author.clear();
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    g_preview.kind = ext == ".TXT" ? reader::KindText : reader::KindAnsi;

    const fs::path folder = fs::absolute(file).lexically_normal().parent_path();
    const fs::path menus_path = folder.parent_path() / issue_tools::kMenusFile;
    std::error_code ec;
    if (folder.filename() != issue_tools::kArticlesFolder || !fs::is_regular_file(menus_path, ec))
        return;
    const auto bytes = read_whole_file(menus_path, issue_tools::kMenusText);
    issue_tools::Menus menus;
    std::string error;
    if (!issue_tools::parse_menus(std::string(bytes.begin(), bytes.end()), menus_path.string(),
                                  menus, error))
        throw Failure(error);
    for (const auto& s : menus.sections) {
        for (const auto& a : s.articles) {
            if (a.file == name) {
                g_preview.title = a.title;
                g_preview.author = a.author;
                g_preview.kind = a.text ? reader::KindText : reader::KindAnsi;
                return;
            }
        }
    }
}

}  // namespace

int preview(int argc, char** argv) {
    // The file first, then --watch and the host's options in any order.
    std::vector<char*> host_args = {argv[0]};
    std::optional<fs::path> file;
    int from = 1;
    if (argc >= 2 && argv[1][0] != '-') file = argv[from++];
    for (int i = from; i < argc; ++i) {
        if (std::string(argv[i]) == "--watch") {
            g_preview.watch = true;
        } else {
            // The host's options take it too; the issue folder's files read
            // here before the host starts heed it as well.
            if (std::string(argv[i]) == "--follow-links") util::allow_links_out(true);
            host_args.push_back(argv[i]);
        }
    }
    // --help lists the host's options, as the programs' does.
    for (char* a : host_args) {
        if (std::string(a) == "--help" || std::string(a) == "-h")
            return host::run(static_cast<int>(host_args.size()), host_args.data(),
                             "magtool preview FILE [--watch]", preview_main);
    }
    if (!file) throw Failure("preview needs one article file (magtool preview FILE [--watch])");
    g_preview.path = *file;
    // An article of an issue's folder reads only what is in that folder.
    const fs::path folder = fs::absolute(*file).lexically_normal().parent_path();
    if (folder.filename() == issue_tools::kArticlesFolder)
        util::confine_reads_to(folder.parent_path());
    read_article();
    find_entry(*file);
    if (g_preview.title.size() > 255 || g_preview.author.size() > 255)
        throw Failure(file->string() + ": a title or author longer than 255 characters");
    return host::run(static_cast<int>(host_args.size()), host_args.data(), "magtool preview",
                     preview_main);
}

}  // namespace magtool
