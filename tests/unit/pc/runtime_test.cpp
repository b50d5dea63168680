// The reader's runtime: keys, heap and its overflow.
#include <gtest/gtest.h>

#include "tests/fixtures/reader_fixture.h"

namespace {
using testing_support::ReaderFixture;

class RuntimeKeys : public ReaderFixture {};

TEST_F(RuntimeKeys, ExtendedKeysArriveAsZeroThenScanCode) {
    host.keys = testing_support::keys_of({"x", "pgdn", "f12", "enter"});
    EXPECT_EQ(rt.read_key(), 'x');
    EXPECT_EQ(rt.read_key(), 0);
    EXPECT_TRUE(rt.key_pressed());  // the scan code is still to come
    EXPECT_EQ(rt.read_key(), 81);
    EXPECT_EQ(rt.read_key(), 0);
    EXPECT_EQ(rt.read_key(), 0x86);
    EXPECT_EQ(rt.read_key(), 13);
    EXPECT_THROW(rt.read_key(), host::RunEnded);
}

class Heap : public ReaderFixture {};

TEST_F(Heap, BlocksAreRoundedToEightBytesAndReused) {
    const pc::FarPtr a = rt.get_mem(1);
    const pc::FarPtr b = rt.get_mem(4002);
    const pc::FarPtr c = rt.get_mem(168);
    EXPECT_EQ(b.linear() - a.linear(), 8u);
    EXPECT_EQ(c.linear() - b.linear(), 4008u);
    EXPECT_EQ(rt.heap_free_bytes(), pc::kHeapBytes - 8 - 4008 - 168);
    rt.free_mem(b, 4002);
    EXPECT_EQ(rt.get_mem(4000), b);  // first fit takes the hole again
    rt.free_mem(a, 1);
    rt.free_mem(b, 4000);
    rt.free_mem(c, 168);
    EXPECT_EQ(rt.heap_free_bytes(), pc::kHeapBytes);
    EXPECT_EQ(rt.get_mem(65008), a);  // the holes merged into one block again
}

TEST_F(Heap, RunningOutEndsWith203AndALine) {
    rt.start();
    rt.get_mem(65000);
    try {
        rt.get_mem(16);
        FAIL() << "the heap should have run out";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, 203);
    }
    EXPECT_EQ(screen_text(1, 1, 26), "Runtime error 203: heap ov");
    EXPECT_EQ(m.video.cursor().row, 1);
    EXPECT_TRUE(m.video.cursor().visible());
}

TEST_F(Heap, AnArticleOfMoreLinesThanTheHeapHoldsEndsWith203) {
    // The page (4008 bytes) and 363 lines of 168 bytes fit in 65008; 364 do not.

    render(testing_support::empty_lines(363));
    EXPECT_EQ(lines().size(), 363u);
    discard();
    EXPECT_THROW(render(testing_support::empty_lines(364)), pc::ProgramExit);
}

}  // namespace
