// The real reader in a terminal, as a person runs it: inside tmux, typed at
// with send-keys, looked at with capture-pane. Checks what the terminal shows
// (screens, colours, the prompt's row, a mode 13h picture in half blocks) and
// that the terminal is put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/e2e/run_program.h"

namespace {
using e2e::find_in_path;
using e2e::run_program;
using e2e::TempDir;
namespace fs = std::filesystem;

std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) c = c << 6 | (s[i + k] & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// What the pane shows, one string of characters per row (a cell each).
struct Screen {
    std::vector<std::u32string> rows;
    int left = 0;  // the page's column in the pane, 0-based

    // n cells at 1-based column and row of the page, non-ASCII as '?';
    // capture-pane drops the blanks at the end of a row, so cells past it
    // are spaces.
    std::string at(int column, int row, size_t n) const {
        if (row < 1 || static_cast<size_t>(row) > rows.size()) return {};
        const std::u32string& r = rows[row - 1];
        std::string out;
        for (size_t i = column - 1 + left; out.size() < n; ++i)
            out.push_back(i >= r.size() ? ' ' : r[i] < 0x80 ? static_cast<char>(r[i]) : '?');
        return out;
    }
    bool row_starts_with(int row, const std::string& text) const {
        return at(1, row, text.size()) == text;
    }
    // 1-based row of the first row whose first cell in the pane starts
    // text (the shell's lines, which start there), 0 if none.
    int find_row(const std::string& text) const {
        const std::u32string t = decode_utf8(text);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].compare(0, t.size(), t) == 0) return static_cast<int>(r + 1);
        }
        return 0;
    }
    bool contains(const std::string& text) const {
        const std::u32string t = decode_utf8(text);
        for (const auto& r : rows) {
            if (r.find(t) != std::u32string::npos) return true;
        }
        return false;
    }
    std::string dump() const {
        std::string out;
        for (const auto& r : rows) {
            for (char32_t c : r) out += c < 0x80 ? static_cast<char>(c) : '#';
            out += '\n';
        }
        return out;
    }
};

// The colours of one cell as capture-pane -e reports them ("r,g,b" or "default").
struct Colours {
    std::string fg = "default", bg = "default";
    friend bool operator==(const Colours&, const Colours&) = default;
};

// Reads capture-pane -e output: the pen carries from row to row.
std::vector<std::vector<Colours>> parse_colours(const std::string& s) {
    std::vector<std::vector<Colours>> rows(1);
    Colours pen;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> p;
            std::string cur;
            while (j < s.size() &&
                   (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == ':')) {
                if (s[j] == ';' || s[j] == ':') {
                    p.push_back(cur.empty() ? 0 : std::stoi(cur));
                    cur.clear();
                } else {
                    cur += s[j];
                }
                ++j;
            }
            p.push_back(cur.empty() ? 0 : std::stoi(cur));
            if (j < s.size() && s[j] == 'm') {
                for (size_t k = 0; k < p.size(); ++k) {
                    if (p[k] == 0) pen = Colours{};
                    if (p[k] == 39) pen.fg = "default";
                    if (p[k] == 49) pen.bg = "default";
                    if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                        (p[k] == 38 ? pen.fg : pen.bg) = std::to_string(p[k + 2]) + "," +
                                                         std::to_string(p[k + 3]) + "," +
                                                         std::to_string(p[k + 4]);
                        k += 4;
                    } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                        (p[k] == 38 ? pen.fg : pen.bg) = "index " + std::to_string(p[k + 2]);
                        k += 2;
                    }
                }
            }
            i = j + 1;
            continue;
        }
        if (s[i] == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        rows.back().push_back(pen);
    }
    return rows;
}

// One tmux server of our own (its own socket), with one 80-column pane.
class Tmux {
  public:
    explicit Tmux(std::string binary) : binary_(std::move(binary)) {
        static std::atomic<int> counter{0};
        socket_ = "quagmz-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    }
    ~Tmux() { tmux({"kill-server"}); }

    e2e::RunResult tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
        return run_program(binary_, args);
    }
    void start(int columns, int rows, const std::string& command) const {
        const auto r = tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(columns), "-y",
                             std::to_string(rows), command});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void keys(const std::vector<std::string>& names) const {
        std::vector<std::string> args = {"send-keys", "-t", "main"};
        args.insert(args.end(), names.begin(), names.end());
        tmux(args);
    }
    void type(const std::string& text) const { tmux({"send-keys", "-t", "main", "-l", text}); }
    // screen() and colours() start at this cell (0-based; screen() at its
    // row, and its at() at its column): where the text page goes in a
    // terminal larger than it, which centres the page.
    void set_origin(int column, int row) {
        origin_column_ = column;
        origin_row_ = row;
    }
    Screen screen() const {
        Screen s;
        std::istringstream in(tmux({"capture-pane", "-p", "-t", "main"}).out);
        std::string line;
        for (int row = 0; std::getline(in, line); ++row) {
            if (row >= origin_row_) s.rows.push_back(decode_utf8(line));
        }
        s.left = origin_column_;
        return s;
    }
    std::vector<std::vector<Colours>> colours() const {
        // -N: the blanks at a row's end too, which a bar there may be.
        auto rows = parse_colours(tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}).out);
        rows.erase(rows.begin(), rows.begin() + std::min<size_t>(origin_row_, rows.size()));
        for (auto& r : rows)
            r.erase(r.begin(), r.begin() + std::min<size_t>(origin_column_, r.size()));
        return rows;
    }
    // A tmux format about the pane, such as #{cursor_flag}.
    std::string pane(const std::string& format) const {
        std::string out = tmux({"display-message", "-p", "-t", "main", format}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Polls the pane until the screen satisfies ok, or the pane's deadline passes.
    bool wait_for(const std::function<bool(const Screen&)>& ok, Screen* last = nullptr) const {
        Screen s;
        const bool held = e2e::eventually(
            [&] {
                s = screen();
                return ok(s);
            },
            e2e::kPaneDeadline, std::chrono::milliseconds(20));
        if (last != nullptr) *last = s;
        return held;
    }

    // Types keys and returns once the pane's program has read them: tmux
    // writes them to the terminal in its own time, so the program is stopped
    // until they are there and waited for until none is left unread. What is
    // sent to the pane next (a resize) then comes after them.
    ::testing::AssertionResult keys_read(const std::vector<std::string>& names) const {
        const pid_t program = pane_program();
        if (program <= 0) return ::testing::AssertionFailure() << "no program in the pane";
        const int tty = ::open(pane("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (tty < 0) return ::testing::AssertionFailure() << "the pane's terminal does not open";
        const auto unread = [&] {
            int n = 0;
            return ::ioctl(tty, FIONREAD, &n) == 0 ? n : -1;
        };
        ::kill(program, SIGSTOP);
        keys(names);
        const bool arrived = e2e::eventually([&] { return unread() > 0; }, e2e::kPaneDeadline);
        ::kill(program, SIGCONT);
        const bool read =
            arrived && e2e::eventually([&] { return unread() == 0; }, e2e::kPaneDeadline);
        ::close(tty);
        if (!arrived) return ::testing::AssertionFailure() << "the keys never reached the terminal";
        if (!read) return ::testing::AssertionFailure() << "the program never read the keys";
        return ::testing::AssertionSuccess();
    }

  private:
    // The program the pane's shell runs: the shell's child.
    pid_t pane_program() const {
        const std::string shell = pane("#{pane_pid}");
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
            std::ifstream in(entry.path() / "stat");
            std::string stat((std::istreambuf_iterator<char>(in)), {});
            // pid (comm) state ppid ...: the command's name may hold blanks.
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 1));
            std::string state, parent;
            rest >> state >> parent;
            if (parent == shell) return static_cast<pid_t>(std::stol(name));
        }
        return -1;
    }

    std::string binary_;
    std::string socket_;
    int origin_column_ = 0, origin_row_ = 0;
};

// The main menu's rows as the menu screen places them: label, column, row.
struct Label {
    const char* text;
    int column, row;
};
constexpr Label kMainMenu[] = {
    {" Main", 57, 5}, {" Columns", 59, 6}, {" Articles", 61, 7}, {" Art", 63, 8}, {" Quit", 65, 9}};

// The whole menu screen is there: the main menu's labels and the key-help
// bar of row 24, which the host sends last (a capture may fall between).
bool shows_main_menu(const Screen& s) {
    for (const Label& l : kMainMenu) {
        if (s.at(l.column, l.row, std::strlen(l.text) + 1) != std::string(l.text) + " ")
            return false;
    }
    return s.contains("[ESC] Quit");
}

// The intro's picture: ten rows of the pane or more with more than ten cells
// in colour, and DOS's prompt gone.
bool shows_picture(const Screen& s, const std::vector<std::vector<Colours>>& colours) {
    if (s.contains("C:\\QUAGMZ>")) return false;
    int coloured = 0;
    for (const auto& row : colours) {
        coloured += std::count_if(row.begin(), row.end(), [](const Colours& c) {
                        return c.bg != "default" && c.bg != "0,0,0";
                    }) > 10;
    }
    return coloured >= 10;
}

class TerminalTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        tmux_path_ = find_in_path("tmux");
        if (tmux_path_.empty())
            GTEST_SKIP() << "tmux is not installed: the terminal test runs the reader in it";
        std::string editorial;
        for (int i = 1; i <= 40; ++i) {
            editorial += "Line " + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                         " of the editorial\r\n";
        }
        dir_.write("articles/EDITOR.TXT", editorial);
        fs::create_directories(issue_);
        const auto packed =
            run_program(QUAGMZ_PACK_BIN, {(dir_.path() / "articles").string(), issue_.string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
        write_run_script(QUAGMZ_READER_BIN);
        tmux_ = std::make_unique<Tmux>(tmux_path_);
    }

    // The pane's command: the program between two snapshots of the tty's
    // modes, its exit status, then an interactive shell with a plain prompt.
    // With gate, the program starts once that file is there (or after 30 s).
    void write_run_script(const std::string& program, const std::vector<std::string>& args = {},
                          const std::string& gate = {}) {
        std::string command = "'" + program + "'";
        for (const std::string& a : args) command += " '" + a + "'";  // no quotes inside
        const std::string wait =
            gate.empty() ? ""
                         : "i=0; while [ ! -e '" + gate +
                               "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n";
        dir_.write("run.sh", wait + "cd '" + issue_.string() + "'\n" + "stty -g > '" +
                                 (dir_.path() / "before.stty").string() + "'\n" +
                                 "COLORTERM=truecolor " + command + "\n" + "echo \"EXIT=$?\"\n" +
                                 "stty -g > '" + (dir_.path() / "after.stty").string() + "'\n" +
                                 "PS1='$ ' exec sh\n");
    }

    // The pane, and the page's place in it: centred where the pane is larger.
    void start(int columns = 80, int rows = 30) {
        tmux_->set_origin(std::max(0, (columns - 80) / 2), std::max(0, (rows - 25) / 2));
        tmux_->start(columns, rows, "sh '" + (dir_.path() / "run.sh").string() + "'");
    }

    // After the reader: its modes are back exactly, and so are the cursor,
    // keypad mode and autowrap; the shell echoes what is typed.
    void expect_terminal_restored() {
        Screen s;
        ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("$") != 0; }, &s))
            << "the shell's prompt after the reader\n"
            << s.dump();
        EXPECT_EQ(dir_.read("before.stty"), dir_.read("after.stty"));
        EXPECT_EQ(tmux_->pane("#{cursor_flag} #{keypad_cursor_flag} #{wrap_flag} #{alternate_on}"),
                  "1 0 1 0");
        tmux_->type("echo typed-$((6*7))");
        tmux_->keys({"Enter"});
        EXPECT_TRUE(
            tmux_->wait_for([](const Screen& s) { return s.find_row("typed-42") != 0; }, &s))
            << s.dump();
        EXPECT_NE(s.find_row("$ echo typed-$((6*7))"), 0) << "typed text is echoed\n" << s.dump();
    }

    TempDir dir_;
    fs::path issue_ = dir_.path() / "issue";
    std::string tmux_path_;
    std::unique_ptr<Tmux> tmux_;
};

TEST_F(TerminalTmux, MenusAnArticleAndQuitLeaveTheScreenAndTheTerminal) {
    start();
    Screen s;
    ASSERT_TRUE(tmux_->wait_for(shows_main_menu, &s)) << s.dump();
    EXPECT_TRUE(s.contains("[ESC] Quit"));
    EXPECT_EQ(tmux_->pane("#{cursor_flag}"), "0") << "the menus hide the cursor";

    // The highlight bar in exact colours: bright white on light grey, the
    // other rows bright white on black.
    auto colours = tmux_->colours();
    ASSERT_GE(colours.size(), 6u);
    ASSERT_GE(colours[5].size(), 60u);
    EXPECT_EQ(colours[4][56].fg, "255,255,255");
    EXPECT_EQ(colours[4][56].bg, "170,170,170");
    EXPECT_EQ(colours[5][58].fg, "255,255,255");
    EXPECT_EQ(colours[5][58].bg, "0,0,0");

    tmux_->keys({"Down"});
    const auto bar_on_row = [&](int row, int column) {
        const auto c = tmux_->colours();
        return c.size() > static_cast<size_t>(row) &&
               c[row - 1].size() >= static_cast<size_t>(column) &&
               c[row - 1][column - 1].bg == "170,170,170";
    };
    ASSERT_TRUE(tmux_->wait_for([&](const Screen&) { return bar_on_row(6, 59); }))
        << "Down moves the bar";
    EXPECT_FALSE(bar_on_row(5, 57));
    tmux_->keys({"Up"});
    ASSERT_TRUE(tmux_->wait_for([&](const Screen&) { return bar_on_row(5, 57); }))
        << "Up moves it back";

    // Section 1, then its first article in the pager.
    tmux_->keys({"Enter"});
    ASSERT_TRUE(
        tmux_->wait_for([](const Screen& s) { return s.at(68, 16, 10) == " Editorial"; }, &s))
        << s.dump();
    tmux_->keys({"Enter"});
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) { return s.row_starts_with(5, "      Line 01 of the editorial"); }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("Editorial: Out of the Swamp"));
    EXPECT_TRUE(s.contains("qUaGMiReZ Staff"));
    EXPECT_TRUE(s.row_starts_with(24, "      Line 20 of the editorial")) << s.dump();
    tmux_->keys({"PageDown"});
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) { return s.row_starts_with(5, "      Line 20 of the editorial"); }, &s))
        << s.dump();

    // Esc puts the menu screen back with the section's menu, Esc again leaves
    // the section; Quit ends the reader.
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) { return s.at(68, 16, 10) == " Editorial" && !s.contains("Line 0"); },
        &s))
        << s.dump();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(
        tmux_->wait_for([](const Screen& s) { return s.at(68, 16, 10) != " Editorial"; }, &s))
        << s.dump();
    tmux_->keys({"Down", "Down", "Down", "Down"});
    ASSERT_TRUE(tmux_->wait_for([&](const Screen&) { return bar_on_row(9, 65); }))
        << "the bar on Quit";
    tmux_->keys({"Enter"});

    // The last screen stays; the shell goes on below row 24, as after DOS.
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) { return s.find_row("$") != 0 && s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_EQ(s.find_row("EXIT=0"), 25) << s.dump();
    EXPECT_TRUE(s.row_starts_with(26, "$")) << s.dump();
    EXPECT_TRUE(shows_main_menu(s)) << s.dump();
    EXPECT_TRUE(s.contains("[ESC] Quit")) << s.dump();
    expect_terminal_restored();
}

// A key script drives the terminal as it drives a headless run, and every
// output of the run (pictures, recording, sound, dumps) is the headless one.
TEST_F(TerminalTmux, AKeyScriptDrivesItAndItsOutputsAreTheHeadlessOnes) {
    const std::vector<std::string> keys = {
        "--keys",
        "wait:300 enter wait:300 enter wait:400 pgdn wait:300 esc wait:200 esc wait:200 esc"};
    const std::vector<uint32_t> shots = {200, 1200};
    std::vector<std::string> args = keys;
    const std::vector<std::string> outputs = e2e::every_output(dir_.path() / "terminal", shots);
    args.insert(args.end(), outputs.begin(), outputs.end());
    write_run_script(QUAGMZ_READER_BIN, args);
    start();
    Screen s;
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_NE(s.find_row("EXIT=0"), 0) << "the script's last Esc quits\n" << s.dump();

    args = {"--display", "headless"};
    args.insert(args.end(), keys.begin(), keys.end());
    const std::vector<std::string> more = e2e::every_output(dir_.path() / "headless", shots);
    args.insert(args.end(), more.begin(), more.end());
    const auto headless = run_program(QUAGMZ_READER_BIN, args, issue_);
    ASSERT_EQ(headless.status, 0) << headless.err;
    EXPECT_EQ(e2e::first_difference(dir_.path() / "terminal", dir_.path() / "headless",
                                    e2e::output_names(shots)),
              "");
}

// --until ends a run in the terminal while the reader waits for a key with
// nothing on the screen changing, as headless, with the same outputs.
TEST_F(TerminalTmux, UntilEndsTheRunWhileTheReaderWaitsForAKey) {
    const std::vector<uint32_t> shots = {200};
    std::vector<std::string> args = {"--display",      "terminal", "--keys",
                                     "wait:300 enter", "--until",  "1500"};
    const std::vector<std::string> outputs = e2e::every_output(dir_.path() / "terminal", shots);
    args.insert(args.end(), outputs.begin(), outputs.end());
    write_run_script(QUAGMZ_READER_BIN, args);
    start();
    Screen s;
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("EXIT=124")) << s.dump();

    args = {"--display", "headless", "--keys", "wait:300 enter", "--until", "1500"};
    const std::vector<std::string> more = e2e::every_output(dir_.path() / "headless", shots);
    args.insert(args.end(), more.begin(), more.end());
    const auto headless = run_program(QUAGMZ_READER_BIN, args, issue_);
    ASSERT_EQ(headless.status, 124) << headless.err;
    EXPECT_EQ(e2e::first_difference(dir_.path() / "terminal", dir_.path() / "headless",
                                    e2e::output_names(shots)),
              "");
}

// Every way out of the reader in a terminal: the shell's next line comes
// below everything the reader drew (the menu screen's last row is 24), the
// screen stays, and the terminal is as it was.
struct ExitPath {
    const char* what;
    std::vector<std::string> keys;  // typed at the main menu, or
    int signal;                     // sent to the reader there
    int status;
};

void PrintTo(const ExitPath& p, std::ostream* os) {
    *os << p.what;
}

class TerminalExit : public TerminalTmux, public ::testing::WithParamInterface<ExitPath> {};

TEST_P(TerminalExit, LeavesThePromptBelowThePictureAndTheTerminalAsItWas) {
    const ExitPath& p = GetParam();
    if (p.status == 203) {
        // An editorial of more lines than the reader's heap holds.
        std::string lines;
        for (int i = 0; i < 400; ++i) lines += "\r\n";
        dir_.write("articles/EDITOR.TXT", lines);
        const auto packed =
            run_program(QUAGMZ_PACK_BIN, {(dir_.path() / "articles").string(), issue_.string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
    }
    start();
    Screen before, s;
    ASSERT_TRUE(tmux_->wait_for(shows_main_menu, &before)) << before.dump();
    if (p.signal != 0) {
        // The reader is the child of the pane's shell.
        const std::string shell = tmux_->pane("#{pane_pid}");
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        pid_t program = 0;
        ASSERT_TRUE(children >> program) << "the shell " << shell << " runs no program";
        ASSERT_EQ(::kill(program, p.signal), 0);
    } else {
        tmux_->keys(p.keys);
    }
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_NE(s.find_row("EXIT=" + std::to_string(p.status)), 0) << s.dump();
    // The shell's lines (its word on the signal, if any, then EXIT=) below
    // row 24; the reader's screen above them as it was.
    EXPECT_GE(s.find_row("EXIT="), 25) << s.dump();
    if (p.signal != 0) {
        for (int row = 1; row <= 24; ++row)
            EXPECT_EQ(s.rows[row - 1], before.rows[row - 1]) << "row " << row << "\n" << s.dump();
    } else if (p.status == 255) {
        // "^C" at the hardware cursor, which the menus keep at the top left.
        EXPECT_TRUE(s.row_starts_with(1, "^C")) << s.dump();
        EXPECT_TRUE(s.contains("[ESC] Quit")) << "the rest of the screen stays\n" << s.dump();
    }
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, TerminalExit,
                         ::testing::Values(ExitPath{"Esc", {"Escape"}, 0, 0},
                                           ExitPath{"CtrlBreak", {"C-c"}, 0, 255},
                                           ExitPath{"HeapFull", {"Enter", "Enter"}, 0, 203},
                                           ExitPath{"SIGINT", {}, SIGINT, 128 + SIGINT},
                                           ExitPath{"SIGTERM", {}, SIGTERM, 128 + SIGTERM},
                                           ExitPath{"SIGHUP", {}, SIGHUP, 128 + SIGHUP},
                                           ExitPath{"SIGQUIT", {}, SIGQUIT, 128 + SIGQUIT},
                                           ExitPath{"SIGUSR1", {}, SIGUSR1, 128 + SIGUSR1},
                                           ExitPath{"SIGUSR2", {}, SIGUSR2, 128 + SIGUSR2},
                                           ExitPath{"SIGPIPE", {}, SIGPIPE, 128 + SIGPIPE},
                                           ExitPath{"SIGALRM", {}, SIGALRM, 128 + SIGALRM},
                                           ExitPath{"SIGVTALRM", {}, SIGVTALRM, 128 + SIGVTALRM},
                                           ExitPath{"SIGPROF", {}, SIGPROF, 128 + SIGPROF},
                                           ExitPath{"SIGXCPU", {}, SIGXCPU, 128 + SIGXCPU},
                                           ExitPath{"SIGXFSZ", {}, SIGXFSZ, 128 + SIGXFSZ},
                                           // Beyond the usual ones: the others that end a process.
                                           ExitPath{"SIGIO", {}, SIGIO, 128 + SIGIO},
                                           ExitPath{"SIGPWR", {}, SIGPWR, 128 + SIGPWR},
                                           ExitPath{"SIGRTMIN", {}, SIGRTMIN, 128 + SIGRTMIN}),
                         [](const ::testing::TestParamInfo<ExitPath>& info) {
                             return std::string(info.param.what);
                         });

// The issue's start-up in the terminal: Ctrl-C during the intro asks, as DOS
// did, whether to end the batch file; y gives the shell back, n goes on to
// the reader.
TEST_F(TerminalTmux, CtrlCDuringTheIntroAsksToTerminateTheBatchJob) {
    for (const std::string file : {"QUAGMZ.BAT", "QUAGMZ.IDX", "MYSTERY."})
        fs::copy_file(fs::path(QUAGMZ_ISSUE_FILES_DIR) / file, issue_ / file,
                      fs::copy_options::overwrite_existing);
    write_run_script(QUAGMZ_QUAGMZ_BIN, {"--display", "terminal"});
    struct Case {
        const char* answer;
        int status;
    } cases[] = {{"y", 255}, {"n", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer ") + c.answer);
        tmux_ = std::make_unique<Tmux>(tmux_path_);
        start(100, 60);
        Screen s;
        // The intro's picture.
        ASSERT_TRUE(tmux_->wait_for(
            [&](const Screen& now) { return shows_picture(now, tmux_->colours()); }, &s))
            << s.dump();
        tmux_->keys({"C-c"});
        ASSERT_TRUE(tmux_->wait_for(
            [](const Screen& s) { return s.contains("Terminate batch job (Y/N)?"); }, &s))
            << s.dump();
        tmux_->type(c.answer);
        if (c.status == 0) {
            ASSERT_TRUE(tmux_->wait_for(shows_main_menu, &s)) << "the reader runs\n" << s.dump();
            tmux_->keys({"Escape"});
        }
        ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
            << s.dump();
        EXPECT_TRUE(s.contains("EXIT=" + std::to_string(c.status))) << s.dump();
        expect_terminal_restored();
    }
}

// The highlight bar of the open menu: the last run of at least 8 cells on
// light grey in the pane (the menus behind keep their item on light grey),
// and the text on it; empty when there is none.
std::string highlight(const Screen& s, const std::vector<std::vector<Colours>>& colours) {
    std::string best;
    for (size_t row = 0; row < colours.size(); ++row) {
        for (size_t x = 0; x < colours[row].size();) {
            size_t end = x;
            while (end < colours[row].size() && colours[row][end].bg == "170,170,170") ++end;
            if (end - x >= 8)
                best = s.at(static_cast<int>(x) + 1, static_cast<int>(row) + 1, end - x);
            x = end > x ? end : x + 1;
        }
    }
    return best;
}

// In a terminal smaller than the page, the part in view follows what
// matters: after every key of a walk through the menus and the pager, the
// highlight bar (on the item the key chose) or the pager's text and status
// row are on the screen, and the last row says how to see it all.
struct SmallTerminal {
    int columns, rows;
    bool ctrl_c;  // ends with Ctrl-C (the reader's Ctrl-Break), else Esc
};

void PrintTo(const SmallTerminal& t, std::ostream* os) {
    *os << t.columns << "x" << t.rows;
}

class TerminalViewport : public TerminalTmux,
                         public ::testing::WithParamInterface<SmallTerminal> {};

TEST_P(TerminalViewport, KeepsTheHighlightAndThePagersStatusRowInView) {
    const SmallTerminal t = GetParam();
    start(t.columns, t.rows);
    struct Step {
        const char* key;   // typed first; nullptr for the first screen
        const char* bar;   // the highlighted item, or nullptr in the pager
        const char* line;  // a line of the article on the screen, in the pager
    };
    const Step steps[] = {
        {nullptr, "Main", nullptr},       {"Down", "Columns", nullptr},
        {"Up", "Main", nullptr},          {"Enter", "Editorial", nullptr},
        {"Enter", nullptr, "Line 20 of"}, {"PageDown", nullptr, "Line 39 of"},
        {"Escape", "Editorial", nullptr}, {"Escape", "Main", nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key ? step.key : "start");
        if (step.key != nullptr) tmux_->keys({step.key});
        Screen s;
        std::string bar;
        const bool shown = tmux_->wait_for(
            [&](const Screen& now) {
                bar = highlight(now, tmux_->colours());
                if (now.find_row("Part") != t.rows && !now.contains("Enlarge")) return false;
                if (step.bar != nullptr) return bar.find(step.bar) != std::string::npos;
                return bar.empty() && now.contains(step.line) && now.contains("[ESC]");
            },
            &s);
        EXPECT_TRUE(shown) << "bar \"" << bar << "\"\n" << s.dump();
        EXPECT_LE(s.rows.size(), static_cast<size_t>(t.rows));
        for (const auto& row : s.rows) EXPECT_LE(row.size(), static_cast<size_t>(t.columns));
    }
    tmux_->keys({t.ctrl_c ? "C-c" : "Escape"});
    Screen s;
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains(t.ctrl_c ? "EXIT=255" : "EXIT=0")) << s.dump();
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalViewport,
                         ::testing::Values(SmallTerminal{80, 24, false},
                                           SmallTerminal{60, 20, true}),
                         [](const ::testing::TestParamInfo<SmallTerminal>& info) {
                             return std::to_string(info.param.columns) + "x" +
                                    std::to_string(info.param.rows);
                         });

// --baud paces the terminal as a modem did: the menu screen takes at least the
// time its bytes (as the pane received them) need at N/10 bytes a second, and
// it ends as the screen drawn without it, text and colours.
TEST_F(TerminalTmux, BaudPacesTheScreenAsAModemDid) {
    start();
    Screen plain;
    ASSERT_TRUE(tmux_->wait_for(shows_main_menu, &plain)) << plain.dump();
    const auto plain_colours = tmux_->colours();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=0") != 0; }));

    const std::string gate = (dir_.path() / "go").string();
    const std::string bytes = (dir_.path() / "bytes").string();
    write_run_script(QUAGMZ_READER_BIN, {"--baud", "2400"}, gate);
    tmux_ = std::make_unique<Tmux>(tmux_path_);
    start();
    ASSERT_EQ(tmux_->tmux({"pipe-pane", "-t", "main", "cat >> '" + bytes + "'"}).status, 0);
    const auto t0 = std::chrono::steady_clock::now();
    dir_.write("go", "");
    Screen s;
    const bool drawn = e2e::eventually(
        [&] {
            s = tmux_->screen();
            return s.rows == plain.rows && tmux_->colours() == plain_colours;
        },
        std::chrono::seconds(300), std::chrono::milliseconds(100));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(drawn) << "the paced screen never became the plain one\n" << s.dump();
    const auto received = static_cast<double>(fs::file_size(bytes));
    // The set-up (modes, the terminal's questions, the clear: under 1 KB) is
    // sent at once; the screen after it at 240 bytes a second.
    EXPECT_GT(received, 4000) << "the menu screen is several kilobytes";
    EXPECT_GE(elapsed, (received - 1024) / 240) << received << " bytes in " << elapsed << " s";
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=0") != 0; }, &s))
        << s.dump();
    expect_terminal_restored();
}

// A terminal larger than the page shows it centred, as it does the picture.
TEST_F(TerminalTmux, ALargerTerminalCentresTheTextPage) {
    start(200, 60);
    tmux_->set_origin(0, 0);
    Screen s;
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) {
            for (const Label& l : kMainMenu) {
                if (s.at(l.column + 60, l.row + 17, std::strlen(l.text)) != l.text) return false;
            }
            return s.at(61, 19, 1) != " " && s.at(141, 41, 1) == " ";
        },
        &s))
        << s.dump();
    EXPECT_EQ(s.at(1, 1, 200), std::string(200, ' ')) << "nothing above the page\n" << s.dump();
    EXPECT_FALSE(s.contains("enlarge")) << s.dump();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_EQ(s.find_row("EXIT=0"), 17 + 25) << "below the page\n" << s.dump();
    expect_terminal_restored();
}

// The issue's start-up at xterm's default size, 80x24, as a person first
// meets it: the prompt, the intro, the reader's menu; Down and Enter open a
// section and Enter its article; Esc three times ends the run. Ctrl-C during
// the intro asks whether to end the batch file, in view, and y ends it.
class TerminalFirstRun : public TerminalTmux {
  protected:
    void SetUp() override {
        TerminalTmux::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const std::string file : {"QUAGMZ.BAT", "QUAGMZ.IDX", "MYSTERY."})
            fs::copy_file(fs::path(QUAGMZ_ISSUE_FILES_DIR) / file, issue_ / file,
                          fs::copy_options::overwrite_existing);
        write_run_script(QUAGMZ_QUAGMZ_BIN, {"--display", "terminal"});
        start(80, 24);
    }
    bool wait_for_picture(Screen* s) const {
        return tmux_->wait_for(
            [&](const Screen& now) { return shows_picture(now, tmux_->colours()); }, s);
    }
};

TEST_F(TerminalFirstRun, ThePromptTheIntroAndTheReaderAt80x24) {
    Screen s;
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.contains("C:\\QUAGMZ>intro"); }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("enlarge")) << "the hint\n" << s.dump();
    ASSERT_TRUE(wait_for_picture(&s)) << s.dump();
    tmux_->keys({"Space"});
    ASSERT_TRUE(tmux_->wait_for(
        [&](const Screen& now) {
            return highlight(now, tmux_->colours()).find("Main") != std::string::npos;
        },
        &s))
        << s.dump();
    for (const Label& l : kMainMenu) EXPECT_TRUE(s.contains(l.text)) << s.dump();
    tmux_->keys({"Down"});
    ASSERT_TRUE(tmux_->wait_for(
        [&](const Screen& now) {
            return highlight(now, tmux_->colours()).find("Columns") != std::string::npos;
        },
        &s))
        << s.dump();
    tmux_->keys({"Enter"});
    ASSERT_TRUE(tmux_->wait_for(
        [&](const Screen& now) {
            const std::string bar = highlight(now, tmux_->colours());
            return !bar.empty() && bar.find("Columns") == std::string::npos;
        },
        &s))
        << "the section's menu\n"
        << s.dump();
    tmux_->keys({"Enter"});
    ASSERT_TRUE(tmux_->wait_for(
        [&](const Screen& now) {
            return highlight(now, tmux_->colours()).empty() && now.contains("[ESC]") &&
                   now.contains("QUIT");
        },
        &s))
        << "the article in the pager, its status row in view\n"
        << s.dump();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(
        [&](const Screen& now) { return !highlight(now, tmux_->colours()).empty(); }, &s))
        << s.dump();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(
        [&](const Screen& now) {
            return highlight(now, tmux_->colours()).find("Columns") != std::string::npos;
        },
        &s))
        << s.dump();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("EXIT=0")) << s.dump();
    expect_terminal_restored();
}

TEST_F(TerminalFirstRun, CtrlCDuringTheIntroThenYEndsWith255At80x24) {
    Screen s;
    ASSERT_TRUE(wait_for_picture(&s)) << s.dump();
    tmux_->keys({"C-c"});
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) { return s.contains("Terminate batch job (Y/N)?"); }, &s))
        << s.dump();
    tmux_->type("y");
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("EXIT=255")) << s.dump();
    expect_terminal_restored();
}

// tests/e2e/graphics_program.cpp: its mode 13h pattern, then its text screen.
class TerminalGraphicsTmux : public TerminalTmux {
  protected:
    static constexpr char32_t kUpperHalf = U'\u2580';

    void SetUp() override {
        TerminalTmux::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        write_run_script(QUAGMZ_GRAPHICS_BIN, {"--terminal-graphics", "off"});
    }

    // One cell of the pane (0-based column and row): its character and its
    // colours; cells past the end of a row are default spaces.
    struct Cell {
        char32_t glyph = U' ';
        std::string fg = "default", bg = "default";
    };
    struct Pane {
        Screen screen;
        std::vector<std::vector<Colours>> colours;
        Cell at(int column, int row) const {
            Cell c;
            const auto r = static_cast<size_t>(row), col = static_cast<size_t>(column);
            if (r < screen.rows.size() && col < screen.rows[r].size())
                c.glyph = screen.rows[r][col];
            if (r < colours.size() && col < colours[r].size()) {
                c.fg = colours[r][col].fg;
                c.bg = colours[r][col].bg;
            }
            return c;
        }
    };
    Pane pane() const { return Pane{tmux_->screen(), tmux_->colours()}; }

    // Whether the grid at (left, top), of cells covering 2 * scale x 2 * scale
    // pixels, shows the expected colours at the cells of the given pixels.
    struct Expect {
        int x, y;  // a pixel of mode 13h inside the cell
        const char* fg;
        const char* bg;
    };
    bool shows(int left, int top, int scale, const std::vector<Expect>& cells,
               std::string* what) const {
        const Pane p = pane();
        for (const Expect& e : cells) {
            const int column = left + e.x / (2 * scale), row = top + e.y / (2 * scale);
            const Cell c = p.at(column, row);
            if (c.glyph != kUpperHalf || c.fg != e.fg || c.bg != e.bg) {
                *what = "cell " + std::to_string(column) + "," + std::to_string(row) +
                        ": character " + std::to_string(static_cast<uint32_t>(c.glyph)) + " " +
                        c.fg + " on " + c.bg;
                return false;
            }
        }
        return true;
    }
};

TEST_F(TerminalGraphicsTmux, Mode13hShowsInHalfBlocksFollowsAResizeAndGivesBackTheText) {
    // 170x106: the full 160x100 grid, centred at column 5, row 3. Each half
    // block is one row of two pixels: the bottom left quarter's alternating
    // rows show as blue over yellow, the bottom right's alternating columns
    // as their average. The top right shows the palette change made after
    // the picture was drawn.
    start(170, 106);
    tmux_->set_origin(0, 0);  // the picture's cells are counted from the pane's corner
    const std::vector<Expect> full = {
        {80, 50, "255,0,0", "255,0,0"},    {240, 50, "0,255,255", "0,255,255"},
        {80, 150, "0,0,255", "255,255,0"}, {240, 150, "128,128,128", "128,128,128"},
        {0, 0, "255,0,0", "255,0,0"},      {319, 199, "128,128,128", "128,128,128"}};
    std::string what;
    ASSERT_TRUE(tmux_->wait_for([&](const Screen&) { return shows(5, 3, 1, full, &what); }))
        << what << "\n"
        << tmux_->screen().dump();
    EXPECT_EQ(tmux_->pane("#{cursor_flag}"), "0") << "no cursor over the picture";
    Pane p = pane();
    EXPECT_EQ(p.at(4, 3).glyph, U' ') << "left of the grid";
    EXPECT_EQ(p.at(165, 102).glyph, U' ') << "right of the grid";
    EXPECT_EQ(p.at(5, 2).glyph, U' ') << "above the grid";
    EXPECT_EQ(p.at(5, 103).glyph, U' ') << "below the grid";

    // 100x60: the grid of 80x50 cells, now at column 10, row 5; a half block
    // is four pixels by two rows, so the bottom left averages too. What the
    // larger grid drew left of the new one is gone.
    tmux_->tmux({"resize-window", "-t", "main", "-x", "100", "-y", "60"});
    const std::vector<Expect> half = {{80, 50, "255,0,0", "255,0,0"},
                                      {240, 50, "0,255,255", "0,255,255"},
                                      {80, 150, "128,128,128", "128,128,128"},
                                      {240, 150, "128,128,128", "128,128,128"}};
    ASSERT_TRUE(tmux_->wait_for([&](const Screen&) { return shows(10, 5, 2, half, &what); }))
        << what << "\n"
        << tmux_->screen().dump();
    p = pane();
    for (int column = 5; column < 10; ++column)
        EXPECT_EQ(p.at(column, 20).glyph, U' ') << "column " << column;

    // A key: back to mode 3, whose text screen replaces the picture whole,
    // centred in the 100x60 pane.
    tmux_->set_origin(10, 17);
    tmux_->keys({"Enter"});
    Screen s;
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) { return s.row_starts_with(1, "Back in text mode"); }, &s))
        << s.dump();
    tmux_->set_origin(0, 0);
    EXPECT_FALSE(tmux_->screen().contains("\u2580")) << "no half block is left\n" << s.dump();
    tmux_->set_origin(10, 17);
    p = pane();
    EXPECT_EQ(p.at(0, 0).fg, "170,170,170");
    EXPECT_EQ(p.at(0, 0).bg, "0,0,0");

    tmux_->keys({"Enter"});
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_EQ(s.find_row("EXIT=0"), 2) << "below the text's cursor row\n" << s.dump();
    expect_terminal_restored();
}

// tmux passes no pixels: the picture comes as symbols, on a grid of the 4:3
// shape for tmux's cells (1:2, as it does not say), with the pattern's
// colours in its quarters (the bottom ones' stripes averaged).
TEST_F(TerminalTmux, InTmuxThePictureIsSymbolsAtTheFourByThreeShape) {
    write_run_script(QUAGMZ_GRAPHICS_BIN);
    start(100, 40);
    tmux_->set_origin(0, 0);
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto grid = [&] {
        const auto colours = tmux_->colours();
        left = 1000, right = -1, top = 1000, bottom = -1;
        for (int row = 0; row < static_cast<int>(colours.size()); ++row) {
            for (int x = 0; x < static_cast<int>(colours[row].size()); ++x) {
                const Colours& c = colours[row][x];
                if (c.bg == "default" && c.fg == "default") continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, row), bottom = std::max(bottom, row);
            }
        }
        // The palette change made the top right quarter cyan.
        return right > 10 && bottom > 10 && colours[top + 5].size() > static_cast<size_t>(right) &&
               colours[top + 5][right - 5].bg == "0,255,255";
    };
    Screen s;
    ASSERT_TRUE(tmux_->wait_for([&](const Screen&) { return grid() && bottom - top > 30; }, &s))
        << s.dump();
    const int columns = right - left + 1, rows = bottom - top + 1;
    EXPECT_NEAR(columns / (rows * 2.0), 4.0 / 3, 4.0 / 3 * 0.05) << columns << "x" << rows;
    EXPECT_EQ(columns, 99);
    EXPECT_EQ(rows, 37);
    const auto colours = tmux_->colours();
    EXPECT_EQ(colours[top + 5][left + 20].bg, "255,0,0") << "the top left quarter";
    tmux_->keys({"Enter"});
    ASSERT_TRUE(
        tmux_->wait_for([](const Screen& s) { return s.contains("Back in text mode"); }, &s))
        << s.dump();
    tmux_->keys({"Enter"});
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("EXIT=0")) << s.dump();
    expect_terminal_restored();
}

// --until ends a run in the terminal as headless, at the same frame: the
// intro's pictures, recording and sound up to then are the headless ones.
TEST_F(TerminalGraphicsTmux, TheIntroUntilATimeGivesTheHeadlessOutputs) {
    const std::vector<uint32_t> shots = {100, 1800};
    std::vector<std::string> args = {"--display", "terminal", "--until", "2500"};
    const std::vector<std::string> outputs = e2e::every_output(dir_.path() / "terminal", shots);
    args.insert(args.end(), outputs.begin(), outputs.end());
    write_run_script(QUAGMZ_INTRO_BIN, args);
    start(100, 60);
    Screen s;
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("EXIT=124")) << s.dump();

    args = {"--display", "headless", "--until", "2500"};
    const std::vector<std::string> more = e2e::every_output(dir_.path() / "headless", shots);
    args.insert(args.end(), more.begin(), more.end());
    const auto headless = run_program(QUAGMZ_INTRO_BIN, args, issue_);
    ASSERT_EQ(headless.status, 124) << headless.err;
    EXPECT_EQ(e2e::first_difference(dir_.path() / "terminal", dir_.path() / "headless",
                                    e2e::output_names(shots)),
              "");
}

TEST_F(TerminalGraphicsTmux, ASignalDuringThePicturePutsThePromptBelowIt) {
    // 100x60: the 80x50 grid at row 5, so its last row is the pane's row 55.
    start(100, 60);
    tmux_->set_origin(0, 0);
    const std::vector<Expect> half = {{80, 50, "255,0,0", "255,0,0"}};
    std::string what;
    ASSERT_TRUE(tmux_->wait_for([&](const Screen&) { return shows(10, 5, 2, half, &what); }))
        << what << "\n"
        << tmux_->screen().dump();
    // The program is the child of the pane's shell.
    const std::string shell = tmux_->pane("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t program = 0;
    ASSERT_TRUE(children >> program) << "the shell " << shell << " runs no program";
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    Screen s;
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    // The shell's own "Terminated" on the first line below the picture.
    EXPECT_EQ(s.find_row("Terminated"), 56) << s.dump();
    EXPECT_EQ(s.find_row("EXIT=143"), 57) << s.dump();
    EXPECT_TRUE(shows(10, 5, 2, half, &what)) << "the picture stays: " << what;
    expect_terminal_restored();
}

}  // namespace

// magtool preview in the terminal: an ANSI piece shows as the reader shows it
// (the reader's own dump, headless), and --watch shows it again once the file
// is rewritten, from the file on disk.
TEST_F(TerminalTmux, PreviewShowsWhatTheReaderShowsAndRedrawsARewrittenFile) {
    const auto reader =
        run_program(QUAGMZ_READER_BIN,
                    {"--display", "headless", "--keys", "enter down enter", "--dump-text", "-"},
                    QUAGMZ_ISSUE_FILES_DIR);
    ASSERT_EQ(reader.status, 124) << reader.err;
    std::vector<std::u32string> expected;
    std::istringstream lines(reader.out);
    for (std::string line; std::getline(lines, line);) {
        std::u32string row = decode_utf8(line);
        while (!row.empty() && row.back() == U' ') row.pop_back();  // capture-pane drops them
        expected.push_back(row);
    }
    ASSERT_EQ(expected.size(), 25u);

    // The piece in an issue folder of the test's own, named by its menus.
    const fs::path source = fs::path(QUAGMZ_SOURCE_DIR) / "issue";
    fs::create_directories(dir_.path() / "ed" / "articles");
    fs::copy_file(source / "menus.txt", dir_.path() / "ed" / "menus.txt");
    const fs::path logo = dir_.path() / "ed" / "articles" / "LOGO.ANS";
    fs::copy_file(source / "articles" / "LOGO.ANS", logo);
    write_run_script(QUAGMZ_MAGTOOL_BIN, {"preview", logo.string(), "--watch"});
    start();
    auto rows_match = [&](const Screen& s) {
        if (s.rows.size() < expected.size()) return false;
        for (size_t r = 0; r < expected.size(); ++r) {
            std::u32string row = s.rows[r];
            while (!row.empty() && row.back() == U' ') row.pop_back();
            if (row != expected[r]) return false;
        }
        return true;
    };
    Screen s;
    ASSERT_TRUE(tmux_->wait_for(rows_match, &s)) << s.dump();

    // Rewritten as an editor saves: a new file renamed over the old. The
    // window shows it from the line it showed before.
    auto rewrite = [&](const std::string& word) {
        std::string text;
        for (int i = 1; i <= 60; ++i)
            text += word + " " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
        const fs::path next = dir_.path() / "ed" / "articles" / ".LOGO.ANS.new";
        std::ofstream(next, std::ios::binary) << text;
        fs::rename(next, logo);
    };
    rewrite("Rewritten");
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) {
            return s.at(1, 5, 12) == "Rewritten 01" && s.at(23, 2, 18) == "The qUaGMiReZ Logo";
        },
        &s))
        << s.dump();
    tmux_->keys({"NPage"});
    ASSERT_TRUE(
        tmux_->wait_for([](const Screen& s) { return s.at(1, 5, 12) == "Rewritten 20"; }, &s))
        << s.dump();
    rewrite("Again");
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.at(1, 5, 8) == "Again 20"; }, &s))
        << s.dump();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_NE(s.find_row("EXIT=0"), 0) << s.dump();
}

// A batch file that loops for ever still answers Ctrl-C in the terminal:
// DOS asks, and y ends the run.
TEST_F(TerminalTmux, CtrlCEndsABatchFileThatLoopsForEver) {
    dir_.write("issue/QUAGMZ.BAT", "@echo off\r\necho looping\r\n:again\r\ngoto again\r\n");
    write_run_script(QUAGMZ_QUAGMZ_BIN, {"--display", "terminal"});
    start(100, 60);
    Screen s;
    // The PC's screen, with the loop's line on it: the program has the terminal.
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.contains("looping"); }, &s))
        << s.dump();
    tmux_->keys({"C-c"});
    ASSERT_TRUE(tmux_->wait_for(
        [](const Screen& s) { return s.contains("Terminate batch job (Y/N)?"); }, &s))
        << s.dump();
    tmux_->type("y");
    ASSERT_TRUE(tmux_->wait_for([](const Screen& s) { return s.find_row("EXIT=") != 0; }, &s))
        << s.dump();
    EXPECT_TRUE(s.contains("EXIT=255")) << s.dump();
    expect_terminal_restored();
}
