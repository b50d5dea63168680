#include "intro/transitions.h"

#include "intro/primitives.h"

namespace intro {
namespace {

constexpr pc::FarPtr kScreen{pc::kGraphicsSegment, 0};

void copy_row(pc::Pc& m, const SeamData& d, int y) {
    m.mem.copy_in(kScreen + static_cast<uint16_t>(y * kPictureWidth), d.pixels + y * kPictureWidth,
                  kPictureWidth);
}
void copy_column(pc::Pc& m, const SeamData& d, int x) {
    for (int y = 0; y < kPictureHeight; ++y) {
        const int at = y * kPictureWidth + x;
        m.mem.write8(kScreen + static_cast<uint16_t>(at), d.pixels[at]);
    }
}

// Every wipe: copy the step's pixels, then CycleTick (its own retrace wait),
// then WaitRetrace.
template <typename Step>
void wipe(pc::Pc& m, SeamData& d, int steps, Step&& step) {
    for (int i = 0; i < steps; ++i) {
        step(i);
        CycleTick(m, *d.slots, *d.scratch);
        WaitRetrace(m);
    }
}

void shift_font(pc::Pc& m, SeamData& d, bool right) {
    for (int pass = 0; pass < 8; ++pass) {
        ReadFontPlane(m, d.font_plane_copy, kFontPlaneRegs, kTextPlaneRegs);
        for (int i = 0; i < kFontPlaneBytes; ++i)
            d.font_plane_copy[i] =
                static_cast<uint8_t>(right ? d.font_plane_copy[i] >> 1 : d.font_plane_copy[i] << 1);
        DelayCs(m, 10);
        WriteFontPlane(m, d.font_plane_copy, kFontPlaneRegs, kTextPlaneRegs);
    }
}

}  // namespace

void RowsUp(pc::Pc& m, SeamData& d) {
    wipe(m, d, 200, [&](int i) { copy_row(m, d, 199 - i); });
}
void RowsDown(pc::Pc& m, SeamData& d) {
    wipe(m, d, 200, [&](int i) { copy_row(m, d, i); });
}
void ColumnsLeft(pc::Pc& m, SeamData& d) {
    wipe(m, d, 320, [&](int i) { copy_column(m, d, 319 - i); });
}
void ColumnsRight(pc::Pc& m, SeamData& d) {
    wipe(m, d, 320, [&](int i) { copy_column(m, d, i); });
}
void RowsInward(pc::Pc& m, SeamData& d) {
    wipe(m, d, 100, [&](int i) {
        copy_row(m, d, i);
        copy_row(m, d, 199 - i);
    });
}
void RowsOutward(pc::Pc& m, SeamData& d) {
    wipe(m, d, 100, [&](int i) {
        copy_row(m, d, 99 - i);
        copy_row(m, d, 100 + i);
    });
}
void ColumnsInward(pc::Pc& m, SeamData& d) {
    wipe(m, d, 160, [&](int i) {
        copy_column(m, d, i);
        copy_column(m, d, 319 - i);
    });
}
void ColumnsOutward(pc::Pc& m, SeamData& d) {
    wipe(m, d, 160, [&](int i) {
        copy_column(m, d, 159 - i);
        copy_column(m, d, 160 + i);
    });
}

void CopyBlanked(pc::Pc& m, SeamData& d) {
    ScreenOff(m);
    m.mem.copy_in(kScreen, d.pixels, kPicturePixels);
    ScreenOn(m);
}

void FadeIn(pc::Pc& m, SeamData& d) {
    m.cli();
    m.out(0x3C8, 0);
    for (int i = 0; i < 768; ++i) m.out(0x3C9, 0);
    m.sti();
    m.mem.copy_in(kScreen, d.pixels, kPicturePixels);
    for (int step = 0; step < 64; ++step) {
        ReadPalette(m, 0, 256, d.palette_work);
        for (int i = 0; i < 768; ++i)
            if (d.palette_work[i] != d.picture_palette[i]) ++d.palette_work[i];
        WaitRetrace(m);
        WaitRetrace(m);
        SetPalette(m, 0, 256, d.palette_work);
    }
}

void FadeOutStep(pc::Pc& m, SeamData& d) {
    ReadPalette(m, 0, 256, d.palette_work);
    for (int i = 0; i < 768; ++i)
        if (d.palette_work[i] != 0) --d.palette_work[i];
    WaitRetrace(m);
    SetPalette(m, 0, 256, d.palette_work);
}

void PreFadeText(pc::Pc& m, SeamData& d) {
    for (int step = 0; step < 64; ++step) FadeOutStep(m, d);
}
void PreShiftRight(pc::Pc& m, SeamData& d) {
    shift_font(m, d, true);
}
void PreShiftLeft(pc::Pc& m, SeamData& d) {
    shift_font(m, d, false);
}

void UnscrambleExitLine(uint8_t* exit_line, uint8_t key) {
    for (int i = 0; i < kExitLineLength; ++i) exit_line[i] ^= key;
}

void ShowExitLine(pc::Pc& m, pc::FarPtr exit_block) {
    const auto& b = *reinterpret_cast<const ExitBlock*>(m.mem.span(exit_block, sizeof(ExitBlock)));
    // The row is used as stored, unbounded: the integrity check is what guards it.
    const pc::FarPtr row(pc::kTextSegment, static_cast<uint16_t>(b.Row * pc::kTextRowBytes));
    for (int x = 0; x < kExitLineLength; ++x)
        m.mem.write16(row + static_cast<uint16_t>(x * 2),
                      static_cast<uint16_t>(b.Line[x] | (b.Attribute << 8)));
}

}  // namespace intro
