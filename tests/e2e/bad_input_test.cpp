// Input that magtool and the resource builder cannot use, for every command:
// a FIFO, a device, a file far over its kind's limit, a read error, a folder,
// a missing name with an escape in it. Each gets one line on standard error
// naming the file (escaped), status 1, and nothing written.
//
// The read error is the kernel's own EIO: reading /proc/self/mem at offset 0
// (never mapped) fails with it, through a link in the file's place. That
// needs no shim preloaded into the tools, so it runs the same under the
// sanitizers, whose runtime must come first in the library list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

using e2e::lines_of;

void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts a bad input of one kind at path.
enum class Kind { Fifo, Device, Huge, ReadError, Folder, EscapedName };

struct KindCase {
    const char* what;
    Kind kind;
    const char* message;  // what the line says about it
};

void PrintTo(const KindCase& k, std::ostream* os) {
    *os << k.what;
}

// The escaped form of the name, as the line shows it.
constexpr char kEscName[] = "A\x1b[2J.TXT";
constexpr char kEscShown[] = "A\\x1b[2J.TXT";

fs::path make_bad(const fs::path& folder, const std::string& name, Kind kind) {
    const fs::path p = folder / (kind == Kind::EscapedName ? std::string(kEscName) : name);
    fs::create_directories(folder);
    switch (kind) {
        case Kind::Fifo:
        case Kind::EscapedName:  // a FIFO too, so even a folder's article is refused by name
            EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
            break;
        case Kind::Device:
            fs::create_symlink("/dev/zero", p);
            break;
        case Kind::Huge:
            // 2 GiB without the disk space: a sparse file.
            write_file(p, "");
            EXPECT_EQ(::truncate(p.c_str(), off_t{2} << 30), 0);
            break;
        case Kind::ReadError:
            fs::create_symlink("/proc/self/mem", p);
            break;
        case Kind::Folder:
            fs::create_directories(p);
            break;
    }
    return p;
}

class BadInput : public ::testing::TestWithParam<KindCase> {
  protected:
    TempDir dir;

    // Runs a tool and checks the one line, the status and that out is not there.
    void expect_refused(const std::string& binary, const std::vector<std::string>& args,
                        const fs::path& out, const std::string& shown_name) {
        const auto res = run_program(binary, args);
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        EXPECT_EQ(res.status, 1) << res.err;
        EXPECT_EQ(lines_of(res.err), 1u) << res.err;
        EXPECT_NE(res.err.find(GetParam().message), std::string::npos) << res.err;
        EXPECT_NE(res.err.find(shown_name), std::string::npos) << res.err;
        EXPECT_EQ(res.err.find('\x1b'), std::string::npos) << "a raw escape byte";
        EXPECT_FALSE(fs::exists(out)) << out;
    }
};

TEST_P(BadInput, EveryCommandRefusesItWithOneLine) {
    const Kind kind = GetParam().kind;
    const bool escaped = kind == Kind::EscapedName;
    const fs::path out = dir.path() / "out";
    auto shown = [&](const fs::path& p) {
        return escaped ? (p.parent_path() / kEscShown).string() : p.string();
    };
    // A missing file for the commands that take one file; the FIFO of that
    // name for those that take a folder.
    auto bad_file = [&](const std::string& sub, const std::string& name) {
        if (!escaped) return make_bad(dir.path() / sub, name, kind);
        return dir.path() / sub / kEscName;
    };

    // One article.
    const fs::path article = bad_file("one", "ART.ANS");
    for (const std::vector<std::string>& tail : {std::vector<std::string>{"-o", out.string()},
                                                 {"--text", "-o", out.string()},
                                                 {"--html", "-o", out.string()}}) {
        std::vector<std::string> args = {"render", article.string()};
        args.insert(args.end(), tail.begin(), tail.end());
        expect_refused(QUAGMZ_MAGTOOL_BIN, args, out, shown(article));
    }
    expect_refused(QUAGMZ_MAGTOOL_BIN, {"info", article.string()}, out, shown(article));

    // An index, with an archive beside it. The device and the read error are
    // links out of the folder, which a command that reads a folder refuses
    // unless told to follow them: told so here, so that what is behind them
    // is met (the links themselves have a test of their own).
    if (kind != Kind::Folder) {
        const fs::path index = bad_file("index", "QUAGMZ.IDX");
        write_file(dir.path() / "index" / "MYSTERY.", "");
        for (const char* command : {"list", "check"})
            expect_refused(QUAGMZ_MAGTOOL_BIN, {command, index.string(), "--follow-links"}, out,
                           shown(index));
        expect_refused(QUAGMZ_MAGTOOL_BIN,
                       {"extract", index.string(), "-o", out.string(), "--follow-links"}, out,
                       shown(index));
    }

    // A folder of articles, one of them bad.
    const fs::path folder = dir.path() / "articles";
    write_file(folder / "GOOD.TXT", "fine\r\n");
    const fs::path in_folder =
        make_bad(folder, "BAD.TXT", kind == Kind::Folder ? Kind::Fifo : kind);
    expect_refused(QUAGMZ_MAGTOOL_BIN,
                   {"pack", folder.string(), "-o", out.string(), "--follow-links"}, out,
                   shown(in_folder));
    // check reads the rest of the folder: the bad entry is one problem line
    // among those it prints (the menus magtool was built with name articles
    // this folder lacks).
    const auto checked =
        run_program(QUAGMZ_MAGTOOL_BIN, {"check", folder.string(), "--follow-links"});
    EXPECT_EQ(checked.status, 1) << checked.err;
    int named = 0;
    std::istringstream lines(checked.out);
    for (std::string l; std::getline(lines, l);)
        named += l.rfind(shown(in_folder) + ": ", 0) == 0 &&
                 l.find(GetParam().message) != std::string::npos;
    EXPECT_EQ(named, 1) << checked.out;
    EXPECT_EQ(checked.out.find('\x1b'), std::string::npos) << "a raw escape byte";
    EXPECT_EQ(checked.err, "");

    // A page to crunch, a stream to uncrunch.
    const fs::path page = bad_file("page", "PAGE.BIN");
    expect_refused(QUAGMZ_MAGTOOL_BIN, {"crunch", page.string(), "-o", out.string()}, out,
                   shown(page));
    expect_refused(QUAGMZ_MAGTOOL_BIN, {"uncrunch", page.string(), "-o", out.string()}, out,
                   shown(page));

    // A resource folder whose font is bad (named by the settings when escaped).
    const fs::path resources = dir.path() / "resources";
    fs::copy(fs::path(QUAGMZ_SOURCE_DIR) / "issue/intro", resources);
    fs::remove(resources / "font.txt");
    fs::path font = resources / "font.txt";
    if (escaped) {
        font = resources / kEscName;
        std::string settings = read_file(resources / "settings.txt");
        const size_t at = settings.find("font.1 = font.txt");
        ASSERT_NE(at, std::string::npos);
        settings.replace(at, 17, "font.1 = " + std::string(kEscName));
        write_file(resources / "settings.txt", settings);
    } else {
        make_bad(resources, "font.txt", kind);
    }
    expect_refused(QUAGMZ_BUILDER_BIN, {resources.string(), out.string()}, out, shown(font));
}

// Empty and cut-short files of each kind, names with control bytes from an
// index, and options that make no sense: what is usable is used (an empty
// article is an empty window, as in the reader), the rest gets one line.
TEST(BadInputs, EmptyTruncatedAndOddNamesAndOptions) {
    TempDir dir;
    const fs::path d = dir.path(), out = d / "out";
    write_file(d / "EMPTY.ANS", "");
    write_file(d / "empty/QUAGMZ.IDX", "");
    write_file(d / "empty/MYSTERY.", "");
    write_file(d / "cut/QUAGMZ.IDX", std::string(20, '\0'));
    write_file(d / "cut/MYSTERY.", "");
    // One record named "A<ESC>[2J<NUL>B" (7 bytes), 0 bytes at offset 0.
    std::string record(21, '\0');
    record[0] = 7;
    record.replace(1, 7, std::string("A\x1b[2J\0B", 7));
    write_file(d / "names/QUAGMZ.IDX", record);
    write_file(d / "names/MYSTERY.", "");
    write_file(d / "folder/EMPTY.TXT", "");
    write_file(d / "short.bin", std::string(3999, 'x'));
    write_file(d / "page.bin", std::string(4000, '\0'));
    write_file(d / "empty.crn", "");
    const fs::path issue = fs::path(QUAGMZ_SOURCE_DIR) / "issue/intro";
    auto resources = [&](const std::string& name, const std::string& file,
                         const std::string& bytes) {
        const fs::path r = d / name;
        fs::copy(issue, r);
        write_file(r / file, bytes);
        return r.string();
    };
    const std::string picture = read_file(issue / "picture.pix");
    // A paint program's PNG instead of the grid: the small issue's, cut short.
    const std::string png =
        read_file(fs::path(QUAGMZ_SOURCE_DIR) / "tests/issues/small/intro/picture.png");
    const std::string cut_png = [&] {
        const std::string r = resources("r2png", "picture.png", png.substr(0, png.size() / 2));
        std::string settings = read_file(issue / "settings.txt");
        const size_t at = settings.find("picture = picture.pix");
        settings.replace(at, 21, "picture = picture.png");
        write_file(fs::path(r) / "settings.txt", settings);
        return r;
    }();
    struct Case {
        const char* what;
        std::string binary;
        std::vector<std::string> args;
        int status;
        const char* message;  // in the one line on standard error; nullptr: none
        bool writes;          // out is there afterwards
    };
    const std::string m = QUAGMZ_MAGTOOL_BIN, b = QUAGMZ_BUILDER_BIN, o = out.string();
    const std::string empty = (d / "EMPTY.ANS").string();
    const Case cases[] = {
        {"render an empty article", m, {"render", empty, "-o", o}, 0, nullptr, true},
        {"render it as text", m, {"render", empty, "--text", "-o", o}, 0, nullptr, true},
        {"render it as a page", m, {"render", empty, "--html", "-o", o}, 0, nullptr, true},
        {"info on it", m, {"info", empty}, 0, nullptr, false},
        {"check a folder with it", m, {"check", (d / "folder").string()}, 1, nullptr, false},
        {"list an empty index", m, {"list", (d / "empty").string()}, 0, nullptr, false},
        {"list a cut index", m, {"list", (d / "cut").string()}, 1, "truncated index", false},
        {"extract from a cut index",
         m,
         {"extract", (d / "cut").string(), "-o", o},
         1,
         "truncated index",
         false},
        {"list control bytes in names", m, {"list", (d / "names").string()}, 0, nullptr, false},
        {"check them", m, {"check", (d / "names").string()}, 1, nullptr, false},
        {"extract them",
         m,
         {"extract", (d / "names").string(), "-o", o},
         1,
         "A\\x1b[2J\\x00B: not a plain file name",
         false},
        {"crunch an empty page",
         m,
         {"crunch", empty, "-o", o},
         1,
         "is 0 bytes, expected 4000",
         false},
        {"crunch a cut page",
         m,
         {"crunch", (d / "short.bin").string(), "-o", o},
         1,
         "is 3999 bytes",
         false},
        {"uncrunch an empty stream",
         m,
         {"uncrunch", (d / "empty.crn").string(), "-o", o},
         0,
         nullptr,
         true},
        {"a negative length",
         m,
         {"crunch", (d / "page.bin").string(), "-o", o, "--length", "-1"},
         1,
         "bad --length \"-1\"",
         false},
        {"a length that is no number",
         m,
         {"crunch", (d / "page.bin").string(), "-o", o, "--length", "12x"},
         1,
         "bad --length \"12x\"",
         false},
        {"an empty length",
         m,
         {"crunch", (d / "page.bin").string(), "-o", o, "--length", ""},
         1,
         "bad --length \"\"",
         false},
        {"text and a page at once",
         m,
         {"render", empty, "--text", "--html", "-o", o},
         1,
         "not both",
         false},
        {"an empty picture", b, {resources("r1", "picture.pix", ""), o}, 1, "picture.pix", false},
        {"a cut picture",
         b,
         {resources("r2", "picture.pix", picture.substr(0, picture.size() / 2)), o},
         1,
         "picture.pix",
         false},
        {"a cut PNG picture", b, {cut_png, o}, 1, "picture.png", false},
        {"a cut glyph",
         b,
         {resources("r3", "font.txt", "glyph 65\n########\n"), o},
         1,
         "font.txt:3: glyph 65: expected 16 rows",
         false},
        {"an empty exit line", b, {resources("r4", "exit.txt", ""), o}, 1, "exit.txt", false},
        {"empty settings: the issue's own",
         b,
         {resources("r5", "settings.txt", ""), o},
         0,
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        const auto res = run_program(c.binary, c.args);
        EXPECT_EQ(res.status, c.status) << res.err;
        EXPECT_EQ(lines_of(res.err), c.message ? 1u : 0u) << res.err;
        if (c.message) {
            EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
        }
        EXPECT_EQ(res.out.find('\x1b'), std::string::npos) << "a raw escape byte\n" << res.out;
        EXPECT_EQ(fs::exists(out), c.writes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, BadInput,
    ::testing::Values(KindCase{"Fifo", Kind::Fifo, "is a FIFO, not a regular file"},
                      KindCase{"Device", Kind::Device, "is a character device"},
                      KindCase{"Huge", Kind::Huge, "2147483648 bytes, more than the"},
                      KindCase{"ReadError", Kind::ReadError, "read failed: Input/output error"},
                      KindCase{"Folder", Kind::Folder, "is a"},
                      KindCase{"EscapedName", Kind::EscapedName, ""}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.what); });

}  // namespace
