#include "shell/command.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "pc/program_exit.h"
#include "pc/regs.h"

namespace shell {
namespace {

// Where COMMAND.COM keeps what it hands to DOS, in its own memory: offsets
// in its program segment.
constexpr uint16_t kNameAt = 0x0000;    // an ASCIIZ name, 128 bytes
constexpr uint16_t kParamsAt = 0x0080;  // EXEC's parameter block, 14 bytes
constexpr uint16_t kTailAt = 0x0100;    // a command tail, 128 bytes
constexpr uint16_t kReadAt = 0x0200;    // file reads and text written, kReadBytes at a time
constexpr uint16_t kReadBytes = 0x0200;
constexpr uint16_t kMemoryParagraphs = 0x40;  // all of the above
// A batch file is read up to this size; what lies beyond is never run.
constexpr size_t kMaxBatchBytes = 0x10000;
constexpr uint8_t kBreakFlag = 0x80;  // 0040:0071 bit 7, set by Ctrl-Break
constexpr pc::FarPtr kBreakByte{0x40, 0x71};

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_left(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The first word of a command line and the rest, as COMMAND.COM splits them:
// the word ends at a blank or at one of the characters that may follow a
// command's name directly ("echo.", "cd\").
std::pair<std::string, std::string_view> split_command(std::string_view line) {
    line = trim_left(line);
    size_t end = 0;
    while (end < line.size() &&
           std::string_view(" \t/.=,;\\+").find(line[end]) == std::string_view::npos)
        ++end;
    // "intro.exe" is one word: a dot followed by more of the name.
    if (end < line.size() && line[end] == '.' && end > 0 && upper(line.substr(0, end)) != "ECHO") {
        size_t ext = end + 1;
        while (ext < line.size() && std::isalnum(static_cast<unsigned char>(line[ext]))) ++ext;
        end = ext;
    }
    return {upper(line.substr(0, end)), line.substr(end)};
}

class Command {
  public:
    explicit Command(pc::Pc& m) : m_(m) {}

    [[noreturn]] void run();

  private:
    // DOS and the BIOS, as a program calls them.
    pc::Regs dos(pc::Regs r) {
        m_.interrupt(0x21, r);
        return r;
    }
    // Text to standard output, a buffer at a time through its handle, as
    // COMMAND.COM wrote it.
    void put(std::string_view text) {
        for (size_t at = 0; at < text.size(); at += kReadBytes) {
            const std::string_view part = text.substr(at, kReadBytes);
            m_.mem.copy_in(pc::FarPtr(segment_, kReadAt), part.data(), part.size());
            pc::Regs r = pc::regs_ah(0x40);
            r.bx = 1;
            r.cx = static_cast<uint16_t>(part.size());
            r.ds = segment_;
            r.dx = kReadAt;
            dos(r);
        }
    }
    void put_char(uint8_t c) {
        pc::Regs r = pc::regs_ah(0x02);
        r.set_dl(c);
        dos(r);
    }
    void put_line(std::string_view text) {
        put(text);
        put("\r\n");
    }
    uint8_t read_char(bool flush) {
        pc::Regs r = pc::regs_ah(flush ? 0x0C : 0x08, flush ? 0x08 : 0);
        return dos(r).al();
    }
    [[noreturn]] void exit(uint8_t code) {
        dos(pc::regs_ah(0x4C, code));
        throw pc::ProgramExit{code};  // not reached: DOS does not return from 4Ch
    }
    pc::FarPtr at(uint16_t offset) const { return pc::FarPtr(segment_, offset); }
    void put_string(uint16_t offset, std::string_view s, size_t max) {
        const size_t n = std::min(s.size(), max - 1);
        m_.mem.copy_in(at(offset), s.data(), n);
        m_.mem.write8(at(static_cast<uint16_t>(offset + n)), 0);
    }

    std::string tail() const;
    std::string prompt();
    bool read_batch(const std::string& name, std::vector<std::string>& lines);
    void run_batch(const std::vector<std::string>& lines);
    // Runs one command of the batch file; false when the batch file ends.
    bool run_line(std::string_view line, const std::vector<std::string>& lines, size_t& next);
    bool run_program(const std::string& name, std::string_view args);
    void echo(std::string_view rest);
    void cls();
    void pause();
    bool break_pending() const { return (m_.mem.read8(kBreakByte) & kBreakFlag) != 0; }
    // COMMAND.COM keeps no batch file in memory: for each line it opens the
    // file, moves to where the last line ended, reads and closes it again,
    // four DOS calls served from DOS's buffers. A line run, or passed over by
    // GOTO's search from the top, costs their time, and the host is served
    // meanwhile, so even a batch file that loops for ever runs at the PC's
    // pace and ends with --until, Ctrl-Break or a closed window.
    void read_line() { m_.wait_until(m_.clock.now_ns() + 4 * m_.costs().service_call_ns); }
    // Ctrl-Break came: true when the user ends the batch file.
    bool terminate_batch(bool show_caret);

    pc::Pc& m_;
    uint16_t segment_ = 0;
    bool echo_ = true;
    uint8_t errorlevel_ = 0;
};

// The command tail DOS left in the PSP: its length at 80h, then the text.
std::string Command::tail() const {
    const uint16_t psp = static_cast<uint16_t>(segment_ - pc::kPspParagraphs);
    const uint8_t length = std::min<uint8_t>(m_.mem.read8(pc::FarPtr(psp, 0x80)), 126);
    std::string s;
    for (uint16_t i = 0; i < length; ++i)
        s.push_back(
            static_cast<char>(m_.mem.read8(pc::FarPtr(psp, static_cast<uint16_t>(0x81 + i)))));
    return s;
}

// $P$G: the current drive and folder, then '>'.
std::string Command::prompt() {
    const uint8_t drive = dos(pc::regs_ah(0x19)).al();
    pc::Regs r = pc::regs_ah(0x47);
    r.set_dl(0);
    r.ds = segment_;
    r.si = kNameAt;
    dos(r);
    std::string folder;
    for (uint16_t i = 0; i < 64; ++i) {
        const uint8_t c = m_.mem.read8(at(static_cast<uint16_t>(kNameAt + i)));
        if (c == 0) break;
        folder.push_back(static_cast<char>(c));
    }
    return std::string(1, static_cast<char>('A' + drive)) + ":\\" + folder + ">";
}

// The batch file's lines, read through DOS; false when it cannot be opened.
bool Command::read_batch(const std::string& name, std::vector<std::string>& lines) {
    put_string(kNameAt, name, 128);
    pc::Regs open = pc::regs_ah(0x3D, 0x00);
    open.ds = segment_;
    open.dx = kNameAt;
    open = dos(open);
    if (open.cf) return false;
    const uint16_t handle = open.ax;
    std::string bytes;
    for (;;) {
        pc::Regs read = pc::regs_ah(0x3F);
        read.bx = handle;
        read.cx = kReadBytes;
        read.ds = segment_;
        read.dx = kReadAt;
        read = dos(read);
        if (read.cf || read.ax == 0) break;
        const size_t take = std::min<size_t>(read.ax, kMaxBatchBytes - bytes.size());
        for (size_t i = 0; i < take; ++i)
            bytes.push_back(
                static_cast<char>(m_.mem.read8(at(static_cast<uint16_t>(kReadAt + i)))));
        if (bytes.size() >= kMaxBatchBytes) break;
    }
    pc::Regs close = pc::regs_ah(0x3E);
    close.bx = handle;
    dos(close);
    // Lines end in CR LF (or LF alone); Ctrl-Z ends the file.
    if (const size_t eof = bytes.find('\x1a'); eof != std::string::npos) bytes.resize(eof);
    std::string line;
    for (const char c : bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return true;
}

void Command::run() {
    const uint16_t psp = m_.dos.start_program("COMMAND.COM", {}, kMemoryParagraphs);
    segment_ = pc::Dos::program_segment(psp);
    const std::string all = tail();
    const std::string_view args = trim(all);
    if (args.size() < 2 || args[0] != '/' ||
        std::toupper(static_cast<unsigned char>(args[1])) != 'C')
        exit(0);  // no /C: nothing to run (the interactive prompt is not built)
    const std::string_view command = trim(args.substr(2));
    const auto [name, more] = split_command(command);
    const std::string batch = name.find('.') == std::string::npos ? name + ".BAT" : name;
    std::vector<std::string> lines;
    const bool is_batch = batch.size() > 4 && batch.substr(batch.size() - 4) == ".BAT";
    if (!is_batch || !read_batch(batch, lines)) {
        // Not a batch file: a program, or nothing.
        if (!run_program(name, more)) put_line("Bad command or file name");
        exit(errorlevel_);
    }
    run_batch(lines);
    exit(errorlevel_);
}

void Command::run_batch(const std::vector<std::string>& lines) {
    for (size_t next = 0; next < lines.size();) {
        read_line();
        if (break_pending() && terminate_batch(true)) exit(kTerminatedStatus);
        std::string_view line = trim_left(lines[next++]);
        if (line.empty() || line.front() == ':') continue;  // labels are not echoed
        bool shown = echo_;
        if (line.front() == '@') {
            shown = false;
            line = trim_left(line.substr(1));
        }
        if (shown) {
            put("\r\n");
            put(prompt());
            put_line(line);
        }
        if (!run_line(line, lines, next)) return;
    }
}

bool Command::run_line(std::string_view line, const std::vector<std::string>& lines, size_t& next) {
    const auto [word, rest] = split_command(line);
    if (word.empty()) return true;
    if (word == "REM") return true;
    if (word == "ECHO") {
        echo(rest);
    } else if (word == "CLS") {
        cls();
    } else if (word == "PAUSE") {
        pause();
    } else if (word == "GOTO") {
        std::string label = upper(trim(rest));
        if (!label.empty() && label.front() == ':') label.erase(0, 1);
        label = label.substr(0, 8);  // DOS compares eight characters
        for (size_t i = 0; i < lines.size(); ++i) {
            read_line();
            const std::string_view l = trim_left(lines[i]);
            if (!l.empty() && l.front() == ':' && upper(trim(l.substr(1))).substr(0, 8) == label) {
                next = i + 1;
                return true;
            }
        }
        put_line("Label not found");
        return false;
    } else if (word == "IF") {
        std::string_view cond = trim_left(rest);
        bool negate = false;
        if (auto [w, r] = split_command(cond); w == "NOT") {
            negate = true;
            cond = trim_left(r);
        }
        const auto [kind, after] = split_command(cond);
        const auto [number, command] = split_command(after);
        const bool digits =
            !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            });
        if (kind != "ERRORLEVEL" || !digits || number.size() > 3 || trim(command).empty()) {
            put_line("Syntax error");
            return true;
        }
        // ERRORLEVEL n holds when the last exit code is n or more.
        if ((errorlevel_ >= std::stoi(number)) != negate) return run_line(command, lines, next);
    } else if (!run_program(word, rest)) {
        put_line("Bad command or file name");
    }
    return true;
}

void Command::echo(std::string_view rest) {
    if (!rest.empty() && rest.front() == '.') {  // "echo." writes an empty line
        put_line(rest.substr(1));
        return;
    }
    const std::string what = upper(trim(rest));
    if (what == "ON" || what == "OFF") {
        echo_ = what == "ON";
    } else if (what.empty()) {
        put_line(echo_ ? "ECHO is on" : "ECHO is off");
    } else {
        put_line(rest.substr(1));  // the text after the one blank that ends the word
    }
}

// The screen cleared in light grey on black, the cursor home, as CLS did
// through the video BIOS.
void Command::cls() {
    pc::Regs mode = pc::regs_ah(0x0F);
    m_.interrupt(0x10, mode);
    if ((mode.al() & 0x7F) > 3 && (mode.al() & 0x7F) != 7) {
        pc::Regs set = pc::regs_ah(0x00, 0x03);
        m_.interrupt(0x10, set);
    }
    pc::Regs clear = pc::regs_ah(0x06, 0x00);
    clear.set_bh(0x07);
    clear.cx = 0x0000;
    clear.set_dh(pc::kTextRows - 1);
    clear.set_dl(pc::kTextColumns - 1);
    m_.interrupt(0x10, clear);
    pc::Regs home = pc::regs_ah(0x02);
    home.dx = 0;
    m_.interrupt(0x10, home);
}

void Command::pause() {
    put("Press any key to continue . . .");
    const uint8_t c = read_char(true);
    // An extended key has a second half; Ctrl-Break's 0000h has none, and
    // the batch file's next line asks what to do about it.
    if (c == 0 && !break_pending()) read_char(false);
    put("\r\n");
}

bool Command::run_program(const std::string& name, std::string_view args) {
    put_string(kNameAt, name, 128);
    // The tail as DOS passes it: its length, the text (with its leading
    // blank), a CR.
    const std::string text(args.substr(0, 126));
    m_.mem.write8(at(kTailAt), static_cast<uint8_t>(text.size()));
    m_.mem.copy_in(at(kTailAt + 1), text.data(), text.size());
    m_.mem.write8(at(static_cast<uint16_t>(kTailAt + 1 + text.size())), 0x0D);
    m_.mem.fill(at(kParamsAt), 0, 14);
    m_.mem.write32(at(kParamsAt + 2), pc::FarPtr(segment_, kTailAt).dword());
    pc::Regs r = pc::regs_ah(0x4B, 0x00);
    r.ds = segment_;
    r.dx = kNameAt;
    r.es = segment_;
    r.bx = kParamsAt;
    if (dos(r).cf) return false;
    const pc::Regs code = dos(pc::regs_ah(0x4D));
    errorlevel_ = code.al();
    if (code.ah() == 1) {
        // The program ended by Ctrl-Break: its own "^C" is on the screen already.
        if (terminate_batch(false)) exit(kTerminatedStatus);
    } else if (break_pending() && terminate_batch(true)) {
        exit(kTerminatedStatus);
    }
    return true;
}

bool Command::terminate_batch(bool show_caret) {
    m_.mem.write8(kBreakByte, static_cast<uint8_t>(m_.mem.read8(kBreakByte) & ~kBreakFlag));
    if (show_caret) put("^C");
    put("\r\nTerminate batch job (Y/N)? ");
    // The keys typed before the break are gone, as DOS flushes them.
    bool flush = true;
    for (;;) {
        const uint8_t c = read_char(flush);
        flush = false;
        if (c == 0) {
            // Ctrl-Break's 0000h again, or an extended key (its second half
            // follows): neither answers.
            if (break_pending()) {
                m_.mem.write8(kBreakByte,
                              static_cast<uint8_t>(m_.mem.read8(kBreakByte) & ~kBreakFlag));
            } else {
                read_char(false);
            }
            continue;
        }
        const char answer = static_cast<char>(std::toupper(c));
        if (answer != 'Y' && answer != 'N') continue;
        put_char(static_cast<uint8_t>(c));
        put("\r\n");
        return answer == 'Y';
    }
}

}  // namespace

void command_main(pc::Pc& m) {
    Command(m).run();
}

}  // namespace shell
