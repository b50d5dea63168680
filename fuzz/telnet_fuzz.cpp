// A caller's telnet bytes in: the state machine consumes every byte, however
// the bytes are cut into reads (one read or many give the same events and
// answers); its answers stay within twice what the caller sent, NAWS's sizes
// within 16 bits and a terminal type printable and at most 40 characters;
// and what send() escapes, received again, is the same data, a CR LF as one CR.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/ansi/telnet.h"

namespace {

// Every event as text, in order.
struct Log final : host::ansi::TelnetEvents {
    std::string events, bytes;
    void data(uint8_t byte) override {
        events += 'd';
        events += static_cast<char>(byte);
        bytes += static_cast<char>(byte);
    }
    void interrupt() override { events += 'i'; }
    void window_size(int columns, int rows) override {
        if (columns < 0 || columns > 65535 || rows < 0 || rows > 65535) std::abort();
        events += 'w' + std::to_string(columns) + 'x' + std::to_string(rows) + ';';
    }
    void terminal_type(std::string_view name) override {
        if (name.size() > 40) std::abort();
        for (const char c : name)
            if (c <= 32 || c >= 127) std::abort();
        events += 't' + std::string(name) + ';';
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte cuts the rest into reads of 1 to 16 bytes, cycling.
    const uint8_t cut = data[0];
    ++data, --size;

    host::ansi::Telnet whole;
    Log one;
    std::string reply_one;
    whole.receive(data, size, one, reply_one);
    if (one.bytes.size() > size) std::abort();
    if (reply_one.size() > 2 * size) std::abort();

    host::ansi::Telnet pieces;
    Log many;
    std::string reply_many;
    for (size_t at = 0, k = 0; at < size; ++k) {
        const size_t n = std::min<size_t>(size - at, 1 + ((cut >> (k % 8)) & 15));
        pieces.receive(data + at, n, many, reply_many);
        at += n;
    }
    if (many.events != one.events || reply_many != reply_one) std::abort();

    // The bytes as data, escaped and read back by a fresh caller's side.
    const std::string_view sent(reinterpret_cast<const char*>(data), size);
    std::string wire;
    host::ansi::Telnet().send(sent, wire);
    host::ansi::Telnet back;
    Log echo;
    std::string reply_back;
    back.receive(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), echo, reply_back);
    std::string expected;
    for (size_t i = 0; i < sent.size(); ++i) {
        expected += sent[i];
        if (sent[i] == '\r' && i + 1 < sent.size() && sent[i + 1] == '\n') ++i;
    }
    if (echo.bytes != expected || !reply_back.empty()) std::abort();
    return 0;
}
