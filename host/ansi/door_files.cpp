#include "host/ansi/door_files.h"

#include <vector>

#include "util/input_file.h"
#include "util/printable.h"

namespace host::ansi {
namespace {

constexpr size_t kMaxLine = 256;
constexpr size_t kMaxLines = 64;

// The file's lines (CR LF or LF), each trimmed of blanks at both ends; false
// when a line is too long or there are too many.
bool split_lines(std::string_view bytes, std::vector<std::string_view>& lines, std::string& error) {
    while (!bytes.empty()) {
        if (lines.size() == kMaxLines) {
            error = "more than " + std::to_string(kMaxLines) + " lines";
            return false;
        }
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (line.size() > kMaxLine) {
            error = "line " + std::to_string(lines.size() + 1) + " is longer than " +
                    std::to_string(kMaxLine) + " bytes";
            return false;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        lines.push_back(line);
    }
    return true;
}

std::optional<uint32_t> number(std::string_view s, uint32_t max) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// A number from line n (1-based), or an error naming it.
bool line_number(const std::vector<std::string_view>& lines, size_t n, uint32_t max,
                 const char* what, uint32_t& out, std::string& error) {
    const auto v = n <= lines.size() ? number(lines[n - 1], max) : std::nullopt;
    if (!v) {
        error = "line " + std::to_string(n) + ": " + what + " is not a number up to " +
                std::to_string(max) +
                (n <= lines.size() ? " (\"" + util::printable(lines[n - 1]) + "\")"
                                   : std::string(" (missing)"));
        return false;
    }
    out = *v;
    return true;
}

// A name as a log line may show it: printable ASCII, at most 40 characters.
std::string name_of(std::string_view s) {
    std::string out;
    for (const char c : s)
        if (c >= 32 && c < 127 && out.size() < 40) out += c;
    return out;
}

constexpr uint32_t kMaxMinutes = 24 * 60 * 7;  // a week: more is no board's answer

}  // namespace

std::optional<DoorSession> parse_door32(std::string_view bytes, std::string& error) {
    std::vector<std::string_view> lines;
    if (!split_lines(bytes, lines, error)) return std::nullopt;
    if (lines.size() < 11) {
        error = "has " + std::to_string(lines.size()) + " lines, not the 11 of DOOR32.SYS";
        return std::nullopt;
    }
    DoorSession s;
    uint32_t type = 0, handle = 0, minutes = 0, emulation = 0;
    if (!line_number(lines, 1, 2, "the communication type", type, error) ||
        !line_number(lines, 2, 65535, "the handle", handle, error) ||
        !line_number(lines, 3, 100'000'000, "the baud rate", s.baud, error) ||
        !line_number(lines, 9, kMaxMinutes, "the time left", minutes, error) ||
        !line_number(lines, 10, 9, "the emulation", emulation, error) ||
        !line_number(lines, 11, 65535, "the node", s.node, error))
        return std::nullopt;
    s.link = type == 0   ? DoorSession::Link::Local
             : type == 1 ? DoorSession::Link::Serial
                         : DoorSession::Link::Socket;
    // The handle is a socket's descriptor for type 2; standard input and
    // output (0-2) are never taken for one.
    if (s.link == DoorSession::Link::Socket) {
        if (handle < 3) {
            error = "line 2: socket handle " + std::to_string(handle) +
                    " is standard input, output or error";
            return std::nullopt;
        }
        s.handle = static_cast<int>(handle);
    }
    s.user_name = name_of(lines[5]);
    s.user_alias = name_of(lines[6]);
    s.seconds_left = minutes * 60;
    s.ansi = emulation != 0;
    return s;
}

std::optional<DoorSession> parse_door_sys(std::string_view bytes, std::string& error) {
    std::vector<std::string_view> lines;
    if (!split_lines(bytes, lines, error)) return std::nullopt;
    if (lines.size() < 20) {
        error = "has " + std::to_string(lines.size()) + " lines, fewer than DOOR.SYS's 20 read";
        return std::nullopt;
    }
    DoorSession s;
    // Line 1 is the port, "COM0:" for a local caller; the door talks over
    // standard input and output either way.
    const std::string_view port = lines[0];
    if (port.size() < 4 || port.size() > 6 || port.substr(0, 3) != "COM") {
        error = "line 1: \"" + util::printable(port) + "\" is not a port (COM0: to COM99:)";
        return std::nullopt;
    }
    s.link = port.substr(3, 2) == "0:" ? DoorSession::Link::Local : DoorSession::Link::Serial;
    uint32_t seconds = 0, minutes = 0;
    if (!line_number(lines, 2, 100'000'000, "the baud rate", s.baud, error) ||
        !line_number(lines, 4, 65535, "the node", s.node, error) ||
        !line_number(lines, 18, kMaxMinutes * 60, "the seconds left", seconds, error) ||
        !line_number(lines, 19, kMaxMinutes, "the minutes left", minutes, error))
        return std::nullopt;
    s.user_name = name_of(lines[9]);
    if (lines.size() >= 36) s.user_alias = name_of(lines[35]);
    s.seconds_left = seconds > 0 ? seconds : minutes * 60;
    s.ansi = lines[19] != "NG" && lines[19] != "7E";
    return s;
}

std::optional<DoorSession> read_drop_file(const std::string& path, bool door32,
                                          std::string& error) {
    std::string text;
    const util::InputKind kind{door32 ? "a DOOR32.SYS" : "a DOOR.SYS", kMaxDropFileBytes};
    if (!util::read_input_file(path, kind, text, error)) return std::nullopt;
    std::string why;
    auto s = door32 ? parse_door32(text, why) : parse_door_sys(text, why);
    if (!s) error = path + ": " + why;
    return s;
}

}  // namespace host::ansi
