// DOS, INT 21h: the services the programs here use, the memory it gives out,
// the programs it runs and the drive and folder that file names resolve in.
// A service over the machine, in the PC (pc/pc.h); reading a key goes through
// the BIOS (INT 16h), as DOS does.
//
//   02h  write DL to standard output (the screen, and the host as written)
//   08h  AL = a character from standard input (the keyboard), no echo; an
//        extended key comes as 0, then its scan code
//   09h  write the string at DS:DX, ended by '$', to standard output
//   0Ch  empty the keyboard buffer, then function AL (only 08h)
//   0Eh  select drive DL (0 = A:); AL = number of drive letters
//   19h  AL = current drive (0 = A:)
//   25h  set vector AL to DS:DX          35h  ES:BX = vector AL
//   3Bh  change the folder to DS:DX (ASCIIZ)
//   3Dh  open the file named at DS:DX (ASCIIZ, in the current folder) for
//        reading (AL = 0): AX = handle      3Eh  close handle BX
//   3Fh  read CX bytes from handle BX to DS:DX: AX = bytes read
//   40h  write CX bytes at DS:DX to handle BX (1 or 2: standard output)
//   47h  DS:SI = current folder of drive DL (0 = current, 1 = A:), ASCIIZ,
//        without drive and leading backslash, at most 64 bytes
//   48h  allocate BX paragraphs: AX = segment; on failure BX = largest free
//   49h  free the block at ES
//   4Ah  resize the block at ES to BX; on failure BX = most it can have
//   4Bh  AL = 00h: load and run the program named at DS:DX, ES:BX its
//        parameter block (at 2 the command tail's address); returns when it ends
//   4Ch  end the program with exit code AL
//   4Dh  AL = exit code of the program that ended last, AH = how it ended
//        (0 normally, 1 by Ctrl-Break); read once
//   62h  BX = PSP of the running program
// Failures set CF and AX to the DOS error code (1 function, 2 file, 3 path,
// 4 too many open files, 6 bad handle, 7 memory control blocks destroyed,
// 8 not enough memory, 9 bad block, 12 access code, 15 drive).
//
// Programs: EXEC runs the programs of a table the host gives (the programs
// on the disk), each a function that loads itself through
// start_program and ends through 4Ch. Loading reads the program's file from
// the disk first, which takes emulated time.
//
// Memory control blocks: one paragraph before each block, 'M' (or 'Z' for
// the last) at 0, the owner's PSP at 1 (0: free), the size in paragraphs at
// 3, the owner's name at 8; the chain runs from kFirstMcbSegment to A000h.
//
// Not implemented: writing files, handles other than read-only ones and
// standard output, reading standard input through a handle, environments,
// EXEC's overlays and "load without running", FCBs, the allocation strategy
// (always first fit), upper memory, the critical error handler.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/regs.h"

namespace pc {

class Pc;

// DOS itself lies below (its data); the routines of programs are elsewhere.
inline constexpr uint16_t kFirstMcbSegment = 0x0800;
inline constexpr uint16_t kMemoryTopSegment = 0xA000;
inline constexpr uint16_t kPspParagraphs = 16;
// The owner of blocks taken while no program runs (DOS's own, as DOS marks them).
inline constexpr uint16_t kDosOwner = 0x0008;

enum class DosError : uint16_t {
    None = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    InvalidHandle = 6,
    ArenaDestroyed = 7,
    NotEnoughMemory = 8,
    InvalidBlock = 9,
    InvalidAccess = 12,
    InvalidDrive = 15,
};

// One memory control block as it stands in memory.
struct MemoryBlock {
    uint16_t segment = 0;  // of the block's first paragraph (its MCB is one before)
    char signature = 0;    // 'M', or 'Z' for the last
    uint16_t owner = 0;    // PSP of the owner, 0 when free
    uint16_t paragraphs = 0;
    friend bool operator==(const MemoryBlock&, const MemoryBlock&) = default;
};

struct Allocation {
    DosError error = DosError::None;
    uint16_t segment = 0;  // the block's, on success
    uint16_t largest = 0;  // on NotEnoughMemory: the most that could be had
};

// A program on the disk, as EXEC finds it.
struct ProgramFile {
    std::string name;         // "INTRO.EXE"
    uint32_t file_bytes = 0;  // its size on the disk, which loading it reads
    // The program: loads itself (start_program) and ends through 4Ch.
    std::function<void(Pc&)> main;
};

class Dos {
  public:
    explicit Dos(Pc& pc);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // INT 21h with the registers the program loaded.
    void int21(Regs& r);

    // --- Memory: what 48h, 49h and 4Ah do, for the loader and the runtime ---
    // These cost no emulated time; a new block belongs to the running program.
    Allocation allocate(uint16_t paragraphs);
    DosError free(uint16_t segment);
    Allocation resize(uint16_t segment, uint16_t paragraphs);
    // The chain from the first block to the last; empty when it is broken.
    std::vector<MemoryBlock> memory_blocks() const;
    // The owner of the block at segment, if a block starts there.
    std::optional<uint16_t> block_owner(uint16_t segment) const;

    // --- Programs: what EXEC and 4Ch do around a program's run --------------
    // Loads a program as EXEC would, at no emulated cost: one block for its
    // PSP, its image (copied to the program's segment, PSP + 10h) and
    // extra_paragraphs more, owned by the new PSP, which becomes the running
    // program. Throws when memory is short.
    uint16_t start_program(std::string_view name, std::span<const uint8_t> image,
                           uint16_t extra_paragraphs = 0);
    // Ends the running program: its blocks and routines are freed, the code
    // is kept for 4Dh, and its parent runs again. With no program running it
    // only keeps the code.
    void end_program(uint8_t code);
    uint16_t current_psp() const { return programs_.empty() ? 0 : programs_.back(); }
    // The running program is ending because of Ctrl-Break (its runtime's
    // break handling): 4Dh then says so.
    void ending_by_break() { ending_by_break_ = true; }

    // --- EXEC -------------------------------------------------------------
    void add_program(ProgramFile program);
    // Runs the named program ("INTRO", "intro.exe"; a path's folders are not
    // looked at) with its command tail (at most 126 characters), as 4Bh does:
    // loading reads its file, it runs until it ends, and its code waits for
    // 4Dh. FileNotFound when the table has no such program.
    DosError exec(std::string_view name, std::string_view tail);
    // The time loading a program of file_bytes takes.
    static uint64_t load_ns(uint32_t file_bytes);
    static uint16_t program_segment(uint16_t psp) {
        return static_cast<uint16_t>(psp + kPspParagraphs);
    }

    // --- Drives and folders ----------------------------------------------
    // Maps a DOS folder ("C:\QUAGMZ") to a host folder (empty: the process's
    // working folder); folders below it map to the host folders below it.
    // False for a name DOS would not take. C:\ maps to the working folder
    // until mapped otherwise.
    bool map_folder(std::string_view dos_folder, std::string host_folder);
    // Makes a folder (and its drive) current; false when it does not resolve.
    bool set_current_folder(std::string_view dos_path);
    std::string current_folder() const;  // "C:\QUAGMZ"
    // The host folder files of the current folder are in ("": the working
    // folder); none when it no longer resolves.
    std::optional<std::string> current_host_folder() const;
    // The host file a DOS name opens in the current folder (see resolve_dos_name);
    // none for an entry whose real path leaves its mapped folder, unless
    // links out are allowed.
    std::string resolve(std::string_view dos_name) const;
    void allow_links_out(bool allowed) { links_out_allowed_ = allowed; }

  private:
    struct Mapping {
        uint8_t drive = 0;
        std::string folder;  // "\", "\QUAGMZ": upper case, from the drive's root
        std::string host;
    };
    struct Path {
        uint8_t drive = 0;
        std::string folder;
    };

    void write_standard_output(uint8_t byte);
    Allocation allocate_for(uint16_t paragraphs, uint16_t owner);
    void merge_free_blocks();
    void write_mcb(uint16_t mcb, char signature, uint16_t owner, uint16_t paragraphs);
    void set_mcb_name(uint16_t mcb, std::string_view name);
    std::optional<Path> full_path(std::string_view path) const;
    std::optional<std::string> host_folder_of(const Path& p) const;
    bool drive_exists(uint8_t drive) const;

    struct OpenFile {
        std::FILE* file = nullptr;
        uint16_t owner = 0;  // the PSP that opened it
    };
    void console_call(Regs& r);
    void folder_call(Regs& r);
    void vector_call(Regs& r);
    void file_call(Regs& r);
    void memory_call(Regs& r);
    void program_call(Regs& r);
    void read_key(Regs& r);
    void open_file(Regs& r);
    void read_file(Regs& r);
    void write_handle(Regs& r);
    void run_exec(Regs& r);
    OpenFile* handle(uint16_t h);
    void close_files_of(uint16_t psp);

    Pc& m_;
    std::vector<ProgramFile> program_files_;
    std::string pending_tail_;  // the command tail of the program being loaded
    bool ending_by_break_ = false;
    uint8_t pending_scan_ = 0;  // 08h: the second half of an extended key
    bool scan_pending_ = false;
    std::vector<OpenFile> files_;  // handle 5 first

    std::vector<uint16_t> programs_;  // PSPs of the running programs, innermost last
    uint16_t last_exit_code_ = 0;
    const Mapping* mapping_of(const Path& p) const;
    bool links_out_allowed_ = false;
    uint8_t current_drive_ = 2;                 // C:
    std::array<std::string, 26> drive_folder_;  // current folder per drive
    std::vector<Mapping> mappings_;
};

// The host file a DOS name opens in host_folder (empty: the process's working
// folder): the name itself if it exists, else the folder's entry that DOS
// would take for it (names match without regard to case, and "NAME." is
// "NAME"). Empty when the name is not a plain DOS file name (no drive, no
// path) or nothing matches.
std::string resolve_dos_name(std::string_view dos_name, const std::string& host_folder = {});

}  // namespace pc
