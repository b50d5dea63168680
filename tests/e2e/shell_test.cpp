// The command interpreter as quagmz runs it, headless: a batch file of the
// editor's own with the issue's programs, and Ctrl-Break at a pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;
namespace fs = std::filesystem;

// A batch file of the editor's own: each command the interpreter knows, a
// mistyped one, and the exit code of the last program.
TEST(Shell, TheBatchFileCommands) {
    TempDir dir;

    fs::copy_file(fs::path(QUAGMZ_ISSUE_FILES_DIR) / "QUAGMZ.IDX", dir.path() / "QUAGMZ.IDX");
    fs::copy_file(fs::path(QUAGMZ_ISSUE_FILES_DIR) / "MYSTERY.", dir.path() / "MYSTERY.");
    dir.write("QUAGMZ.BAT",
              "@echo off\r\n"
              "rem nothing to see\r\n"
              "echo Hello from the swamp\r\n"
              "echo.\r\n"
              "intor\r\n"
              "goto later\r\n"
              "echo skipped\r\n"
              ":later\r\n"
              "echo\r\n"
              "intro\r\n"
              "if errorlevel 1 echo the intro failed\r\n"
              "if not errorlevel 1 echo the intro ended well\r\n"
              "echo on\r\n"
              "reader\r\n");
    const auto res = run_program(
        QUAGMZ_QUAGMZ_BIN, {"--display", "headless", "--keys", "space wait:9000 esc"}, dir.path());
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out,
              "Hello from the swamp\r\n"
              "\r\n"
              "Bad command or file name\r\n"
              "ECHO is off\r\n"
              "\r"  // the intro's own
              "the intro ended well\r\n"
              "\r\nC:\\QUAGMZ>reader\r\n");
}

// Ctrl-Break at a pause: the batch file's next line asks; y ends the run,
// n goes on.
TEST(Shell, CtrlBreakAtAPauseAsksToTerminateTheBatchJob) {
    struct Case {
        const char* answer;
        int status;
        const char* out;
    } cases[] = {
        {"y", 255, "Press any key to continue . . .\r\n^C\r\nTerminate batch job (Y/N)? y\r\n"},
        {"n", 0,
         "Press any key to continue . . .\r\n^C\r\nTerminate batch job (Y/N)? n\r\nafter\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TempDir dir;
        dir.write("QUAGMZ.BAT", "@echo off\r\npause\r\necho after\r\n");

        const auto res = run_program(QUAGMZ_QUAGMZ_BIN,
                                     {"--display", "headless", "--keys",
                                      std::string("wait:500 ctrl-break wait:500 ") + c.answer},
                                     dir.path());
        EXPECT_EQ(res.status, c.status) << res.err;
        EXPECT_EQ(res.out, c.out);
    }
}

// What a batch file echoes reaches the process's standard output as UTF-8,
// each control code as the glyph the PC's screen shows for it, never as a
// byte that would set the user's terminal's title or colours.
TEST(Shell, StandardOutputCarriesNoControlSequence) {
    TempDir dir;
    dir.write("QUAGMZ.BAT", "@echo off\r\necho \x1b]0;owned\a\x1b[31mred\x82\tx\r\n");
    const auto res = run_program(QUAGMZ_QUAGMZ_BIN, {"--display", "headless"}, dir.path());
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "\u2190]0;owned\u2022\u2190[31mred\u00e9\tx\r\n");
}

// A batch file that loops for ever (GOTO back to a label, or through an IF)
// runs at the PC's pace like any program: --until ends it, and so does
// Ctrl-Break answered with y.
TEST(Shell, ABatchFileThatLoopsForEverEndsWithUntilOrCtrlBreak) {
    for (const char* loop : {"@echo off\r\n:a\r\ngoto a\r\n",
                             "@echo off\r\n:a\r\nrem x\r\nif errorlevel 0 goto a\r\n"}) {
        SCOPED_TRACE(loop);
        TempDir dir;
        dir.write("QUAGMZ.BAT", loop);
        const auto until = run_program(QUAGMZ_QUAGMZ_BIN,
                                       {"--display", "headless", "--until", "2000"}, dir.path());
        EXPECT_EQ(until.status, 124) << until.err;
        const auto broken = run_program(
            QUAGMZ_QUAGMZ_BIN,
            {"--display", "headless", "--keys", "wait:500 ctrl-break wait:300 y"}, dir.path());
        EXPECT_EQ(broken.status, 255) << broken.err;
        EXPECT_EQ(broken.out, "^C\r\nTerminate batch job (Y/N)? y\r\n");
    }
}

}  // namespace
