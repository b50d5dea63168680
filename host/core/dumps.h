// The headless dumps of the final screen: text, attributes, cursor.
#pragma once
#include <string>

#include "pc/pc.h"

namespace host {

std::string text_dump(const pc::Pc& m);    // 25 lines of 80 characters, UTF-8
std::string attr_dump(const pc::Pc& m);    // 25 lines of 80 two-digit hex bytes
std::string cursor_dump(const pc::Pc& m);  // "column row visible|hidden", 1-based
std::string bin_dump(const pc::Pc& m);     // the page's 4000 bytes: character, attribute
// The keys left in the BIOS keyboard buffer, oldest first, one a line as
// "SS CC" (scan code, character code, hex): what the command line would read next.
std::string keys_dump(const pc::Pc& m);

// Writes content to path ("-" is standard output). On failure sets error.
bool write_dump(const std::string& path, const std::string& content, std::string& error);

}  // namespace host
