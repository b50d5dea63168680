// Headless runs repeat to the byte: the dumps, pictures and sound of fixed
// runs of the reader, the intro and the showcase against digests recorded
// once. A change to the machine or the hosts that moves any byte of what a
// program shows trips this; one that means to must record the digests anew
// (the failure prints the table as it now is). A PNG is digested by the
// picture it holds (its size and each pixel's colour), not by its bytes, so
// a better compressor or a smaller palette of the same colours passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/png.h"
#include "tests/e2e/run_program.h"
#include "util/crc32.h"

namespace {
using e2e::run_program;
using e2e::TempDir;
namespace fs = std::filesystem;

struct Digest {
    std::string file;  // below the run's folder; a folder digests its files in name order
    size_t bytes;      // of the files, or for a PNG of its width, height and RGB pixels
    uint32_t crc;
};

// What a file contributes to a digest: its bytes, or a PNG's picture as its
// width and height (four bytes each, the high byte first) and its pixels'
// RGB colours, top row first.
std::string digested(const fs::path& file, const std::string& bytes) {
    if (file.extension() != ".png") return bytes;
    media::RgbImage image;
    std::string error;
    if (!media::read_png(file.string(), image, error)) {
        ADD_FAILURE() << error;
        return bytes;
    }
    std::string out;
    for (const int side : {image.width, image.height})
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(side >> shift);
    out.append(image.rgb.begin(), image.rgb.end());
    return out;
}

Digest digest_of(const TempDir& dir, const std::string& name) {
    const fs::path p = dir.path() / name;
    std::vector<fs::path> files;
    if (fs::is_directory(p)) {
        for (const auto& e : fs::directory_iterator(p)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(p);
    }
    Digest d{name, 0, 0};
    for (const fs::path& f : files) {
        const std::string bytes = digested(f, dir.read(fs::relative(f, dir.path()).string()));
        d.bytes += bytes.size();
        d.crc = util::crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d.crc);
    }
    return d;
}

void expect_digests(const TempDir& dir, const std::vector<Digest>& expected) {
    std::string now;
    bool same = true;
    for (const Digest& want : expected) {
        const Digest got = digest_of(dir, want.file);
        char line[160];
        std::snprintf(line, sizeof line, "        {\"%s\", %zu, 0x%08X},\n", got.file.c_str(),
                      got.bytes, got.crc);
        now += line;
        same = same && got.bytes == want.bytes && got.crc == want.crc;
    }
    EXPECT_TRUE(same) << "the outputs differ from the recorded ones; as they are now:\n" << now;
}

const std::vector<std::string> kDumps = {"--dump-text",   "text.txt",   "--dump-attrs", "attrs.txt",
                                         "--dump-cursor", "cursor.txt", "--dump-bin",   "page.bin",
                                         "--dump-keys",   "keys.txt"};

std::vector<std::string> with_dumps(std::vector<std::string> args) {
    args.insert(args.end(), kDumps.begin(), kDumps.end());
    return args;
}

// Every run is recorded on each PC: the ISA one, whose digests were recorded
// first, and the default.
struct OnPc {
    const char* pc;
    std::vector<Digest> digests;
};
std::vector<std::string> on(const OnPc& c, std::vector<std::string> args) {
    args.insert(args.end(), {"--pc", c.pc});
    return args;
}

TEST(HeadlessDigests, TheReaderThroughItsMenusAndTwoArticles) {
    const OnPc runs[] = {{"isa",
                          {
                              {"text.txt", 4033, 0xF1BD7910},
                              {"attrs.txt", 4025, 0xE0C30513},
                              {"cursor.txt", 11, 0x17E1DB12},
                              {"page.bin", 4000, 0x98E67AAC},
                              {"keys.txt", 0, 0x00000000},
                              {"menu.png", 864008, 0xD7D9B990},
                              {"text.png", 864008, 0x3EA2DF15},
                              {"ansi.png", 864008, 0x0A9A2E25},
                              {"end.png", 864008, 0xEAF70F5A},
                              {"sound.wav", 316848, 0x7217EAA6},
                          }},
                         {"vlb",
                          {
                              {"text.txt", 4033, 0xF1BD7910},
                              {"attrs.txt", 4025, 0xE0C30513},
                              {"cursor.txt", 11, 0x17E1DB12},
                              {"page.bin", 4000, 0x98E67AAC},
                              {"keys.txt", 0, 0x00000000},
                              {"menu.png", 864008, 0xD7D9B990},
                              {"text.png", 864008, 0x3EA2DF15},
                              {"ansi.png", 864008, 0x0A9A2E25},
                              {"end.png", 864008, 0xEAF70F5A},
                              {"sound.wav", 316846, 0xFE3D2128},
                          }}};
    for (const OnPc& c : runs) {
        SCOPED_TRACE(c.pc);
        TempDir dir;
        std::string text;
        for (int i = 1; i <= 70; ++i)
            text += "Line " + std::to_string(i) + " of the editorial, with\ttabs.\r\n";
        dir.write("articles/EDITOR.TXT", text);
        dir.write("articles/LOGO.ANS",
                  "\x1b[2J\x1b[1;33;44m LOGO \x1b[0m\r\n\x1b[5;10H\x1b[5;31mblinking\x1b[0m "
                  "\xdb\xb2\xb1\xb0"
                  "\x1b[s\x1b[12;70H\x1b[36mfar\x1b[u back\x1b[K\r\n\x1b[3A\x1b[20Cup");
        const auto packed =
            run_program(QUAGMZ_PACK_BIN, {(dir.path() / "articles").string(), dir.path().string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
        const auto res = run_program(
            QUAGMZ_READER_BIN,
            with_dumps(on(
                c, {"--display", "headless", "--keys",
                    "wait:300 enter wait:300 enter wait:400 pgdn wait:400 down down wait:300 esc "
                    "wait:200 down "
                    "wait:200 enter wait:500 esc wait:200 esc wait:200 down down wait:300",
                    "--screenshot-at", "250:menu.png", "--screenshot-at", "1200:text.png",
                    "--screenshot-at", "2700:ansi.png", "--screenshot", "end.png", "--wav",
                    "sound.wav"})),
            dir.path());
        EXPECT_EQ(res.status, 124) << res.err;
        expect_digests(dir, c.digests);
    }
}

TEST(HeadlessDigests, TheIntroFromThePromptToItsExitLine) {
    const OnPc runs[] = {{"isa",
                          {
                              {"text.txt", 2025, 0x98B10E16},
                              {"attrs.txt", 4025, 0xEEB5F886},
                              {"cursor.txt", 12, 0x323DD834},
                              {"page.bin", 4000, 0x83F1E622},
                              {"keys.txt", 12, 0x0299F97A},
                              {"prompt.png", 864008, 0x48FC5D4B},
                              {"in.png", 192008, 0x5B4ADD8A},
                              {"band.png", 192008, 0x219D4E8A},
                              {"later.png", 192008, 0x1E826999},
                              {"out.png", 192008, 0x3A83FF74},
                              {"end.png", 864008, 0x0C15A30F},
                              {"sound.wav", 1124570, 0x142227FE},
                          }},
                         {"vlb",
                          {
                              {"text.txt", 2025, 0x98B10E16},
                              {"attrs.txt", 4025, 0xEEB5F886},
                              {"cursor.txt", 12, 0x323DD834},
                              {"page.bin", 4000, 0x83F1E622},
                              {"keys.txt", 12, 0x0299F97A},
                              {"prompt.png", 864008, 0x48FC5D4B},
                              {"in.png", 192008, 0xEA0FF353},
                              {"band.png", 192008, 0xC8CE4BDA},
                              {"later.png", 192008, 0x7F0F3A26},
                              {"out.png", 192008, 0xBABCC77F},
                              {"end.png", 864008, 0x0C15A30F},
                              {"sound.wav", 1038226, 0x3C877CDA},
                          }}};
    for (const OnPc& c : runs) {
        SCOPED_TRACE(c.pc);
        TempDir dir;
        const auto res = run_program(
            QUAGMZ_INTRO_BIN,
            with_dumps(
                on(c, {"--display", "headless", "--keys", "wait:9000 space+a+b", "--screenshot-at",
                       "100:prompt.png", "--screenshot-at", "1500:in.png", "--screenshot-at",
                       "4000:band.png", "--screenshot-at", "7000:later.png", "--screenshot-at",
                       "9400:out.png", "--screenshot", "end.png", "--wav", "sound.wav"})),
            dir.path());
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.out, "\r");
        expect_digests(dir, c.digests);
    }
}

TEST(HeadlessDigests, TheIntroRecordedFrameByFrameThroughItsPreEffectAndTransition) {
    const OnPc runs[] = {{"isa",
                          {
                              {"frames", 86209800, 0x2E14F0D1},
                              {"page.bin", 4000, 0x8B0C5B6E},
                          }},
                         {"vlb",
                          {
                              {"frames", 86209800, 0xE5CBE785},
                              {"page.bin", 4000, 0xB7FCC09D},
                          }}};
    for (const OnPc& c : runs) {
        SCOPED_TRACE(c.pc);
        TempDir dir;
        fs::create_directories(dir.path() / "frames");
        const auto res = run_program(
            QUAGMZ_INTRO_BIN,
            with_dumps(on(c, {"--display", "headless", "--until", "3200", "--record", "frames"})),
            dir.path());
        EXPECT_EQ(res.status, 124) << res.err;
        expect_digests(dir, c.digests);
    }
}

TEST(HeadlessDigests, TheShowcaseAndItsTune) {
    const OnPc runs[] = {{"isa",
                          {
                              {"band.png", 192008, 0x3F9D507E},
                              {"tune.wav", 1078000, 0x3E1FDEB8},
                              {"text.txt", 2025, 0x98B10E16},
                              {"page.bin", 4000, 0x83F1E622},
                          }},
                         {"vlb",
                          {
                              {"band.png", 192008, 0xEBCA0BAA},
                              {"tune.wav", 990286, 0x2682C626},
                              {"text.txt", 2025, 0x98B10E16},
                              {"page.bin", 4000, 0x83F1E622},
                          }}};
    for (const OnPc& c : runs) {
        SCOPED_TRACE(c.pc);
        TempDir dir;
        const auto res = run_program(
            QUAGMZ_SHOWCASE_BIN,
            with_dumps(on(c, {"--display", "headless", "--keys", "wait:8500 space",
                              "--screenshot-at", "5000:band.png", "--wav", "tune.wav"})),
            dir.path());
        EXPECT_EQ(res.status, 0) << res.err;
        expect_digests(dir, c.digests);
    }
}

}  // namespace
