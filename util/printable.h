// Names and bytes that come from files, made safe to show in a message or a
// listing: nothing in them can cut a line short or drive a terminal.
#pragma once
#include <string>
#include <string_view>

namespace util {

// text with every control byte (C0, DEL), every UTF-8 encoded C1 control and
// every byte that is not part of well-formed UTF-8 written as \xHH; the rest,
// printable ASCII and well-formed UTF-8, as it is.
std::string printable(std::string_view text);

}  // namespace util
