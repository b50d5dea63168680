// pack_issue [--follow-links] ARTICLES_DIR OUT_DIR: writes the issue's index
// and archive; an article that is a link out of the folder is refused unless
// --follow-links allows it.
#include <cstdio>
#include <cstring>

#include "tools/build/pack/packer.h"
#include "util/input_file.h"
#include "util/printable.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--follow-links") == 0) {
        util::allow_links_out(true);
        --argc, ++argv;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_issue [--follow-links] ARTICLES_DIR OUT_DIR\n");
        return 2;
    }
    util::confine_reads_to(argv[1]);
    std::string error;
    auto issue = tools::pack_folder(argv[1], error);
    if (!issue || !tools::write_issue(*issue, argv[2], error)) {
        std::fprintf(stderr, "pack_issue: %s\n", util::printable(error).c_str());
        return 1;
    }
    return 0;
}
