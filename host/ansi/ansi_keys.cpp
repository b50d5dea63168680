/*
 * Turns a caller's bytes into PC keystrokes, one byte at a time, with the unfinished state kept in
 * the decoder between calls. take drives the machine: ground bytes go to plain, which folds CR LF
 * and assembles UTF-8, while bytes after Esc lead to csi_final or ss3_final, which share the
 * cursor letters. An Esc with nothing after it stays pending until flush is called with a late
 * enough time.
 */
#include "host/ansi/ansi_keys.h"

#include "media/cp437.h"

namespace host::ansi {
namespace {

// Character 0 marks a key that has a scan code but no character.
KeyStroke extended(uint8_t scan) {
    return KeyStroke{0, scan};
}

// The final letters ESC O and ESC [ share: the cursor keys, Home and End.
std::optional<KeyStroke> cursor_final(uint8_t b) {
    using namespace pc::scan;
    switch (b) {
        case 'A':
            return extended(kUp);
        case 'B':
            return extended(kDown);
        case 'C':
            return extended(kRight);
        case 'D':
            return extended(kLeft);
        case 'H':
            return extended(kHome);
        case 'F':
            return extended(kEnd);
        default:
            return std::nullopt;
    }
}

// ESC O and a letter: the cursor keys in application mode, F1-F4, keypad Enter.
std::optional<KeyStroke> ss3_final(uint8_t b) {
    if (const auto key = cursor_final(b)) return key;
    switch (b) {
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            // The four letters are consecutive, so 'R' gives 'R' - 'P' + 1 = 3, F3.
            return function_key(b - 'P' + 1, false, false, false);
        case 'M':
            return KeyStroke{pc::key_char::kEnter, pc::scan::kEnter};
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<KeyStroke> KeyDecoder::plain(uint8_t b) {
    // CR LF (a terminal's newline) is one Enter.
    const bool after_cr = last_cr_;
    // Updated on every byte that comes here, so CR LF LF drops just the first LF.
    last_cr_ = b == '\r';
    if (b == '\n' && after_cr) return std::nullopt;
    if (b < 0x80) {
        // An ASCII byte abandons a half-read UTF-8 character, which then yields no key.
        utf8_left_ = 0;
        return key_for_byte(b);
    }
    if (!utf8_) return KeyStroke{b, 0};  // a CP437 character, as Alt with the keypad types it
    if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
        // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 << 6 | 0x29 = 0xE9. A
        // character for which cp437_for gives 0 is dropped.
        utf8_code_ = utf8_code_ << 6 | (b & 0x3F);
        if (--utf8_left_ > 0) return std::nullopt;
        if (const uint8_t c = cp437_for(utf8_code_); c != 0) return KeyStroke{c, 0};
        return std::nullopt;
    }
    // A new lead byte replaces an unfinished character; a stray continuation byte matches none of
    // the leads below and is ignored.
    utf8_left_ = 0;
    if ((b & 0xE0) == 0xC0) {
        utf8_code_ = b & 0x1F, utf8_left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8_code_ = b & 0x0F, utf8_left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8_code_ = b & 0x07, utf8_left_ = 3;
    }
    return std::nullopt;
}

std::optional<KeyStroke> KeyDecoder::csi_final(uint8_t b) {
    using namespace pc::scan;
    if (overlong_) return std::nullopt;
    if (const auto key = cursor_final(b)) return key;
    switch (b) {
        case 'K':  // End on ANSI-BBS terminals
            return extended(kEnd);
        case '@':
            return extended(kIns);
        case 'V':
            return extended(kPgUp);
        case 'U':
            return extended(kPgDn);
        case '~':
            break;
        default:
            return std::nullopt;
    }
    // The first parameter alone picks the key, so ESC [ 5 ; 2 ~ is still PgUp. Without parameters
    // the 0 matches no case.
    switch (nparams_ > 0 ? params_[0] : 0) {
        case 1:
        case 7:
            return extended(kHome);
        case 2:
            return extended(kIns);
        case 3:
            return extended(kDel);
        case 4:
        case 8:
            return extended(kEnd);
        case 5:
            return extended(kPgUp);
        case 6:
            return extended(kPgDn);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // The numbering skips 16 and 22, so the offset grows by one at each gap: 15 is F5, 17
            // is F6, 21 is F10, 23 is F11.
            return function_key(params_[0] - 10, false, false, false);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(params_[0] - 11, false, false, false);
        case 23:
        case 24:
            return function_key(params_[0] - 12, false, false, false);
        default:
            return std::nullopt;
    }
}

KeyDecoder::Keys KeyDecoder::take(uint8_t b, uint64_t now_ns) {
    Keys keys;
    switch (state_) {
        case State::Ground:
            if (b == 27) {
                state_ = State::Esc;
                esc_at_ = now_ns;
                return keys;
            }
            keys.add(plain(b));
            return keys;
        case State::Esc:
            if (b == '[') {
                state_ = State::Csi;
                nparams_ = 0;
                // Digits accumulate onto this entry, so a value left from the last sequence must
                // go.
                params_[0] = 0;
                overlong_ = false;
                return keys;
            }
            if (b == 'O') {
                state_ = State::Ss3;
                return keys;
            }
            // Esc and then something else: the Esc key, then that byte anew
            // (a second Esc starts a wait of its own).
            keys.add(key_for_byte(27));
            state_ = State::Ground;
            if (b == 27) {
                state_ = State::Esc;
                esc_at_ = now_ns;
            } else {
                keys.add(plain(b));
            }
            return keys;
        case State::Csi:
            if (b >= '0' && b <= '9') {
                if (nparams_ == 0) nparams_ = 1;
                int& p = params_[nparams_ - 1];
                // Capped so that endless digits can't overflow: 9999 is the largest value reached,
                // and a further digit makes it 1000, which matches no key.
                p = p > 999 ? 1000 : p * 10 + (b - '0');
                return keys;
            }
            if (b == ';') {
                if (nparams_ == 0) nparams_ = 1;
                if (nparams_ == kMaxParams) {
                    // The eighth semicolon would open a ninth parameter. The sequence is still
                    // read to its final byte, so its tail isn't typed as text; later digits land
                    // in the last entry, within the array.
                    overlong_ = true;
                } else {
                    params_[nparams_++] = 0;
                }
                return keys;
            }
            if (b >= 0x20 && b < 0x40) return keys;  // other parameter and middle bytes
            state_ = State::Ground;
            // A final byte ends the sequence; a control in the middle cancels it.
            keys.add(b >= 0x40 && b < 0x7F ? csi_final(b) : plain(b));
            return keys;
        case State::Ss3:
            // Exactly one byte follows ESC O; one that names no key is swallowed.
            state_ = State::Ground;
            keys.add(ss3_final(b));
            return keys;
    }
    return keys;
}

std::optional<KeyStroke> KeyDecoder::flush(uint64_t now_ns) {
    // take doesn't check the wait itself, so flush has to run before a late byte is handed over,
    // or a '[' would still continue the sequence. Half-read CSI and SS3 sequences have no time
    // limit.
    if (state_ == State::Esc && now_ns >= esc_at_ + kEscWaitNs) {
        state_ = State::Ground;
        return key_for_byte(27);
    }
    return std::nullopt;
}

}  // namespace host::ansi
