// Index bytes in: the lookup must end, find only exact names of at most 12
// characters, and load only within the article buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "reader/reader.h"

namespace {
// The reader opens its files in the current folder; each input runs in a
// folder of its own and goes back after, since libFuzzer uses relative paths.
struct IssueDir {
    std::string path;
    IssueDir() {
        char name[] = "/tmp/index_fuzzXXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        path = name;
        std::FILE* f = std::fopen((path + "/MYSTERY.").c_str(), "wb");
        for (int i = 0; i < 20000; ++i) std::fputc('a' + i % 26, f);
        std::fclose(f);
    }
};
struct Enter {
    std::filesystem::path back = std::filesystem::current_path();
    explicit Enter(const std::string& dir) { std::filesystem::current_path(dir); }
    ~Enter() { std::filesystem::current_path(back); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IssueDir dir;
    Enter here(dir.path);
    std::FILE* f = std::fopen("QUAGMZ.IDX", "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // One machine for all inputs (building one per input costs more than the
    // run); the runtime and the reader start fresh each time.
    static pc::Pc m;
    pc::Runtime rt(m);
    auto r = std::make_unique<reader::Reader>(m, rt);
    // Ask for the first record's own name (if any) and a fixed one.
    std::string first;
    if (size >= 1)
        first.assign(reinterpret_cast<const char*>(data) + 1, std::min<size_t>(data[0], size - 1));
    for (const std::string& name : {first, std::string("EDITOR.TXT")}) {
        reader::IndexRecord rec;
        if (!r->FindArticle(reader::Text(name), rec)) continue;
        if (rec.NameLength > 12 || rec.Name() != name) std::abort();
        r->LoadArticle(rec);
        if (r->BytesRead > reader::kArticleBufferBytes || r->BytesRead > rec.Length()) std::abort();
    }
    return 0;
}
