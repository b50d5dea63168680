// Real ANSI art and text files of the era, rendered as articles: the renderer
// keeps to its rules whatever they hold, and never writes off its page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/fixtures/reader_fixture.h"

namespace {
namespace fs = std::filesystem;
using testing_support::ReaderFixture;

class Corpus : public ReaderFixture {};

TEST_F(Corpus, EveryPieceRendersWithinThePage) {
    const fs::path root = QUAGMZ_CORPUS_DIR;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
    size_t files = 0;
    for (const char* sub : {"ansi", "text"}) {
        for (const fs::directory_entry& e : fs::directory_iterator(root / sub)) {
            SCOPED_TRACE(e.path().filename().string());
            std::ifstream f(e.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
            bytes.resize(std::min<size_t>(bytes.size(),
                                          reader::kArticleBufferBytes));  // as the viewer loads it
            r->PrepareRender();
            // The bytes between the page and the next heap block must stay as they were.
            uint8_t* slack = m.mem.span(r->RenderPage + reader::kRenderPageBytes, 6);
            std::fill_n(slack, 6, 0xA5);
            bool out_of_heap = false;
            try {
                std::copy(bytes.begin(), bytes.end(), r->ArticleBuffer.begin());
                r->BytesRead = static_cast<uint16_t>(bytes.size());
                if (r->BytesRead > 0) r->RenderArticle();
                EXPECT_GE(r->CursorY, 1);
                EXPECT_LE(r->CursorY, 25);
                EXPECT_GE(r->CursorX, 1);
                r->FlushPage();
            } catch (const pc::ProgramExit& e) {
                // A piece longer than the heap holds ends the program, as on the PC.
                EXPECT_EQ(e.code, 203);
                out_of_heap = true;
            }
            EXPECT_EQ(std::count(slack, slack + 6, 0xA5), 6);
            if (!out_of_heap) {
                EXPECT_GE(lines().size(), 25u);
            }
            discard();
            EXPECT_EQ(rt.heap_free_bytes(), pc::kHeapBytes);
            ++files;
        }
    }
    EXPECT_EQ(files, 119u);
}

}  // namespace
