#include "pc/vga.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "pc/vga_timing.h"

namespace pc {

void Vga::read_chain4(uint32_t start, uint8_t* out, size_t n) const {
    // Byte a of plane a & 3 is in bank (a & 3) ^ (a & 1) = a & 2: of each
    // four bytes the first two come from bank 0, the last two from bank 2.
    constexpr uint64_t kFromBank0 =
        std::endian::native == std::endian::little ? 0x0000FFFF0000FFFFull : 0xFFFF0000FFFF0000ull;
    size_t i = 0;
    auto one = [&] {
        const uint32_t a = (start + static_cast<uint32_t>(i)) & 0xFFFF;
        out[i++] = plane(static_cast<int>(a & 3), a);
    };
    while (i < n && ((start + i) & 7) != 0) one();
    while (i + 8 <= n) {
        // Eight bytes at a time up to the end of the planes, where it wraps.
        const uint32_t a = (start + static_cast<uint32_t>(i)) & 0xFFFF;
        const size_t words = std::min((n - i) / 8, size_t{(kPlaneBytes - a) / 8});
        const uint8_t* low = &(*banks_)[0][a];
        const uint8_t* high = &(*banks_)[2][a];
        for (size_t k = 0; k < words; ++k) {
            uint64_t l = 0, h = 0;
            std::memcpy(&l, low + k * 8, 8);
            std::memcpy(&h, high + k * 8, 8);
            const uint64_t mixed = (l & kFromBank0) | (h & ~kFromBank0);
            std::memcpy(out + i + k * 8, &mixed, 8);
        }
        i += words * 8;
    }
    while (i < n) one();
}

std::unique_ptr<Vga::Banks, Vga::FreeBanks> Vga::zeroed_banks() {
    auto* b = static_cast<Banks*>(std::calloc(1, sizeof(Banks)));
    if (b == nullptr) throw std::bad_alloc();
    return std::unique_ptr<Banks, FreeBanks>(b);
}

void Vga::clear_planes() {
    // Fresh zeroed planes rather than zeros written over the old: a mode set
    // touches no page the new mode does not draw on.
    banks_ = zeroed_banks();
}

uint8_t Vga::in(uint16_t port) {
    switch (port) {
        case 0x3C1:
            return attr_index_ < attr.size() ? attr[attr_index_] : 0;
        case 0x3C4:
            return seq_index_;
        case 0x3C5:
            return seq_index_ < seq.size() ? seq[seq_index_] : 0;
        case 0x3C6:
            return pel_mask_;
        case 0x3C7:
            return dac_last_was_read_ ? 0x03 : 0x00;
        case 0x3C8:
            return dac_write_index_;
        case 0x3C9: {
            const Rgb6& c = dac[dac_read_index_];
            const uint8_t v = dac_read_component_ == 0 ? c.r : dac_read_component_ == 1 ? c.g : c.b;
            if (++dac_read_component_ == 3) {
                dac_read_component_ = 0;
                ++dac_read_index_;  // wraps from 255 to 0
            }
            return v;
        }
        case 0x3CC:
            return misc_output;
        case 0x3CE:
            return gc_index_;
        case 0x3CF:
            return gc_index_ < gc.size() ? gc[gc_index_] : 0;
        case 0x3D4:
            return crtc_index_;
        case 0x3D5:
            return crtc_index_ < crtc.size() ? crtc[crtc_index_] : 0;
        case kInputStatus1: {
            // Reading the status also points the attribute flip-flop at the index.
            attr_flip_data_ = false;
            const uint64_t t = clock_.now_ns();
            const uint64_t into = t - vga_timing::frame_start_ns(vga_timing::frame_at(t));
            const bool vertical_blank = into >= 400 * vga_timing::kLineNs;
            const bool horizontal_blank =
                into % vga_timing::kLineNs >= vga_timing::kHorizontalDisplayNs;
            return static_cast<uint8_t>(
                (vga_timing::in_retrace(t) ? kStatusVerticalRetrace : 0) |
                (vertical_blank || horizontal_blank ? kStatusDisplayDisabled : 0));
        }
        default:
            return 0xFF;
    }
}

void Vga::out(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x3C0:
            if (!attr_flip_data_) {
                attr_index_ = value & 0x1F;
            } else if (attr_index_ < attr.size()) {
                attr[attr_index_] = value;
            }
            attr_flip_data_ = !attr_flip_data_;
            break;
        case 0x3C2:
            misc_output = value;
            break;
        case 0x3C4:
            seq_index_ = value;
            break;
        case 0x3C5:
            if (seq_index_ < seq.size()) seq[seq_index_] = value;
            break;
        case 0x3C6:
            pel_mask_ = value;
            break;
        case 0x3C7:
            dac_read_index_ = value;
            dac_read_component_ = 0;
            dac_last_was_read_ = true;
            break;
        case 0x3C8:
            dac_write_index_ = value;
            dac_write_component_ = 0;
            dac_last_was_read_ = false;
            break;
        case 0x3C9:
            // Only 6 bits of each value reach the DAC; the entry changes with its blue.
            dac_write_latch_[dac_write_component_] = value & 0x3F;
            if (++dac_write_component_ == 3) {
                dac[dac_write_index_] =
                    Rgb6{dac_write_latch_[0], dac_write_latch_[1], dac_write_latch_[2]};
                dac_write_component_ = 0;
                ++dac_write_index_;  // wraps from 255 to 0
            }
            break;
        case 0x3CE:
            gc_index_ = value;
            break;
        case 0x3CF:
            if (gc_index_ < gc.size()) gc[gc_index_] = value;
            break;
        case 0x3D4:
            crtc_index_ = value;
            break;
        case 0x3D5:
            if (crtc_index_ < crtc.size()) crtc[crtc_index_] = value;
            break;
        default:
            break;
    }
}

bool Vga::map(uint32_t address, uint32_t& offset) const {
    static constexpr uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const int window = (gc[kGcMisc] >> kGcMiscWindowShift) & 3;
    if (address < kBase[window] || address - kBase[window] >= kSize[window]) return false;
    offset = (address - kBase[window]) & 0xFFFF;
    return true;
}

uint8_t Vga::read(uint32_t address) {
    uint32_t o = 0;
    if (!map(address, o)) return 0xFF;
    int p;
    if (seq[kSeqMemoryMode] & kMemoryModeChain4) {
        p = static_cast<int>(o & 3);
    } else if (gc[kGcMode] & kGcModeOddEven) {
        p = (gc[kGcReadMap] & 2) | static_cast<int>(o & 1);
    } else {
        p = gc[kGcReadMap] & 3;
    }
    return plane(p, o);
}

void Vga::write(uint32_t address, uint8_t value) {
    uint32_t o = 0;
    if (!map(address, o)) return;
    uint8_t planes = seq[kSeqMapMask] & 0x0F;
    if (seq[kSeqMemoryMode] & kMemoryModeChain4) {
        planes &= static_cast<uint8_t>(1u << (o & 3));
    } else if ((seq[kSeqMemoryMode] & kMemoryModeOddEvenOff) == 0) {
        planes &= (o & 1) ? 0x0A : 0x05;  // odd addresses reach planes 1 and 3, even 0 and 2
    }
    const uint8_t mask = gc[kGcBitMask];
    for (int p = 0; p < 4; ++p) {
        if (!(planes & (1 << p))) continue;
        // The bit mask keeps the plane's own bits (the card keeps the latch's).
        set_plane(p, o, static_cast<uint8_t>((value & mask) | (plane(p, o) & ~mask)));
    }
}

// The text modes' usual addressing: odd/even into planes 0 and 1 only, all
// bits written; their bytes then lie in bank 0 in address order.
bool Vga::fast_text_window() const {
    return (seq[kSeqMemoryMode] & (kMemoryModeOddEvenOff | kMemoryModeChain4)) == 0 &&
           (seq[kSeqMapMask] & 0x0F) == 0x03 && (gc[kGcMode] & kGcModeOddEven) &&
           (gc[kGcReadMap] & 2) == 0 && gc[kGcBitMask] == 0xFF;
}

void Vga::read_block(uint32_t address, uint8_t* dst, size_t n) {
    uint32_t o = 0;
    if (fast_text_window() && map(address, o) && map(address + static_cast<uint32_t>(n) - 1, o) &&
        n > 0) {
        map(address, o);
        if (o + n <= kPlaneBytes) {
            std::memcpy(dst, (*banks_)[0].data() + o, n);
            return;
        }
    }
    for (size_t i = 0; i < n; ++i) dst[i] = read(address + static_cast<uint32_t>(i));
}

void Vga::write_block(uint32_t address, const uint8_t* src, size_t n) {
    uint32_t o = 0;
    if (fast_text_window() && n > 0 && map(address + static_cast<uint32_t>(n) - 1, o) &&
        map(address, o) && o + n <= kPlaneBytes) {
        std::memcpy((*banks_)[0].data() + o, src, n);
        return;
    }
    // Mode 13h's chain-4 with every plane and bit written: byte o goes to
    // plane o & 3, which is bank (o & 3) ^ (o & 1), that is o & 2.
    if ((seq[kSeqMemoryMode] & kMemoryModeChain4) && (seq[kSeqMapMask] & 0x0F) == 0x0F &&
        gc[kGcBitMask] == 0xFF && n > 0 && map(address + static_cast<uint32_t>(n) - 1, o) &&
        map(address, o) && o + n <= kPlaneBytes) {
        uint8_t* planes01 = (*banks_)[0].data();
        uint8_t* planes23 = (*banks_)[2].data();
        for (size_t i = 0; i < n; ++i, ++o) ((o & 2) ? planes23 : planes01)[o] = src[i];
        return;
    }
    for (size_t i = 0; i < n; ++i) write(address + static_cast<uint32_t>(i), src[i]);
}

void Vga::fill_block(uint32_t address, uint8_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) write(address + static_cast<uint32_t>(i), value);
}

}  // namespace pc
