// The drop files a board writes for a door: DOOR32.SYS (its eleven lines) and
// DOOR.SYS (the 52-line form; the lines read here are among its first 36).
// Parsed from bytes of any kind: a line is at most a few hundred bytes, a
// number that is not one is an error naming its line, nothing else is trusted.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::ansi {

struct DoorSession {
    enum class Link : uint8_t { Local, Serial, Socket };
    Link link = Link::Local;
    int handle = -1;  // the socket's descriptor (DOOR32.SYS's type 2), else -1
    uint32_t baud = 0;
    std::string user_name;   // the caller's real name
    std::string user_alias;  // their handle on the board
    uint32_t seconds_left = 0;
    bool ansi = true;  // the caller's emulation shows ANSI (else plain ASCII)
    uint32_t node = 0;
};

// Files larger than this are not drop files.
inline constexpr size_t kMaxDropFileBytes = 16 * 1024;

// Parse the bytes of a DOOR32.SYS or DOOR.SYS; on error nullopt and a
// one-line reason ("line 9: ...").
std::optional<DoorSession> parse_door32(std::string_view bytes, std::string& error);
std::optional<DoorSession> parse_door_sys(std::string_view bytes, std::string& error);

// Reads and parses the file at path (through the bounded reader); the error
// names the file.
std::optional<DoorSession> read_drop_file(const std::string& path, bool door32, std::string& error);

}  // namespace host::ansi
