#include "pc/scan_codes.h"

namespace pc {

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
