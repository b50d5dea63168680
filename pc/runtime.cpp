#include "pc/runtime.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "pc/program_exit.h"

namespace pc {

void RecordFile::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

Runtime::Runtime(Pc& m) : m_(m) {
    const Allocation a = m_.dos.allocate(kHeapParagraphs);
    if (a.error != DosError::None) throw std::runtime_error("no memory for the runtime's heap");
    heap_segment_ = a.segment;
    heap_owner_ = *m_.dos.block_owner(a.segment);
}

Runtime::~Runtime() {
    if (m_.dos.block_owner(heap_segment_) == heap_owner_) m_.dos.free(heap_segment_);
}

void Runtime::start() {
    Regs r = regs_ah(0x0F);
    m_.interrupt(0x10, r);
    const uint8_t mode = r.al() & 0x7F;
    if (mode > 3 && mode != 7) {
        Regs set = regs_ah(0x00, 0x03);
        m_.interrupt(0x10, set);
    }
    Regs cell = regs_ah(0x08);
    m_.interrupt(0x10, cell);
    text_attr_ = cell.ah() & 0x7F;
    Regs shape = regs_ah(0x03);
    m_.interrupt(0x10, shape);
    start_cursor_shape_ = shape.cx;
    // Ctrl-Break is armed from here on: the BIOS flag is acted on at the next key read.
    m_.keyboard.clear_break_flag();
}

void Runtime::check_break() {
    if (!m_.keyboard.break_flag()) return;
    m_.keyboard.clear_break_flag();
    m_.keyboard.clear();
    m_.dos.ending_by_break();
    abort_with("^C", 255);
}

// The abnormal ends write one line at the hardware cursor in the runtime's
// attribute. They also put back the cursor shape the program started with, as
// the normal end does: a hidden cursor at the shell prompt helps nobody.
void Runtime::abort_with(std::string_view line, uint8_t code) {
    write(line);
    write("\r\n");
    Regs r = regs_ah(0x01);
    r.cx = start_cursor_shape_;
    m_.interrupt(0x10, r);
    halt(code);
}

void Runtime::halt(uint8_t code) {
    Regs r = regs_ah(0x4C, code);
    m_.interrupt(0x21, r);
    throw ProgramExit{code};  // not reached: DOS does not return from 4Ch
}

uint8_t Runtime::read_key() {
    check_break();
    if (scan_pending_) {
        scan_pending_ = false;
        return pending_scan_;
    }
    Regs r = regs_ah(0x00);
    m_.interrupt(0x16, r);
    check_break();
    if (r.al() == 0) {
        scan_pending_ = true;
        pending_scan_ = r.ah();
    }
    return r.al();
}

bool Runtime::key_pressed() {
    check_break();
    if (scan_pending_) return true;
    Regs r = regs_ah(0x01);
    m_.interrupt(0x16, r);
    check_break();
    return !r.zf;
}

void Runtime::clear_screen() {
    const uint16_t cell = static_cast<uint16_t>((text_attr_ << 8) | ' ');
    for (int i = 0; i < kTextColumns * kTextRows; ++i)
        m_.mem.write16(VideoBios::text_cell(i % kTextColumns, i / kTextColumns), cell);
    goto_xy(1, 1);
}

void Runtime::goto_xy(uint8_t column, uint8_t row) {
    Regs r = regs_ah(0x02);
    r.set_dh(static_cast<uint8_t>(row - 1));
    r.set_dl(static_cast<uint8_t>(column - 1));
    m_.interrupt(0x10, r);
}

void Runtime::write(std::string_view text) {
    // Straight into the text page at the hardware cursor, in the runtime's attribute.
    for (char c : text) m_.video.console_put(static_cast<uint8_t>(c), text_attr_);
}

bool Runtime::open(RecordFile& f, std::string_view dos_name, uint16_t record_size) {
    f.close();
    f.record_size_ = record_size == 0 ? 1 : record_size;
    const std::string path = m_.dos.resolve(dos_name);
    if (path.empty()) return false;
    f.file_ = std::fopen(path.c_str(), "rb");
    return f.file_ != nullptr;
}

bool Runtime::eof(RecordFile& f) {
    if (f.file_ == nullptr) return true;
    const int c = std::fgetc(f.file_);
    if (c == EOF) return true;
    std::ungetc(c, f.file_);
    return false;
}

bool Runtime::read_record(RecordFile& f, void* record) {
    if (f.file_ == nullptr) return false;
    return std::fread(record, f.record_size_, 1, f.file_) == 1;
}

void Runtime::seek(RecordFile& f, uint32_t record_number) {
    if (f.file_ == nullptr) return;
    const long pos = static_cast<long>(uint64_t{record_number} * f.record_size_);
    std::fseek(f.file_, pos, SEEK_SET);
}

uint16_t Runtime::block_read(RecordFile& f, void* dst, uint16_t count) {
    if (f.file_ == nullptr || count == 0) return 0;
    return static_cast<uint16_t>(std::fread(dst, f.record_size_, count, f.file_));
}

FarPtr Runtime::get_mem(uint16_t size) {
    // A request of 0 bytes still takes one granule, so every block has its own address.
    const uint32_t want =
        std::max<uint32_t>(kHeapGranule, (uint32_t{size} + kHeapGranule - 1) & ~(kHeapGranule - 1));
    for (auto it = free_list_.begin(); it != free_list_.end(); ++it) {
        if (it->size < want) continue;
        const uint32_t offset = it->offset;
        it->offset += want;
        it->size -= want;
        if (it->size == 0) free_list_.erase(it);
        return FarPtr(heap_segment_, static_cast<uint16_t>(offset));
    }
    abort_with("Runtime error 203: heap overflow, out of memory", 203);
}

void Runtime::free_mem(FarPtr p, uint16_t size) {
    const uint32_t len =
        std::max<uint32_t>(kHeapGranule, (uint32_t{size} + kHeapGranule - 1) & ~(kHeapGranule - 1));
    const uint32_t offset = p.linear() - (uint32_t{heap_segment_} << 4);
    if (p.linear() < (uint32_t{heap_segment_} << 4) || offset + len > kHeapBytes)
        throw std::logic_error("free of a block outside the heap");
    auto it = std::lower_bound(free_list_.begin(), free_list_.end(), offset,
                               [](const FreeBlock& b, uint32_t o) { return b.offset < o; });
    if ((it != free_list_.end() && offset + len > it->offset) ||
        (it != free_list_.begin() && std::prev(it)->offset + std::prev(it)->size > offset))
        throw std::logic_error("free of a block that is not allocated");
    it = free_list_.insert(it, FreeBlock{offset, len});
    if (auto next = std::next(it);
        next != free_list_.end() && it->offset + it->size == next->offset) {
        it->size += next->size;
        free_list_.erase(next);
    }
    if (it != free_list_.begin()) {
        auto prev = std::prev(it);
        if (prev->offset + prev->size == it->offset) {
            prev->size += it->size;
            free_list_.erase(it);
        }
    }
}

uint32_t Runtime::heap_free_bytes() const {
    uint32_t total = 0;
    for (const FreeBlock& b : free_list_) total += b.size;
    return total;
}

}  // namespace pc
