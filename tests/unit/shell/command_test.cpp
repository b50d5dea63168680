// The command interpreter on one PC: each batch command it knows, GOTO and
// its labels, IF [NOT] ERRORLEVEL, the programs it runs with their command
// tails and exit codes, and Ctrl-Break at a pause or in a program.
#include "shell/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/program_exit.h"
#include "tests/fixtures/reader_fixture.h"

namespace {
using testing_support::InTempDir;
using testing_support::keys_of;

// Types the script's keys and keeps what DOS writes to standard output.
class ShellHost : public testing_support::ScriptHost {
  public:
    std::string out;
    void standard_output(pc::Pc&, uint8_t byte) override { out.push_back(static_cast<char>(byte)); }
};

// COMMAND.COM in C:\QUAGMZ (a temporary folder) with two programs of its
// table that note their command tails and end with the codes given them,
// and one that ends by Ctrl-Break.
class Command : public ::testing::Test {
  protected:
    InTempDir temp;
    pc::Pc m;
    ShellHost host;
    std::vector<std::string> ran;                       // "INTRO.EXE /tail" for each run
    std::map<std::string, std::vector<uint8_t>> codes;  // each run's code, in turn; then 0

    Command() {
        m.set_host(&host);
        EXPECT_TRUE(m.dos.map_folder("C:\\QUAGMZ", temp.path().string()));
        EXPECT_TRUE(m.dos.set_current_folder("C:\\QUAGMZ"));
        m.dos.add_program({"COMMAND.COM", shell::kCommandFileBytes, shell::command_main});
        for (const std::string name : {"INTRO.EXE", "READER.EXE"}) {
            m.dos.add_program(
                {name, 1000, [this, name](pc::Pc& pc) {
                     const uint16_t psp = pc.dos.start_program(name, {}, 0x10);
                     std::string tail;
                     const uint8_t n = pc.mem.read8(pc::FarPtr(psp, 0x80));
                     for (uint16_t i = 0; i < n; ++i)
                         tail.push_back(static_cast<char>(pc.mem.read8(pc::FarPtr(psp, 0x81 + i))));
                     ran.push_back(name + tail);
                     if (ran.size() > 20) throw std::runtime_error("a loop");
                     std::vector<uint8_t>& left = codes[name];
                     const uint8_t code = left.empty() ? 0 : left.front();
                     if (!left.empty()) left.erase(left.begin());
                     pc::Regs end = pc::regs_ah(0x4C, code);
                     pc.interrupt(0x21, end);
                 }});
        }
        m.dos.add_program({"BROKEN.EXE", 1000, [](pc::Pc& pc) {
                               pc.dos.start_program("BROKEN.EXE", {});
                               pc.dos.ending_by_break();
                               pc::Regs end = pc::regs_ah(0x4C, 255);
                               pc.interrupt(0x21, end);
                           }});
    }

    // Runs COMMAND.COM with the command tail (the batch file QUAGMZ.BAT,
    // written first) and the keys; its exit code, or 124 when it still waited
    // for a key at the end of them.
    int run(const std::string& batch, std::initializer_list<const char*> keys = {},
            const std::string& tail = " /C QUAGMZ.BAT") {
        if (!batch.empty()) std::ofstream(temp.path() / "QUAGMZ.BAT", std::ios::binary) << batch;
        host = ShellHost{};  // output and keys afresh
        host.keys = keys_of(keys);
        try {
            EXPECT_EQ(m.dos.exec("COMMAND.COM", tail), pc::DosError::None);
        } catch (const host::RunEnded& e) {
            return e.status;
        }
        pc::Regs code = pc::regs_ah(0x4D);
        m.interrupt(0x21, code);
        return code.al();
    }
};

constexpr const char* kPrompt = "\r\nC:\\QUAGMZ>";

struct BatchCase {
    const char* what;
    std::string batch;
    std::string out;
    int code = 0;
    std::vector<std::string> ran = {};
    std::map<std::string, std::vector<uint8_t>> codes = {};
};

TEST_F(Command, EachCommandOfABatchFile) {
    const std::string p = kPrompt;
    const BatchCase cases[] = {
        {"echo on shows each line after the prompt", "echo Hi there\r\nrem quiet\r\n",
         p + "echo Hi there\r\nHi there\r\n" + p + "rem quiet\r\n"},
        {"@ hides its line, echo off the rest", "@echo off\r\necho Hello\r\nrem\r\n", "Hello\r\n"},
        {"echo alone tells the state", "@echo off\r\necho\r\necho on\r\necho\r\n",
         "ECHO is off\r\n" + p + "echo\r\nECHO is on\r\n"},
        {"echo. writes what follows the dot, or an empty line",
         "@echo off\r\necho.\r\necho.done\r\nECHO  two  blanks \r\n",
         "\r\ndone\r\n two  blanks \r\n"},
        {"labels are never shown; lines end in LF alone too and Ctrl-Z ends the file",
         ":top\necho a\n\x1a"
         "echo b\r\n",
         p + "echo a\r\na\r\n"},
        {"goto jumps forward to its label, named with or without a colon, in any case",
         "@echo off\r\ngoto :Later\r\necho skipped\r\n:LATER\r\necho here\r\n", "here\r\n"},
        {"a label is eight characters long",
         "@echo off\r\ngoto labelnumberone\r\n:labelnum\r\necho found\r\n", "found\r\n"},
        {"a missing label ends the batch file", "@echo off\r\ngoto nowhere\r\necho not reached\r\n",
         "Label not found\r\n"},
        {"programs run with their command tails; the last one's code is the batch file's",
         "@echo off\r\nintro /fast now\r\nreader.exe\r\n",
         "",
         7,
         {"INTRO.EXE /fast now", "READER.EXE"},
         {{"READER.EXE", {7}}}},
        {"a name no program has is a bad command, and the batch file goes on",
         "@echo off\r\nintor\r\necho on\r\n", "Bad command or file name\r\n"},
        {"errorlevel n holds for a code of n or more",
         "@echo off\r\nintro\r\nif errorlevel 2 echo two or more\r\nif errorlevel 3 echo three\r\n"
         "if not errorlevel 3 echo below three\r\nif NOT errorlevel 2 echo below two\r\n"
         "if errorlevel 1 reader from if\r\n",
         "two or more\r\nbelow three\r\n",
         0,
         {"INTRO.EXE", "READER.EXE from if"},
         {{"INTRO.EXE", {2}}}},
        {"goto back and errorlevel make a loop",
         "@echo off\r\n:again\r\nintro\r\nif errorlevel 3 goto done\r\ngoto again\r\n:done\r\n"
         "echo done\r\n",
         "done\r\n",
         3,
         {"INTRO.EXE", "INTRO.EXE", "INTRO.EXE"},
         {{"INTRO.EXE", {1, 2, 3}}}},
        {"an if it cannot read is a syntax error, and the batch file goes on",
         "@echo off\r\nif errorlevel x echo a\r\nif exist x echo b\r\nif errorlevel 1\r\n"
         "if errorlevel 1000 echo c\r\necho on\r\n",
         "Syntax error\r\nSyntax error\r\nSyntax error\r\nSyntax error\r\n"},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        codes = c.codes;
        EXPECT_EQ(run(c.batch), c.code);
        EXPECT_EQ(host.out, c.out);
        EXPECT_EQ(ran, c.ran);
    }
}

TEST_F(Command, WithoutABatchFileItRunsTheProgramNamedOrNothing) {
    codes["INTRO.EXE"] = {5};
    EXPECT_EQ(run("", {}, " /C intro /x"), 5);
    EXPECT_EQ(ran, std::vector<std::string>{"INTRO.EXE /x"});
    EXPECT_EQ(run("", {}, " /C NOSUCH.BAT"), 0);
    EXPECT_EQ(host.out, "Bad command or file name\r\n");
    EXPECT_EQ(run("", {}, ""), 0) << "no /C: nothing to run";
    EXPECT_EQ(host.out, "");
}

// CLS: light grey on black, the cursor home, and a graphics mode back to text.
TEST_F(Command, ClsClearsTheScreenInTextMode) {
    pc::Regs mode = pc::regs_ah(0x00, 0x13);
    m.interrupt(0x10, mode);
    EXPECT_EQ(run("@cls\r\n"), 0);
    pc::Regs now = pc::regs_ah(0x0F);
    m.interrupt(0x10, now);
    EXPECT_EQ(now.al(), 3);
    m.mem.write16(pc::FarPtr(pc::kTextSegment, 2 * 100), 0x4F58);
    pc::Regs home = pc::regs_ah(0x02);
    home.dx = 0x0510;
    m.interrupt(0x10, home);
    EXPECT_EQ(run("@cls\r\n"), 0);
    for (int i = 0; i < pc::kTextColumns * pc::kTextRows; ++i)
        ASSERT_EQ(m.mem.read16(pc::FarPtr(pc::kTextSegment, static_cast<uint16_t>(2 * i))), 0x0720)
            << "cell " << i;
    pc::Regs cursor = pc::regs_ah(0x03);
    m.interrupt(0x10, cursor);
    EXPECT_EQ(cursor.dx, 0);
}

TEST_F(Command, PauseWaitsForAnyKey) {
    // An extended key is one key: its second half does not answer the next pause.
    EXPECT_EQ(run("@echo off\r\npause\r\npause\r\necho after\r\n", {"down", "a"}), 0);
    EXPECT_EQ(host.out,
              "Press any key to continue . . .\r\nPress any key to continue . . .\r\nafter\r\n");
    EXPECT_EQ(run("@echo off\r\npause\r\npause\r\n", {"down"}), 124) << "the second pause waits";
}

// Ctrl-Break at a pause, or in a program that ends by it: the interpreter
// asks, takes only Y or N (in either case), and y ends the batch file.
TEST_F(Command, CtrlBreakAsksToTerminateTheBatchJob) {
    const std::string asked =
        "Press any key to continue . . .\r\n^C\r\nTerminate batch job (Y/N)? ";
    struct Case {
        const char* what;
        std::string batch;
        std::initializer_list<const char*> keys;
        int code;
        std::string out;
    } cases[] = {
        {"y at a pause ends the batch file",
         "@echo off\r\npause\r\necho after\r\n",
         {"ctrl-break", "y"},
         shell::kTerminatedStatus,
         asked + "y\r\n"},
        {"n goes on with the next line",
         "@echo off\r\npause\r\necho after\r\n",
         {"ctrl-break", "n"},
         0,
         asked + "n\r\nafter\r\n"},
        {"other keys and Ctrl-Break again do not answer",
         "@echo off\r\npause\r\necho after\r\n",
         {"ctrl-break", "x", "down", "ctrl-break", "Y"},
         shell::kTerminatedStatus,
         asked + "Y\r\n"},
        {"a program ended by Ctrl-Break has shown its ^C already",
         "@echo off\r\nbroken\r\necho after\r\n",
         {"n"},
         255,
         "\r\nTerminate batch job (Y/N)? n\r\nafter\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.batch, c.keys), c.code);
        EXPECT_EQ(host.out, c.out);
    }
}

}  // namespace
