// DOS on the emulated PC: memory given out over its control blocks, programs
// started and ended on one machine, the current drive and folder, and
// nonsense in the registers.
#include "pc/dos/dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "intro/driver.h"
#include "pc/pc.h"
#include "pc/program_exit.h"
#include "tests/fixtures/reader_fixture.h"

namespace {
using pc::DosError;
using testing_support::InTempDir;

constexpr uint16_t kFirst = pc::kFirstMcbSegment + 1;  // the first block's segment
constexpr uint16_t kAll = pc::kMemoryTopSegment - pc::kFirstMcbSegment - 1;
constexpr uint16_t kDos = pc::kDosOwner;

pc::Regs dos(pc::Pc& m, uint8_t ah, uint16_t bx = 0, uint16_t es = 0) {
    pc::Regs r = pc::regs_ah(ah);
    r.bx = bx;
    r.es = es;
    m.interrupt(0x21, r);
    return r;
}

struct Block {
    uint16_t owner, paragraphs;
    friend bool operator==(const Block&, const Block&) = default;
};
std::vector<Block> chain(const pc::Pc& m) {
    std::vector<Block> out;
    for (const pc::MemoryBlock& b : m.dos.memory_blocks()) out.push_back({b.owner, b.paragraphs});
    return out;
}

// One call: 48h appends its segment to the case's blocks; ES is blocks[block],
// or a segment where no block starts (kNoBlock).
constexpr int kNoBlock = -1;
struct Call {
    uint8_t ah;
    int block;
    uint16_t bx;
    DosError error = DosError::None;
    int bx_after = -1;  // BX on return, where it says something
};
struct AllocatorCase {
    const char* what;
    std::vector<Call> calls;
    std::vector<Block> chain_after;
};

TEST(DosMemory, AllocateFreeAndResize) {
    const AllocatorCase cases[] = {
        {"more than is left fails with the largest free block in BX",
         {{0x48, 0, 100}, {0x48, 0, 0xFFFF, DosError::NotEnoughMemory, kAll - 101}},
         {{kDos, 100}, {0, kAll - 101}}},
        {"all of it, then nothing left for even one paragraph",
         {{0x48, 0, kAll}, {0x48, 0, 1, DosError::NotEnoughMemory, 0}},
         {{kDos, kAll}}},
        {"first fit takes a freed hole again",
         {{0x48, 0, 10}, {0x48, 0, 10}, {0x49, 0, 0}, {0x48, 0, 4}},
         {{kDos, 4}, {0, 5}, {kDos, 10}, {0, kAll - 22}}},
        {"freeing merges with free neighbours on both sides",
         {{0x48, 0, 10}, {0x48, 0, 20}, {0x48, 0, 30}, {0x49, 0, 0}, {0x49, 2, 0}, {0x49, 1, 0}},
         {{0, kAll}}},
        {"a segment where no block starts, and a block freed twice, are refused",
         {{0x48, 0, 10},
          {0x49, kNoBlock, 0, DosError::InvalidBlock},
          {0x49, 0, 0},
          {0x49, 0, 0, DosError::InvalidBlock},
          {0x4A, 0, 5, DosError::InvalidBlock}},
         {{0, kAll}}},
        {"growing into a free neighbour, then past it",
         {{0x48, 0, 100},
          {0x48, 0, 50},
          {0x48, 0, 10},
          {0x49, 1, 0},
          {0x4A, 0, 140},
          {0x4A, 0, 200, DosError::NotEnoughMemory, 151}},
         {{kDos, 140}, {0, 10}, {kDos, 10}, {0, kAll - 163}}},
        {"growing against a taken block fails with its own size",
         {{0x48, 0, 100}, {0x48, 0, 50}, {0x4A, 0, 101, DosError::NotEnoughMemory, 100}},
         {{kDos, 100}, {kDos, 50}, {0, kAll - 152}}},
        {"shrinking gives the rest back, merged with the free block after",
         {{0x48, 0, 100}, {0x4A, 0, 40}},
         {{kDos, 40}, {0, kAll - 41}}},
        {"the last block grows to the top of memory and no further",
         {{0x48, 0, 100}, {0x4A, 0, kAll}, {0x4A, 0, 0xFFFF, DosError::NotEnoughMemory, kAll}},
         {{kDos, kAll}}},
    };
    for (const AllocatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        pc::Pc m;
        std::vector<uint16_t> blocks;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "call " << i);
            const Call& call = c.calls[i];
            const uint16_t es = call.ah == 0x48          ? 0
                                : call.block == kNoBlock ? kFirst + 3
                                                         : blocks.at(call.block);
            const pc::Regs r = dos(m, call.ah, call.bx, es);
            EXPECT_EQ(r.cf, call.error != DosError::None);
            if (r.cf) {
                EXPECT_EQ(r.ax, static_cast<uint16_t>(call.error));
            }
            if (call.bx_after >= 0) {
                EXPECT_EQ(r.bx, call.bx_after);
            }
            if (call.ah == 0x48 && !r.cf) blocks.push_back(r.ax);
        }
        EXPECT_EQ(chain(m), c.chain_after);
    }
}

TEST(DosMemory, ABrokenChainIsReportedNotFollowed) {
    pc::Pc m;
    const uint16_t a = dos(m, 0x48, 10).ax;
    const uint16_t b = dos(m, 0x48, 10).ax;
    m.mem.write8(pc::FarPtr(b - 1, 0), 'X');  // the program wrote over an MCB
    for (const uint8_t ah : {0x48, 0x49, 0x4A}) {
        const pc::Regs r = dos(m, ah, 1, a);
        EXPECT_TRUE(r.cf) << int(ah);
        EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::ArenaDestroyed)) << int(ah);
    }
    EXPECT_TRUE(m.dos.memory_blocks().empty());
}

// A program's blocks, the ones it took itself included, and its routines go
// when it ends; its parent runs again and 4Dh tells its exit code once.
TEST(DosPrograms, EndingAProgramFreesWhatItOwned) {
    pc::Pc m;
    const std::vector<Block> before = chain(m);
    const uint16_t shell = m.dos.start_program("COMMAND.COM", {});
    const pc::FarPtr kept = m.register_routine([] {});
    const std::vector<uint8_t> image = {1, 2, 3};
    const uint16_t child = m.dos.start_program("child.exe", image, 4);
    EXPECT_EQ(m.dos.current_psp(), child);
    EXPECT_EQ(m.mem.read8(pc::FarPtr(pc::Dos::program_segment(child), 2)), 3);
    EXPECT_EQ(m.mem.read16(pc::FarPtr(child, 0x16)), shell);  // the parent
    EXPECT_EQ(m.mem.read8(pc::FarPtr(child - 1, 8)), 'C');    // the MCB's name
    const uint16_t taken = dos(m, 0x48, 50).ax;
    EXPECT_EQ(m.dos.block_owner(taken).value_or(0), child);
    int calls = 0;
    const pc::FarPtr handler = m.register_routine([&calls] { ++calls; });
    m.set_vector(0x1C, handler);

    pc::Regs end = pc::regs_ah(0x4C, 42);
    EXPECT_THROW(m.interrupt(0x21, end), pc::ProgramExit);

    EXPECT_EQ(m.dos.current_psp(), shell);
    EXPECT_EQ(chain(m), (std::vector<Block>{{shell, 16}, {0, kAll - 17}}));
    EXPECT_EQ(dos(m, 0x4D).ax, 42);
    EXPECT_EQ(dos(m, 0x4D).ax, 0);
    // The vector left on the freed routine no longer reaches it, even once
    // its address is given out again; the shell's routine stays.
    EXPECT_NE(m.vector(0x1C), handler);
    EXPECT_EQ(m.register_routine([] {}), handler);
    m.run_until(m.clock.now_ns() + 200'000'000);
    EXPECT_EQ(calls, 0);

    m.dos.end_program(0);
    EXPECT_EQ(chain(m), before);
    EXPECT_EQ(m.dos.current_psp(), 0);
    EXPECT_EQ(m.register_routine([] {}), kept);
}

TEST(DosPrograms, RoutineAddressesRunOutWithAnErrorNotAWrap) {
    pc::Pc m;
    m.dos.start_program("MANY.EXE", {});
    std::vector<pc::FarPtr> seen;
    for (int i = 0; i < pc::Pc::kRoutineSlots; ++i) seen.push_back(m.register_routine([] {}));
    std::sort(seen.begin(), seen.end(),
              [](pc::FarPtr a, pc::FarPtr b) { return a.dword() < b.dword(); });
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_THROW(m.register_routine([] {}), std::length_error);
    m.dos.end_program(0);
    EXPECT_EQ(m.register_routine([] {}), seen.front());
}

TEST(DosPrograms, AProgramTooBigForMemoryIsNotStarted) {
    pc::Pc m;
    const std::vector<Block> before = chain(m);
    EXPECT_THROW(m.dos.start_program("BIG.EXE", {}, kAll), std::runtime_error);
    EXPECT_EQ(chain(m), before);
    EXPECT_EQ(m.dos.current_psp(), 0);
}

// --- Drives and folders ---------------------------------------------------------

pc::Regs dos_path_call(pc::Pc& m, uint8_t ah, const std::string& path) {
    constexpr pc::FarPtr kBuffer{0x9000, 0};
    m.mem.copy_in(kBuffer, path.c_str(), path.size() + 1);
    pc::Regs r = pc::regs_ah(ah);
    r.ds = kBuffer.seg;
    r.dx = kBuffer.off;
    m.interrupt(0x21, r);
    return r;
}
std::string current_folder_by_47h(pc::Pc& m, uint8_t drive = 0) {
    pc::Regs r = pc::regs_ah(0x47);
    r.set_dl(drive);
    r.ds = 0x9000;
    r.si = 0x100;
    m.interrupt(0x21, r);
    if (r.cf) return "error " + std::to_string(r.ax);
    std::string s;
    for (uint16_t i = 0; uint8_t c = m.mem.read8(pc::FarPtr(0x9000, 0x100 + i)); ++i)
        s.push_back(static_cast<char>(c));
    return s;
}

class DosFolders : public ::testing::Test {
  protected:
    DosFolders() {
        std::filesystem::create_directories(issue / "Art");
        std::ofstream(issue / "QUAGMZ.IDX") << "index";
        std::ofstream(issue / "Art" / "logo.ans") << "logo";
        EXPECT_TRUE(m.dos.map_folder("C:\\QUAGMZ", issue.string()));
        EXPECT_TRUE(m.dos.set_current_folder("C:\\QUAGMZ"));
    }
    InTempDir temp;  // the process's working folder, which holds nothing of the issue
    std::filesystem::path issue = temp.path() / "issue";
    pc::Pc m;
};

// An entry that is a link out of the mapped folder opens nothing, unless
// links out are allowed; a link that stays inside opens as its target.
TEST_F(DosFolders, ALinkOutOfTheMappedFolderOpensNothing) {
    std::ofstream(temp.path() / "secret.txt") << "the user's own";
    std::filesystem::create_symlink(temp.path() / "secret.txt", issue / "MYSTERY.");
    std::filesystem::create_symlink("QUAGMZ.IDX", issue / "COPY.IDX");
    EXPECT_EQ(m.dos.resolve("MYSTERY."), "");
    EXPECT_EQ(m.dos.resolve("COPY.IDX"), (issue / "COPY.IDX").string());
    m.dos.allow_links_out(true);
    EXPECT_EQ(m.dos.resolve("MYSTERY."), (issue / "MYSTERY.").string());
}

TEST_F(DosFolders, FilesResolveInTheCurrentFolderAsDosNamesThem) {
    EXPECT_EQ(m.dos.current_folder(), "C:\\QUAGMZ");
    EXPECT_EQ(m.dos.resolve("quagmz.idx"), (issue / "QUAGMZ.IDX").string());
    EXPECT_EQ(m.dos.resolve("LOGO.ANS"), "");
    EXPECT_EQ(dos_path_call(m, 0x3B, "art").cf, false);
    EXPECT_EQ(m.dos.resolve("LOGO.ANS"), (issue / "Art" / "logo.ans").string());
    // The reader's runtime opens its files there too.
    pc::Runtime rt(m);
    pc::RecordFile f;
    EXPECT_TRUE(rt.open(f, "LOGO.ANS", 1));
    EXPECT_FALSE(rt.open(f, "QUAGMZ.IDX", 1));
}

TEST_F(DosFolders, ChangingFolders) {
    struct Case {
        const char* path;
        bool found;
        const char* folder_after;  // as 47h gives it
    };
    const Case cases[] = {
        {"ART", true, "QUAGMZ\\ART"},
        {"..", true, ""},
        {"\\quagmz\\art\\", true, "QUAGMZ\\ART"},
        {"\\", true, ""},
        {"C:\\QUAGMZ\\.\\ART\\..", true, "QUAGMZ"},
        {"NOPE", false, "QUAGMZ"},
        {"..\\..", false, "QUAGMZ"},
        {"QUAGMZ.IDX", false, "QUAGMZ"},   // a file, not a folder
        {"A:\\", false, "QUAGMZ"},         // a drive with nothing mapped
        {"ART\\\\X", false, "QUAGMZ"},     // an empty name inside the path
        {"TOOLONGNAME", false, "QUAGMZ"},  // more than eight characters
        {"", false, "QUAGMZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(m.dos.set_current_folder("C:\\QUAGMZ"));
        const pc::Regs r = dos_path_call(m, 0x3B, c.path);
        EXPECT_EQ(r.cf, !c.found);
        if (!c.found) {
            EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::PathNotFound));
        }
        EXPECT_EQ(current_folder_by_47h(m), c.folder_after);
    }
}

TEST_F(DosFolders, DrivesAreThoseWithAFolderMapped) {
    pc::Regs r = pc::regs_ah(0x19);
    m.interrupt(0x21, r);
    EXPECT_EQ(r.al(), 2);
    r = pc::regs_ah(0x0E);
    r.set_dl(3);  // D:, nothing there yet
    m.interrupt(0x21, r);
    EXPECT_EQ(r.al(), 26);
    EXPECT_EQ(m.dos.current_folder(), "C:\\QUAGMZ");
    EXPECT_EQ(current_folder_by_47h(m, 4), "error 15");
    ASSERT_TRUE(m.dos.map_folder("D:\\", (issue / "Art").string()));
    m.interrupt(0x21, r);
    EXPECT_EQ(m.dos.current_folder(), "D:\\");
    EXPECT_EQ(m.dos.resolve("logo.ans"), (issue / "Art" / "logo.ans").string());
    EXPECT_EQ(current_folder_by_47h(m, 3), "QUAGMZ");  // C: keeps its own folder
}

TEST(DosFolder, WithNothingMappedFilesAreInTheWorkingFolder) {
    InTempDir temp;
    std::ofstream("MYSTERY") << "archive";
    pc::Pc m;
    EXPECT_EQ(m.dos.current_folder(), "C:\\");
    EXPECT_EQ(m.dos.resolve("mystery."), "MYSTERY");
    EXPECT_FALSE(m.dos.map_folder("QUAGMZ", "x"));  // not a full path
}

// Registers that make no sense get an error code, and nothing is written
// outside what the call names.
TEST(DosCalls, NonsenseInTheRegistersGetsAnErrorCode) {
    pc::Pc m;
    pc::Regs r = pc::regs_ah(0xFF);
    m.interrupt(0x21, r);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::InvalidFunction));

    // A path with no terminator: 3Bh reads a bounded run of bytes and gives up.
    m.mem.fill(pc::FarPtr(0x9000, 0), 'A', 0x1000);
    r = pc::regs_ah(0x3B);
    r.ds = 0x9000;
    m.interrupt(0x21, r);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::PathNotFound));

    // A drive number past Z:.
    r = pc::regs_ah(0x47);
    r.set_dl(200);
    m.interrupt(0x21, r);
    EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::InvalidDrive));

    // 47h's buffer at the very top of memory wraps within its segment.
    r = pc::regs_ah(0x47);
    r.ds = 0xFFFF;
    r.si = 0xFFFF;
    EXPECT_NO_THROW(m.interrupt(0x21, r));
    EXPECT_FALSE(r.cf);
}

// --- Two programs one after the other on one machine ------------------------------

// Types a key at the intro's fifth poll and notes where its timer hook was.
class IntroKeys : public pc::HostLink {
  public:
    pc::FarPtr hook;
    void key_wait(pc::Pc& m, pc::KeyWait why) override {
        if (why == pc::KeyWait::Read || ++polls_ > 10000)
            throw std::runtime_error("the intro did not take its key");
        hook = m.vector(0x1C);
        if (polls_ == 5) m.keyboard.push(' ', pc::scan::kSpace);
    }

  private:
    int polls_ = 0;
};

class ProgramsOnOneMachine : public testing_support::ReaderFixture {};

TEST_F(ProgramsOnOneMachine, TheReaderThenTheIntroGiveTheirMemoryBack) {
    const std::vector<Block> fresh = chain(pc::Pc());
    EXPECT_EQ(m.dos.block_owner(rt.heap_segment()).value_or(0), psp);
    // The page and 363 lines fit in the reader's heap; the 364th ends it with 203.

    render(testing_support::empty_lines(363));
    EXPECT_EQ(lines().size(), 363u);
    discard();
    try {
        render(testing_support::empty_lines(364));
        ADD_FAILURE() << "the heap should have run out";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, 203);
    }
    EXPECT_EQ(chain(m), fresh);
    EXPECT_EQ(dos(m, 0x4D).ax, 203);

    IntroKeys keys;
    m.set_host(&keys);
    const pc::FarPtr before = m.vector(0x1C);
    try {
        intro::run_intro(m, intro::kBuiltResources);
        ADD_FAILURE() << "the intro returned instead of ending";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(chain(m), fresh);
    EXPECT_EQ(m.vector(0x1C), before);
    EXPECT_EQ(m.dos.current_psp(), 0);
    // The intro's timer hook was freed with it: its address is free again.
    EXPECT_NE(keys.hook, before);
    EXPECT_EQ(m.register_routine([] {}), keys.hook);
}

}  // namespace

namespace {

// Reads a handle's bytes through 3Fh, in reads of `chunk`.
std::string read_through_dos(pc::Pc& m, uint16_t handle, uint16_t chunk) {
    std::string out;
    for (;;) {
        pc::Regs r = pc::regs_ah(0x3F);
        r.bx = handle;
        r.cx = chunk;
        r.ds = 0x9000;
        r.dx = 0x200;
        m.interrupt(0x21, r);
        if (r.cf || r.ax == 0) return out;
        for (uint16_t i = 0; i < r.ax; ++i)
            out.push_back(static_cast<char>(m.mem.read8(pc::FarPtr(0x9000, 0x200 + i))));
    }
}

}  // namespace

TEST_F(DosFolders, FilesAreReadThroughHandlesAndClosedWithTheirProgram) {
    const uint16_t psp = m.dos.start_program("TEST.EXE", {});
    const pc::Regs opened = dos_path_call(m, 0x3D, "quagmz.idx");
    ASSERT_FALSE(opened.cf);
    EXPECT_EQ(read_through_dos(m, opened.ax, 3), "index");
    // A handle its program left open is closed when it ends.
    m.dos.end_program(0);
    pc::Regs r = pc::regs_ah(0x3F);
    r.bx = opened.ax;
    r.cx = 1;
    r.ds = 0x9000;
    m.interrupt(0x21, r);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::InvalidHandle));
    (void)psp;

    struct Case {
        const char* what;
        uint8_t ah, al;
        std::string name;
        uint16_t bx;
        DosError error;
    } cases[] = {
        {"no such file", 0x3D, 0, "NOSUCH.TXT", 0, DosError::FileNotFound},
        {"a path is not a name here", 0x3D, 0, "ART\\LOGO.ANS", 0, DosError::FileNotFound},
        {"writing is not offered", 0x3D, 1, "QUAGMZ.IDX", 0, DosError::InvalidAccess},
        {"reading a handle never opened", 0x3F, 0, "", 9, DosError::InvalidHandle},
        {"closing standard input", 0x3E, 0, "", 0, DosError::InvalidHandle},
        {"writing to a file handle", 0x40, 0, "", 5, DosError::InvalidHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.mem.copy_in(pc::FarPtr(0x9000, 0), c.name.c_str(), c.name.size() + 1);
        pc::Regs call = pc::regs_ah(c.ah, c.al);
        call.ds = 0x9000;
        call.dx = 0;
        call.bx = c.bx;
        call.cx = 4;
        m.interrupt(0x21, call);
        EXPECT_TRUE(call.cf);
        EXPECT_EQ(call.ax, static_cast<uint16_t>(c.error));
    }
}

TEST_F(DosFolders, TooManyOpenFilesIsAnError) {
    std::vector<uint16_t> handles;
    for (int i = 0; i < 15; ++i) {
        const pc::Regs r = dos_path_call(m, 0x3D, "QUAGMZ.IDX");
        ASSERT_FALSE(r.cf) << i;
        handles.push_back(r.ax);
    }
    const pc::Regs more = dos_path_call(m, 0x3D, "QUAGMZ.IDX");
    EXPECT_TRUE(more.cf);
    EXPECT_EQ(more.ax, static_cast<uint16_t>(DosError::TooManyOpenFiles));
    pc::Regs close = pc::regs_ah(0x3E);
    close.bx = handles[3];
    m.interrupt(0x21, close);
    EXPECT_FALSE(close.cf);
    EXPECT_EQ(dos_path_call(m, 0x3D, "QUAGMZ.IDX").ax, handles[3]) << "the freed handle again";
}

// EXEC through 4Bh: the child gets its command tail and its memory, its code
// comes back through 4Dh (with how it ended), and all of its memory is free
// again; a name the table does not have is "file not found".
TEST(DosPrograms, ExecRunsAProgramOfTheTableAndGivesItsCodeBack) {
    pc::Pc m;
    std::string tail_seen;
    uint16_t child_psp = 0;
    m.dos.add_program({"CHILD.EXE", 1000, [&](pc::Pc& pc) {
                           child_psp = pc.dos.start_program("CHILD.EXE", {}, 0x100);
                           const uint8_t n = pc.mem.read8(pc::FarPtr(child_psp, 0x80));
                           for (uint16_t i = 0; i < n; ++i)
                               tail_seen.push_back(static_cast<char>(
                                   pc.mem.read8(pc::FarPtr(child_psp, 0x81 + i))));
                           pc::Regs psp = pc::regs_ah(0x62);
                           pc.interrupt(0x21, psp);
                           EXPECT_EQ(psp.bx, child_psp);
                           pc::Regs end = pc::regs_ah(0x4C, 7);
                           pc.interrupt(0x21, end);
                       }});
    const uint16_t parent = m.dos.start_program("COMMAND.COM", {}, 0x40);
    const auto before = chain(m);
    const std::string name = "child", tail = " one two";
    m.mem.copy_in(pc::FarPtr(0x9000, 0), name.c_str(), name.size() + 1);
    m.mem.write8(pc::FarPtr(0x9000, 0x100), static_cast<uint8_t>(tail.size()));
    m.mem.copy_in(pc::FarPtr(0x9000, 0x101), tail.data(), tail.size());
    m.mem.write32(pc::FarPtr(0x9000, 0x82), pc::FarPtr(0x9000, 0x100).dword());
    pc::Regs exec = pc::regs_ah(0x4B, 0x00);
    exec.ds = 0x9000;
    exec.dx = 0;
    exec.es = 0x9000;
    exec.bx = 0x80;
    const uint64_t started = m.clock.now_ns();
    m.interrupt(0x21, exec);
    EXPECT_FALSE(exec.cf);
    EXPECT_EQ(tail_seen, tail);
    EXPECT_GE(m.clock.now_ns() - started, pc::Dos::load_ns(1000)) << "loading reads the file";
    EXPECT_EQ(m.dos.current_psp(), parent);
    EXPECT_EQ(chain(m), before) << "the child's memory is free again";
    EXPECT_EQ(dos(m, 0x4D).ax, 7);
    EXPECT_EQ(dos(m, 0x4D).ax, 0) << "read once";

    m.mem.copy_in(pc::FarPtr(0x9000, 0), "NOSUCH", 7);
    exec = pc::regs_ah(0x4B, 0x00);
    exec.ds = 0x9000;
    exec.es = 0x9000;
    exec.bx = 0x80;
    m.interrupt(0x21, exec);
    EXPECT_TRUE(exec.cf);
    EXPECT_EQ(exec.ax, static_cast<uint16_t>(DosError::FileNotFound));
}

TEST(DosPrograms, AProgramEndedByCtrlBreakSaysSoTo4Dh) {
    pc::Pc m;
    m.dos.add_program({"READER.EXE", 10, [](pc::Pc& pc) {
                           pc.dos.start_program("READER.EXE", {});
                           pc.dos.ending_by_break();
                           pc::Regs end = pc::regs_ah(0x4C, 255);
                           pc.interrupt(0x21, end);
                       }});
    ASSERT_EQ(m.dos.exec("READER", ""), DosError::None);
    EXPECT_EQ(dos(m, 0x4D).ax, 0x01FF);
}
