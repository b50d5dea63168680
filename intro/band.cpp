#include "intro/band.h"

#include <algorithm>
#include <cstring>

#include "intro/markup.h"
#include "intro/primitives.h"
#include "pc/video_modes.h"

namespace intro {
namespace {

constexpr int kLastComposeRow = (200 * 320 - kComposeBytes) / 320;  // 165
constexpr pc::FarPtr kScreen{pc::kGraphicsSegment, 0};

}  // namespace

void SetupFont(Intro& in) {
    DataBlock& d = in.d;
    // Only font numbers 0 to 7 are in the table; a larger stored one reads the last.
    const int font = std::min<int>(d.FontNumber, kFontCount - 1);
    d.GlyphHeight = d.FontTable.Height[font];
    const uint16_t selector = d.FontTable.Selector[font];
    if (selector != 0) {
        pc::Regs r;
        r.ax = 0x1130;
        r.bx = static_cast<uint16_t>(selector << 8);
        in.m.interrupt(0x10, r);
        d.FontPointer = pc::FarPtr(r.es, r.bp).dword();
    } else {
        // Font f is font bank slot f - 2, slots counted from 1.
        d.FontPointer =
            (font_bank_address(in.ImageSegment) + static_cast<uint16_t>((font - 3) * kFontBytes))
                .dword();
    }
    if (d.DoubleHeight != 0) d.GlyphHeight = static_cast<uint16_t>(d.GlyphHeight * 2);
    d.GlyphTop = static_cast<uint16_t>((32 - d.GlyphHeight) / 2);
    // Steps of 2, 4 and 8 pixels are the ones there are; another stored step
    // takes the width of the nearest table entry.
    d.ShiftWords = d.ShiftWidths[std::min<int>(d.StepPixels / 2, 4)];
}

void BuildColourMap(Intro& in, uint8_t pattern) {
    DataBlock& d = in.d;
    const uint8_t* values = d.ColourPatterns.Patterns[std::min<int>(pattern, kPatternCount - 1)];
    // ColourList positions past the list's 39 are not in it: the last is read.
    for (int i = 0; i < 256; ++i)
        d.GlyphColourMap[i] = d.PaletteWork[std::min<int>(values[i], kColourListLength - 1)];
}

bool IsProtected(const DataBlock& d, uint16_t colour) {
    for (int i = 0; i < 8; ++i)
        if (d.ProtectedColours[i] == colour) return true;
    return false;
}

void ScrollStep(Intro& in) {
    DataBlock& d = in.d;
    if (d.StepCount >= 7) {
        int ch = InterpretMarkup(in, NextTextChar(in));
        if (ch == kEndMark) {
            ch = ' ';
            d.TextIndex = 0xFFFF;
        }
        const int height = std::min<int>(d.GlyphHeight, 32);
        const int font_height = d.DoubleHeight != 0 ? height / 2 : height;
        const pc::FarPtr glyph =
            pc::FarPtr::from_dword(d.FontPointer) + static_cast<uint16_t>(ch * font_height);
        // Glyph rows run from band row GlyphTop + 1; a stored GlyphTop that
        // would take them past row 32 is brought back so they end there.
        const int top = std::min<int>(d.GlyphTop, 32 - height);
        std::memset(d.GlyphStrip, 0, sizeof d.GlyphStrip);
        for (int row = 0; row < height; ++row) {
            const int band_row = top + 1 + row;
            const uint8_t bits =
                in.m.mem.read8(glyph + static_cast<uint16_t>(d.DoubleHeight != 0 ? row / 2 : row));
            for (int x = 0; x < 8; ++x)
                if (bits & (0x80 >> x))
                    d.GlyphStrip[band_row][x] = d.GlyphColourMap[8 * (band_row - 1) + x];
        }
        d.StepCount = 0;
        for (int r = 0; r < kBandRows; ++r) std::memcpy(&d.BandBuffer[r][320], d.GlyphStrip[r], 8);
    }
    // A stored step outside 2 to 8 moves by the nearest of those, and never
    // more bytes than the row holds.
    const int step = std::clamp<int>(d.StepPixels, 2, 8);
    const int bytes = std::min<int>(d.ShiftWords * 2, kBandWidth - step);
    for (int r = 0; r < kBandRows; ++r)
        std::memmove(&d.BandBuffer[r][0], &d.BandBuffer[r][step], bytes);
    d.StepCount = static_cast<int16_t>(d.StepCount + d.StepPixels);
}

void BounceStep(Intro& in) {
    DataBlock& d = in.d;
    const auto row = static_cast<int16_t>(d.BandRow);
    if (d.BounceMode == 4) return;
    if (d.BounceMode == 0) {
        int16_t next = static_cast<int16_t>(row + 1);
        if (next >= static_cast<int16_t>(d.BandBottom)) {
            d.BounceMode = 1;
            next = static_cast<int16_t>(next - 1);
        }
        d.BandRow = static_cast<uint16_t>(next);
    } else {
        int16_t next = static_cast<int16_t>(row - 1);
        if (next <= static_cast<int16_t>(d.BandTop)) {
            d.BounceMode = 0;
            next = static_cast<int16_t>(next + 1);
        }
        d.BandRow = static_cast<uint16_t>(next);
    }
}

int compose_row(const DataBlock& d) {
    // Rows that would compose outside the picture (limits set by the text)
    // are brought to the nearest row inside it.
    return std::clamp<int>(static_cast<int16_t>(d.BandRow), 0, kLastComposeRow);
}

void ComposeBand(Intro& in) {
    DataBlock& d = in.d;
    const int row = compose_row(d);
    std::memcpy(d.ComposeArea, &in.im.Picture.Pixels[row][0], kComposeBytes);
    // Columns past the screen's 320 are not drawn. The protected colours are
    // looked up once a frame, so each pixel costs one table read and no branch.
    const int left = std::min<int>(d.BandLeft, 320), right = std::min<int>(d.BandRight, 320);
    bool keep[256];
    for (int c = 0; c < 256; ++c) keep[c] = IsProtected(d, static_cast<uint16_t>(c));
    for (int r = 0; r < kBandRows; ++r) {
        uint8_t* out = &d.ComposeArea[r * 320];
        const uint8_t* band = d.BandBuffer[r];
        for (int x = left; x < right; ++x) {
            const uint8_t b = band[x], under = out[x];
            out[x] = ((b != 0) & !keep[under]) ? b : under;
        }
    }
    WaitRetrace(in.m);
    in.m.mem.copy_in(kScreen + static_cast<uint16_t>(row * 320), d.ComposeArea, kComposeBytes);
}

}  // namespace intro
