// The index lookup and the article load, against files in a temporary folder.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/fixtures/reader_fixture.h"

namespace {
using testing_support::InTempDir;
using testing_support::ReaderFixture;

std::string record(const std::string& name, uint32_t offset, uint16_t length, uint8_t name_length) {
    auto rec = reader::IndexRecord::make(name, offset, length);
    rec.NameLength = name_length;
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}
std::string record(const std::string& name, uint32_t offset, uint16_t length) {
    return record(name, offset, length, static_cast<uint8_t>(name.size()));
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

class Archive : public ReaderFixture {
  protected:
    InTempDir dir;
    // The article the viewer would show for name: empty when none was found.
    std::string load(const std::string& name) {
        reader::IndexRecord rec;
        if (!r->FindArticle(reader::Text(name), rec)) return "<not found>";
        r->LoadArticle(rec);
        return std::string(reinterpret_cast<const char*>(r->ArticleBuffer.data()), r->BytesRead);
    }
};

TEST_F(Archive, Lookup) {
    write_file("MYSTERY.", "firstsecondthird0123456789");
    const std::string long_name = "ABCDEFGHIJ.TXT";  // 14 characters
    write_file("QUAGMZ.IDX", record("ONE.TXT", 0, 5) + record("TWO.ANS", 5, 6) +
                                 record("ONE.TXT", 11, 5) + record("EMPTY.TXT", 0, 0) +
                                 record("PAST.TXT", 16, 500) + record("BEYOND.TXT", 9999, 4) +
                                 record(long_name, 0, 5, 14) + record("LAST.TXT", 11, 5));
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"ONE.TXT", "first"},  // the first of two records of a name wins
        {"TWO.ANS", "second"},
        {"one.txt", "<not found>"},  // names compare exactly
        {"ONE.TXT ", "<not found>"},
        {"LAST.TXT", "third"},  // the last record is found like any other
        {"EMPTY.TXT", ""},
        {"PAST.TXT", "0123456789"},         // a range past the end gives what is there
        {"BEYOND.TXT", ""},                 // an offset past the end gives nothing
        {"ABCDEFGHIJ.TXT", "<not found>"},  // a name above 12 characters is never found
        {"ABCDEFGHIJ.T", "<not found>"},
        {"", "<not found>"},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.name), c.expected) << c.name;
}

TEST_F(Archive, BrokenFiles) {
    struct Case {
        const char* what;
        std::optional<std::string> index;
        std::optional<std::string> archive;
        std::string expected;
    };
    const Case cases[] = {
        {"empty index", std::string(), std::string("abc"), "<not found>"},
        {"no index", std::nullopt, std::string("abc"), "<not found>"},
        {"no archive", record("A.TXT", 0, 3), std::nullopt, ""},
        {"part-record at the end", record("B.TXT", 0, 1) + record("A.TXT", 0, 3).substr(0, 20),
         std::string("abc"), "<not found>"},
        {"part-record after the match", record("A.TXT", 1, 2) + "xyz", std::string("abc"), "bc"},
        {"index is a folder", std::nullopt, std::string("abc"), "<not found>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("QUAGMZ.IDX");
        std::filesystem::remove_all("MYSTERY.");
        if (c.index) write_file("QUAGMZ.IDX", *c.index);
        if (std::string(c.what) == "index is a folder")
            std::filesystem::create_directory("QUAGMZ.IDX");
        if (c.archive) write_file("MYSTERY.", *c.archive);
        EXPECT_EQ(load("A.TXT"), c.expected);
    }
}

TEST_F(Archive, LongArticleIsCutAtTheBuffer) {
    write_file("MYSTERY.", std::string(30000, 'q'));
    write_file("QUAGMZ.IDX", record("BIG.TXT", 0, 30000));
    EXPECT_EQ(load("BIG.TXT").size(), reader::kArticleBufferBytes);
}

TEST_F(Archive, DosNamesMatchWithoutCaseAndTrailingDot) {
    // A file system that keeps the archive as "mystery" still serves "MYSTERY.".
    write_file("mystery", "hello");
    write_file("quagmz.idx", record("H.TXT", 0, 5));
    EXPECT_EQ(load("H.TXT"), "hello");
    EXPECT_EQ(pc::resolve_dos_name("../QUAGMZ.IDX"), "");
    EXPECT_EQ(pc::resolve_dos_name("C:QUAGMZ.IDX"), "");
}

}  // namespace
