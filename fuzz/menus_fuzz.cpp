// menus.txt bytes in: the reader of the editor's menus must end with the
// menus or one line naming the file and line, and what it reads must write
// back to a file it reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/build/issue/menus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    issue_tools::Menus menus;
    std::string error;
    if (!issue_tools::parse_menus(text, "menus.txt", menus, error)) {
        if (error.rfind("menus.txt:", 0) != 0 || error.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    issue_tools::main_rows(menus);
    for (const auto& s : menus.sections) issue_tools::section_rows(s);
    const std::string written = issue_tools::write_menus(menus);
    issue_tools::Menus again;
    if (!issue_tools::parse_menus(written, "menus.txt", again, error)) std::abort();
    if (issue_tools::write_menus(again) != written) std::abort();
    return 0;
}
