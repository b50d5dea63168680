#include "pc/keyboard.h"

namespace pc {
namespace {
constexpr FarPtr kHead{0x40, 0x1A};
constexpr FarPtr kTail{0x40, 0x1C};
constexpr FarPtr kBreakByte{0x40, 0x71};
constexpr uint16_t kBufferStart = 0x1E;
constexpr uint16_t kBufferEnd = 0x3E;  // one past the last word

uint16_t next_slot(uint16_t off) {
    off = static_cast<uint16_t>(off + 2);
    return off == kBufferEnd ? kBufferStart : off;
}
}  // namespace

void Keyboard::reset() {
    mem_.write16(kHead, kBufferStart);
    mem_.write16(kTail, kBufferStart);
    mem_.write16(FarPtr(0x40, 0x80), kBufferStart);  // buffer start and end, as the BIOS keeps them
    mem_.write16(FarPtr(0x40, 0x82), kBufferEnd);
    clear_break_flag();
}

uint16_t Keyboard::head() const {
    return mem_.read16(kHead);
}
uint16_t Keyboard::tail() const {
    return mem_.read16(kTail);
}
bool Keyboard::empty() const {
    return head() == tail();
}

bool Keyboard::full() const {
    return next_slot(tail()) == head();
}

bool Keyboard::push(uint8_t ascii, uint8_t scan) {
    const uint16_t t = tail();
    const uint16_t n = next_slot(t);
    if (n == head()) return false;
    mem_.write16(FarPtr(0x40, t), static_cast<uint16_t>((scan << 8) | ascii));
    mem_.write16(kTail, n);
    return true;
}

uint16_t Keyboard::peek() const {
    return mem_.read16(FarPtr(0x40, head()));
}

uint16_t Keyboard::pop() {
    const uint16_t h = head();
    const uint16_t w = mem_.read16(FarPtr(0x40, h));
    mem_.write16(kHead, next_slot(h));
    return w;
}

std::vector<uint16_t> Keyboard::waiting() const {
    std::vector<uint16_t> keys;
    for (uint16_t h = head(); h != tail(); h = next_slot(h))
        keys.push_back(mem_.read16(FarPtr(0x40, h)));
    return keys;
}

void Keyboard::clear() {
    mem_.write16(kHead, tail());
}

void Keyboard::ctrl_break() {
    clear();
    push(0, 0);
    mem_.write8(kBreakByte, static_cast<uint8_t>(mem_.read8(kBreakByte) | 0x80));
}

bool Keyboard::break_flag() const {
    return (mem_.read8(kBreakByte) & 0x80) != 0;
}
void Keyboard::clear_break_flag() {
    mem_.write8(kBreakByte, static_cast<uint8_t>(mem_.read8(kBreakByte) & 0x7F));
}

uint8_t scan_for_char(uint8_t c) {
    // US layout, by rows of the keyboard; shifted characters share their key.
    static constexpr const char* kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                            "\\zxcvbnm,./"};
    static constexpr const char* kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                               "|ZXCVBNM<>?"};
    static constexpr uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return scan::kSpace;
    if (c == key_char::kEnter) return scan::kEnter;
    if (c == key_char::kEsc) return scan::kEsc;
    if (c == key_char::kBackspace) return scan::kBackspace;
    if (c == key_char::kTab) return scan::kTab;
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; kRows[row][i] != 0; ++i) {
            if (kRows[row][i] == c || kShifted[row][i] == c)
                return static_cast<uint8_t>(kFirstScan[row] + i);
        }
    }
    return 0;
}

}  // namespace pc
