// Drop file bytes in, as DOOR32.SYS and as DOOR.SYS: either a session whose
// fields are within their ranges (names printable, at most 40 characters; a
// socket's handle never 0-2; the time left at most a week), or one line of
// error that shows no control byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/ansi/door_files.h"

namespace {

void check_name(const std::string& name) {
    if (name.size() > 40) std::abort();
    for (const char c : name)
        if (c < 32 || c >= 127) std::abort();
}

void check(const std::optional<host::ansi::DoorSession>& s, const std::string& error) {
    if (!s) {
        if (error.empty()) std::abort();
        for (const unsigned char c : error)
            if (c < 0x20 || c == 0x7f) std::abort();
        return;
    }
    check_name(s->user_name);
    check_name(s->user_alias);
    if (s->seconds_left > 7 * 24 * 3600) std::abort();
    if (s->link == host::ansi::DoorSession::Link::Socket ? s->handle < 3 : s->handle != -1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > host::ansi::kMaxDropFileBytes) return 0;  // the bounded reader refuses it
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    check(host::ansi::parse_door32(bytes, error), error);
    error.clear();
    check(host::ansi::parse_door_sys(bytes, error), error);
    return 0;
}
