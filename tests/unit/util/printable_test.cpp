#include "util/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, ControlBytesAndBrokenUtf8AreEscapedTheRestKept) {
    using namespace std::string_literals;
    const struct {
        std::string in, out;
    } cases[] = {
        {"LOGO.ANS", "LOGO.ANS"},
        {"\x1b[2J"s, "\\x1b[2J"},
        {"A\0B"s, "A\\x00B"},
        {"line\r\nnext", "line\\x0d\\x0anext"},
        {"\x7f", "\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},    // UTF-8 stays
        {"\xe2\x96\x88", "\xe2\x96\x88"},  // a block, three bytes
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},  // U+009B, the C1 CSI
        {"\x9b"
         "31m",
         "\\x9b31m"},                         // a bare CSI byte
        {"\xb0\xb1\xb2", "\\xb0\\xb1\\xb2"},  // CP437 shading: not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong slash
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xe2\x96", "\\xe2\\x96"},           // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(util::printable(c.in), c.out) << c.out;
}

}  // namespace
