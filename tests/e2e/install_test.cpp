// The installed programs: `cmake --install` into a prefix of its own, and the
// Debian package built, checked by lintian and unpacked; each tree runs the
// issue from where it is, with nothing of the source or build folder on hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/png.h"
#include "tests/e2e/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

// The start-up to the reader's menu, a section opened, an article read, and out.
const std::vector<std::string> kThroughTheMenu = {
    "--display",
    "headless",
    "--keys",
    "wait:9000 space wait:3000 enter wait:300 enter wait:300 "
    "pgdn esc esc esc",
    "--dump-text",
    "-"};

// The run of the build tree's quagmz on the build's issue: what every installed tree must show.
e2e::RunResult from_the_build_tree() {
    std::vector<std::string> args = kThroughTheMenu;
    args.insert(args.end(), {"--issue", QUAGMZ_ISSUE_FILES_DIR});
    return run_program(QUAGMZ_QUAGMZ_BIN, args);
}

// Runs an installed program from an empty folder, so only what it finds from
// its own place can show the issue.
e2e::RunResult run_installed(const fs::path& program, const std::vector<std::string>& args,
                             const TempDir& empty) {
    return run_program(program.string(), args, empty.path());
}

void expect_the_issue_runs(const fs::path& prefix) {
    TempDir empty;
    const e2e::RunResult want = from_the_build_tree();
    ASSERT_EQ(want.status, 0) << want.err;
    const e2e::RunResult got = run_installed(prefix / "bin/quagmz", kThroughTheMenu, empty);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out) << "the installed start-up shows what the build tree's shows";
    for (const char* program : {"quagmz-reader", "quagmz-intro", "magtool", "quagmz"}) {
        const e2e::RunResult v = run_installed(prefix / "bin" / program, {"--version"}, empty);
        EXPECT_EQ(v.status, 0) << program;
        EXPECT_NE(v.out.find("(qUaGMiReZ) "), std::string::npos) << program << ": " << v.out;
        // Each names itself as it was installed, not as it was built.
        EXPECT_EQ(v.out.rfind(std::string(program) + " (qUaGMiReZ) ", 0), 0u) << v.out;
    }
    for (const char* program : {"quagmz-reader", "quagmz-intro", "quagmz"}) {
        const e2e::RunResult h = run_installed(prefix / "bin" / program, {"--help"}, empty);
        EXPECT_EQ(h.status, 0) << program;
        EXPECT_EQ(h.out.rfind("usage: " + std::string(program) + " [options]\n", 0), 0u) << h.out;
    }
    // No program holds the source or the build folder: what they need they
    // find from their own place. (A sanitizer build records every check's
    // source file and object as the compiler found them; it is never what a
    // package ships, so only the others are held to this.)
#ifndef QUAGMZ_SANITIZED
    for (const char* program : {"quagmz", "quagmz-reader", "quagmz-intro", "magtool"}) {
        std::ifstream in(prefix / "bin" / program, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(bytes.empty()) << program;
        for (const std::string folder : {QUAGMZ_SOURCE_DIR, QUAGMZ_BUILD_DIR})
            EXPECT_EQ(bytes.find(folder), std::string::npos) << program << " holds " << folder;
    }
#endif
    // magtool new starts from the template installed beside it: a whole issue
    // that checks clean, with the issue's screens, intro, batch file and menus.
    TempDir made;
    const fs::path next = made.path() / "next";
    const e2e::RunResult fresh =
        run_installed(prefix / "bin/magtool", {"new", next.string()}, empty);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_NE(fresh.out.find((prefix / "share/quagmz/template").string()), std::string::npos)
        << fresh.out;
    const e2e::RunResult checked =
        run_installed(prefix / "bin/magtool", {"check", next.string()}, empty);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("4 sections, 8 articles: no problems"), std::string::npos)
        << checked.out;
    for (const char* file : {"menu_screen.bin", "viewer_frame.bin", "QUAGMZ.BAT",
                             "intro/scroll.txt", "intro/picture.pix", "menus.txt"}) {
        std::ifstream a(next / file, std::ios::binary),
            b(prefix / "share/quagmz/template" / file, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(a)), {}),
            want((std::istreambuf_iterator<char>(b)), {});
        EXPECT_FALSE(got.empty()) << file;
        EXPECT_EQ(got, want) << file;
    }
    // The reader alone finds the issue too: the menu, not the empty screen of no files.
    const e2e::RunResult reader = run_installed(
        prefix / "bin/quagmz-reader", {"--display", "headless", "--dump-text", "-"}, empty);
    EXPECT_EQ(reader.status, 124) << reader.err;
    EXPECT_NE(reader.out.find("Main"), std::string::npos) << reader.out;
    EXPECT_TRUE(fs::is_empty(empty.path())) << "nothing written where it was started";
}

TEST(Install, TheInstalledTreeRunsTheIssueFromAnyPrefix) {
    TempDir t;
    const fs::path prefix = t.path() / "some/prefix";
    const e2e::RunResult install =
        run_program(QUAGMZ_CMAKE_BIN, {"--install", QUAGMZ_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.err;
    for (const char* file :
         {"bin/quagmz", "bin/quagmz-reader", "bin/quagmz-intro", "bin/magtool",
          "share/quagmz/issue/QUAGMZ.IDX", "share/quagmz/issue/MYSTERY.",
          "share/quagmz/issue/QUAGMZ.BAT", "share/quagmz/template/menus.txt",
          "share/quagmz/template/QUAGMZ.BAT", "share/quagmz/template/intro/scroll.txt",
          "share/quagmz/template/articles/README.TXT", "share/man/man1/quagmz.1.gz",
          "share/man/man1/magtool.1.gz", "share/bash-completion/completions/magtool",
          "share/icons/hicolor/16x16/apps/quagmz.png",
          "share/icons/hicolor/256x256/apps/quagmz.png",
          "share/applications/io.github.quagmirez.quagmz.desktop",
          "share/metainfo/io.github.quagmirez.quagmz.metainfo.xml"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    expect_the_issue_runs(prefix);
    // Moved elsewhere, the tree still runs: it is found from the programs' own place.
    const fs::path moved = t.path() / "moved";
    fs::rename(prefix, moved);
    expect_the_issue_runs(moved);
}

TEST(Install, TheDesktopEntryAndTheMetadataValidate) {
    for (const char* tool : {"desktop-file-validate", "appstreamcli"})
        if (e2e::find_in_path(tool).empty())
            GTEST_SKIP() << tool << " is not installed (Debian: desktop-file-utils, appstream)";
    const fs::path dir = fs::path(QUAGMZ_SOURCE_DIR) / "packaging";
    const e2e::RunResult desktop =
        run_program(e2e::find_in_path("desktop-file-validate"),
                    {(dir / "io.github.quagmirez.quagmz.desktop").string()});
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "");
    const e2e::RunResult meta =
        run_program(e2e::find_in_path("appstreamcli"),
                    {"validate", "--pedantic", "--no-net",
                     (dir / "io.github.quagmirez.quagmz.metainfo.xml").string()});
    EXPECT_EQ(meta.status, 0) << meta.out << meta.err;
    EXPECT_EQ(meta.out.find("W:"), std::string::npos) << meta.out;
}

TEST(Install, TheCompletionOffersCommandsOptionsValuesAndFolders) {
    const fs::path completions = fs::path(QUAGMZ_BUILD_DIR) / "packaging/completion";
    TempDir t;
    t.write("out/.keep", "");
    t.write("article.ans", "");
    struct Case {
        const char* program;
        const char* words;  // the command line so far, the last word being completed
        const char* offered;
    } cases[] = {
        {"magtool", "magtool ''",
         "--help --version pack list extract check render site info crunch uncrunch new preview"},
        {"magtool", "magtool re", "render"},
        {"magtool", "magtool render a", "article.ans"},
        {"magtool", "magtool render article.ans --", "--text --html --ice"},
        {"magtool", "magtool site out -o ''", "out"},          // a folder only
        {"magtool", "magtool pack -o ''", "out"},              // a folder only
        {"magtool", "magtool crunch x -o ar", "article.ans"},  // a file
        {"magtool", "magtool crunch x --length ''", ""},
        {"magtool", "magtool nosuch ''", ""},
        {"quagmz", "quagmz --pc ''", "vlb isa"},
        {"quagmz", "quagmz-reader --scale ''", "fit"},
        {"quagmz", "quagmz --no", "--no-config --no-intro"},
        {"quagmz", "quagmz-intro --record ''", "out"},
    };
    for (const Case& c : cases) {
        const std::string program = "source '" + (completions / c.program).string() +
                                    "'; COMP_WORDS=(" + c.words +
                                    "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _" + c.program +
                                    "; echo \"${COMPREPLY[*]}\"";
        const e2e::RunResult r = run_program("/bin/bash", {"-c", program}, t.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.offered) + "\n") << c.words;
    }
}

TEST(Install, TheIconMakerFitsTheRectangleAsItIsShown) {
    TempDir t;
    // 4x2 pixels, shown twice as tall as wide: red, green, blue, white; then black.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                                      0,   0, 0, 0, 0,   0, 0, 0, 0,   0,   0,   0};
    std::string error;
    ASSERT_TRUE(media::write_png((t.path() / "in.png").string(), {4, 2, rgb}, error)) << error;
    const auto icon = [&](const std::string& shown, const std::string& rect, int size) {
        const e2e::RunResult r = run_program(
            QUAGMZ_MAKE_ICONS_BIN, {(t.path() / "in.png").string(), shown, rect,
                                    (t.path() / "out").string(), "x", std::to_string(size)});
        EXPECT_EQ(r.status, 0) << r.err;
        media::RgbImage image;
        const std::string side = std::to_string(size);
        EXPECT_TRUE(media::read_png(
            (t.path() / "out" / (side + "x" + side) / "apps/x.png").string(), image, error))
            << error;
        return image.rgb;
    };
    // Red and green, 2x1 stored, are 2x2 shown: a square, each pixel a tall block.
    EXPECT_EQ(icon("4x4", "0,0,2,1", 2),
              std::vector<uint8_t>({255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0}));
    // One pixel: the average of what it covers.
    EXPECT_EQ(icon("4x4", "0,0,2,1", 1), std::vector<uint8_t>({128, 128, 0}));
    // The top row shown with square pixels is 4x1: centred in the square, black
    // above and below, the row falling half on each of the middle two.
    const std::vector<uint8_t> black(12, 0),
        half = {128, 0, 0, 0, 128, 0, 0, 0, 128, 128, 128, 128};
    std::vector<uint8_t> letterbox = black;
    letterbox.insert(letterbox.end(), half.begin(), half.end());
    letterbox.insert(letterbox.end(), half.begin(), half.end());
    letterbox.insert(letterbox.end(), black.begin(), black.end());
    EXPECT_EQ(icon("4x2", "0,0,4,1", 4), letterbox);
    struct Bad {
        std::vector<std::string> args;
        int status;
        const char* message;
    } bad[] = {
        {{"4x4", "0,0,5,1"}, 1, "the rectangle 0,0,5,1 is not inside its 4x2"},
        {{"4x4", "0,0,4"}, 2, "bad rectangle \"0,0,4\" (expected X,Y,W,H)"},
        {{"4", "0,0,4,1"}, 2, "bad shape \"4\" (expected WxH)"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args = {(t.path() / "in.png").string()};
        args.insert(args.end(), b.args.begin(), b.args.end());
        args.insert(args.end(), {(t.path() / "bad").string(), "x", "16"});
        const e2e::RunResult r = run_program(QUAGMZ_MAKE_ICONS_BIN, args);
        EXPECT_EQ(r.status, b.status) << b.message;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(t.path() / "bad"));
    }
}

TEST(Package, TheDebianPackagePassesLintianAndRunsUnpacked) {
    for (const char* tool : {"lintian", "dpkg-deb", "dpkg-shlibdeps"})
        if (e2e::find_in_path(tool).empty())
            GTEST_SKIP() << tool << " is not installed (Debian: lintian, dpkg-dev)";
    TempDir t;
    const e2e::RunResult pack =
        run_program(QUAGMZ_CPACK_BIN,
                    {"-G", "DEB", "--config", std::string(QUAGMZ_BUILD_DIR) + "/CPackConfig.cmake",
                     "-B", (t.path() / "deb").string()});
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(t.path() / "deb"))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << pack.out;

    const e2e::RunResult lint = run_program(e2e::find_in_path("lintian"), {deb.string()});
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;

    const e2e::RunResult depends =
        run_program(e2e::find_in_path("dpkg-deb"), {"--field", deb.string(), "Depends"});
    EXPECT_NE(depends.out.find("libc6"), std::string::npos)
        << "from dpkg-shlibdeps: " << depends.out;
    EXPECT_NE(depends.out.find("libpng"), std::string::npos) << depends.out;
    // The libraries loaded when first used are asked for by name.
    EXPECT_NE(depends.out.find("libncursesw"), std::string::npos) << depends.out;
    if (*QUAGMZ_SDL2_SONAME) {
        EXPECT_NE(depends.out.find("libsdl2"), std::string::npos) << depends.out;
    }
    const e2e::RunResult recommends =
        run_program(e2e::find_in_path("dpkg-deb"), {"--field", deb.string(), "Recommends"});
    // The completion needs bash-completion to be read.
    EXPECT_NE(recommends.out.find("bash-completion"), std::string::npos) << recommends.out;
    if (*QUAGMZ_AVFORMAT_SONAME) {
        EXPECT_NE(recommends.out.find("libavformat"), std::string::npos) << recommends.out;
        EXPECT_NE(recommends.out.find("libavcodec"), std::string::npos) << recommends.out;
    }

    const fs::path root = t.path() / "root";
    const e2e::RunResult unpack =
        run_program(e2e::find_in_path("dpkg-deb"), {"-x", deb.string(), root.string()});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    for (const char* file :
         {"usr/share/doc/quagmz/copyright", "usr/share/doc/quagmz/changelog.Debian.gz",
          "usr/share/doc/quagmz/NOTICES", "usr/share/man/man1/quagmz.1.gz",
          "usr/share/man/man1/quagmz-reader.1.gz", "usr/share/lintian/overrides/quagmz"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    expect_the_issue_runs(root / "usr");

    // The editor's tool on the issue's files as the package holds them.
    TempDir empty;
    const fs::path issue = root / "usr/share/quagmz/issue";
    const e2e::RunResult list =
        run_installed(root / "usr/bin/magtool", {"list", issue.string()}, empty);
    EXPECT_EQ(list.status, 0) << list.err;
    const e2e::RunResult want = run_program(QUAGMZ_MAGTOOL_BIN, {"list", QUAGMZ_ISSUE_FILES_DIR});
    EXPECT_EQ(list.out, want.out);
    const e2e::RunResult check =
        run_installed(root / "usr/bin/magtool", {"check", issue.string()}, empty);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const e2e::RunResult back =
        run_installed(root / "usr/bin/magtool",
                      {"extract", issue.string(), "-o", (t.path() / "back").string()}, empty);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(fs::exists(t.path() / "back/LOGO.ANS"));
}

}  // namespace
