// The reader's console and file runtime: what its language's run-time library
// did on DOS, on top of the BIOS services of the machine.
//
// Console: read a key (an extended key comes as 0, then its scan code), test
// for a waiting key, clear the screen in the runtime's own attribute, move the
// hardware cursor, write text at the hardware cursor. Ctrl-Break ends the
// program with code 255 after "^C" and a line break.
// Files: record files opened by their DOS name in DOS's current folder.
// Heap: at most 65008 bytes in a block of DOS memory the running program
// owns, blocks rounded up to 8 bytes; running out ends the program with code
// 203.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/far_ptr.h"
#include "pc/pc.h"

namespace pc {

inline constexpr uint32_t kHeapBytes = 65008;
inline constexpr uint16_t kHeapParagraphs = kHeapBytes / 16;
static_assert(kHeapBytes % 16 == 0);
inline constexpr uint32_t kHeapGranule = 8;

class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() { close(); }

    bool is_open() const { return file_ != nullptr; }
    void close();

  private:
    friend class Runtime;
    std::FILE* file_ = nullptr;
    uint16_t record_size_ = 1;
};

class Runtime {
  public:
    // Takes the heap from DOS for the running program, at no emulated cost
    // (the start-up code's work is the loader's); throws when DOS has no room.
    explicit Runtime(Pc& m);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Gives the heap back unless DOS freed it with its program already.
    ~Runtime();

    // Start-up: text mode if the display is not in one, the attribute under the
    // cursor (blink cleared) as the runtime's own, Ctrl-Break armed.
    void start();

    uint8_t read_key();
    bool key_pressed();
    void clear_screen();
    // 1-based column and row.
    void goto_xy(uint8_t column, uint8_t row);
    void write(std::string_view text);
    uint8_t text_attr() const { return text_attr_; }

    // Record files. open() is false when the file cannot be opened for reading.
    bool open(RecordFile& f, std::string_view dos_name, uint16_t record_size);
    bool eof(RecordFile& f);
    // Reads one whole record; false when fewer bytes than a record were left.
    bool read_record(RecordFile& f, void* record);
    void seek(RecordFile& f, uint32_t record_number);
    // Reads up to count records; the result is how many whole records arrived.
    uint16_t block_read(RecordFile& f, void* dst, uint16_t count);

    // Heap. A block that cannot be had ends the program with code 203.
    FarPtr get_mem(uint16_t size);
    void free_mem(FarPtr p, uint16_t size);
    uint32_t heap_free_bytes() const;
    uint16_t heap_segment() const { return heap_segment_; }

    // Ends the program with an exit code (DOS function 4Ch); never returns.
    [[noreturn]] void halt(uint8_t code);

  private:
    void check_break();
    [[noreturn]] void abort_with(std::string_view line, uint8_t code);

    struct FreeBlock {
        uint32_t offset;
        uint32_t size;
    };

    Pc& m_;
    uint16_t heap_segment_ = 0;
    uint16_t heap_owner_ = 0;
    uint8_t text_attr_ = 7;
    uint16_t start_cursor_shape_ = 0x0607;
    uint8_t pending_scan_ = 0;
    bool scan_pending_ = false;
    std::vector<FreeBlock> free_list_{{0, kHeapBytes}};
};

}  // namespace pc
