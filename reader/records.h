// Records with a stored layout: the archive's index rows and the captured
// lines, which live in the PC's memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"
#include "pc/video_modes.h"

namespace reader {

// One 21-byte row of the index file: a name of up to 12 characters (length
// byte first), the article's offset in the archive and its length, both
// little-endian, and two bytes the reader never reads (the packer writes zero).
struct IndexRecord {
    uint8_t NameLength = 0;
    char NameChars[12] = {};
    uint8_t OffsetBytes[4] = {};
    uint8_t LengthBytes[2] = {};
    uint8_t Unused[2] = {};

    uint32_t Offset() const {
        return OffsetBytes[0] | (OffsetBytes[1] << 8) | (OffsetBytes[2] << 16) |
               (uint32_t{OffsetBytes[3]} << 24);
    }
    uint16_t Length() const {
        return static_cast<uint16_t>(LengthBytes[0] | (LengthBytes[1] << 8));
    }
    // The name as stored; a length above 12 reads only the 12 characters there are.
    std::string_view Name() const {
        return std::string_view(NameChars, NameLength > 12 ? 12 : NameLength);
    }

    // Fills a record; the name is cut to 12 characters.
    static IndexRecord make(std::string_view name, uint32_t offset, uint16_t length);
};
static_assert(sizeof(IndexRecord) == 21);
static_assert(offsetof(IndexRecord, OffsetBytes) == 13);
static_assert(offsetof(IndexRecord, LengthBytes) == 17);

inline constexpr size_t kLineCells = pc::kTextColumns;

// One captured line: 80 cells (character, attribute) and the links to the
// lines before and after it, as 32-bit segment:offset values.
struct LineNode {
    uint8_t Cells[kLineCells * 2] = {};
    uint8_t PrevBytes[4] = {};
    uint8_t NextBytes[4] = {};

    static pc::FarPtr get(const uint8_t* b) {
        return pc::FarPtr::from_dword(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24));
    }
    static void set(uint8_t* b, pc::FarPtr p) {
        const uint32_t v = p.dword();
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    pc::FarPtr Prev() const { return get(PrevBytes); }
    pc::FarPtr Next() const { return get(NextBytes); }
    void SetPrev(pc::FarPtr p) { set(PrevBytes, p); }
    void SetNext(pc::FarPtr p) { set(NextBytes, p); }
};
static_assert(sizeof(LineNode) == 168);
static_assert(offsetof(LineNode, PrevBytes) == 160);
static_assert(offsetof(LineNode, NextBytes) == 164);

}  // namespace reader
