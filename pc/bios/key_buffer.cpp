#include "pc/bios/key_buffer.h"

namespace pc {
namespace {
constexpr FarPtr kHead{0x40, 0x1A};
constexpr FarPtr kTail{0x40, 0x1C};
constexpr FarPtr kBreakByte{0x40, 0x71};
constexpr uint16_t kBufferStart = 0x1E;
constexpr uint16_t kBufferEnd = 0x3E;    // one past the last word
constexpr uint8_t kBreakPressed = 0x80;  // in the break byte

uint16_t next_slot(uint16_t off) {
    off = static_cast<uint16_t>(off + 2);
    return off == kBufferEnd ? kBufferStart : off;
}
}  // namespace

void KeyBuffer::reset() {
    mem_.write16(kHead, kBufferStart);
    mem_.write16(kTail, kBufferStart);
    mem_.write16(FarPtr(0x40, 0x80), kBufferStart);  // buffer start and end, as the BIOS keeps them
    mem_.write16(FarPtr(0x40, 0x82), kBufferEnd);
    clear_break_flag();
}

uint16_t KeyBuffer::head() const {
    return mem_.read16(kHead);
}
uint16_t KeyBuffer::tail() const {
    return mem_.read16(kTail);
}
bool KeyBuffer::empty() const {
    return head() == tail();
}

bool KeyBuffer::full() const {
    return next_slot(tail()) == head();
}

bool KeyBuffer::push(uint8_t ascii, uint8_t scan) {
    const uint16_t t = tail();
    const uint16_t n = next_slot(t);
    if (n == head()) return false;
    mem_.write16(FarPtr(0x40, t), static_cast<uint16_t>((scan << 8) | ascii));
    mem_.write16(kTail, n);
    return true;
}

uint16_t KeyBuffer::peek() const {
    return mem_.read16(FarPtr(0x40, head()));
}

uint16_t KeyBuffer::pop() {
    const uint16_t h = head();
    const uint16_t w = mem_.read16(FarPtr(0x40, h));
    mem_.write16(kHead, next_slot(h));
    return w;
}

std::vector<uint16_t> KeyBuffer::waiting() const {
    std::vector<uint16_t> keys;
    for (uint16_t h = head(); h != tail(); h = next_slot(h))
        keys.push_back(mem_.read16(FarPtr(0x40, h)));
    return keys;
}

void KeyBuffer::clear() {
    mem_.write16(kHead, tail());
}

void KeyBuffer::ctrl_break() {
    clear();
    push(0, 0);
    mem_.write8(kBreakByte, static_cast<uint8_t>(mem_.read8(kBreakByte) | kBreakPressed));
}

bool KeyBuffer::break_flag() const {
    return (mem_.read8(kBreakByte) & kBreakPressed) != 0;
}
void KeyBuffer::clear_break_flag() {
    mem_.write8(kBreakByte, static_cast<uint8_t>(mem_.read8(kBreakByte) & ~kBreakPressed));
}

}  // namespace pc
