#include "tools/magtool/commands.h"

#include <sstream>
#include <vector>

namespace magtool {

std::string usage_text() {
    constexpr size_t kHelpColumn = 34, kWidth = 96;
    std::string out =
        "usage: magtool COMMAND ...\n"
        "       magtool --help | --version\n";
    for (const CommandHelp& c : kCommands) {
        const std::string head = "  " + std::string(c.name) + " " + std::string(c.synopsis);
        // The help wrapped in its column; a long head stands on a line of its own.
        std::vector<std::string> lines(1);
        std::istringstream words{std::string(c.help)};
        for (std::string w; words >> w;) {
            if (!lines.back().empty() && lines.back().size() + 1 + w.size() > kWidth - kHelpColumn)
                lines.emplace_back();
            lines.back() += (lines.back().empty() ? "" : " ") + w;
        }
        out += head.size() + 1 > kHelpColumn ? head + "\n" + std::string(kHelpColumn, ' ')
                                             : head + std::string(kHelpColumn - head.size(), ' ');
        for (size_t i = 0; i < lines.size(); ++i)
            out += (i > 0 ? std::string(kHelpColumn, ' ') : "") + lines[i] + "\n";
    }
    return out + kFollowLinksHelp;
}

}  // namespace magtool
