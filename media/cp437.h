// Code page 437 as Unicode: every code as the glyph the PC's ROM font draws for
// it, 0-31 and 127 included (never as control characters).
#pragma once
#include <cstdint>
#include <string>

namespace media {

char32_t cp437_to_unicode(uint8_t code);
void append_utf8(std::string& out, char32_t cp);
// The glyph of one code as UTF-8.
const std::string& cp437_utf8(uint8_t code);

}  // namespace media
