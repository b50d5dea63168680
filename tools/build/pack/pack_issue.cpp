// pack_issue ARTICLES_DIR OUT_DIR: writes the issue's index and archive.
#include <cstdio>

#include "tools/build/pack/packer.h"
#include "util/printable.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_issue ARTICLES_DIR OUT_DIR\n");
        return 2;
    }
    std::string error;
    auto issue = tools::pack_folder(argv[1], error);
    if (!issue || !tools::write_issue(*issue, argv[2], error)) {
        std::fprintf(stderr, "pack_issue: %s\n", util::printable(error).c_str());
        return 1;
    }
    return 0;
}
