#include "intro/driver.h"

#include <cstring>
#include <span>

#include "intro/band.h"
#include "intro/music.h"
#include "intro/primitives.h"
#include "util/crc32.h"

namespace intro {
namespace {

void end_program(pc::Pc& m) {
    pc::Regs r = pc::regs_ah(0x4C, 0);
    m.interrupt(0x21, r);
}

template <void (*Effect)(pc::Pc&, SeamData&)>
void seam(Intro& in) {
    SeamData s = in.seams();
    Effect(in.m, s);
}
template <void (*Effect)(pc::Pc&, SeamData&)>
void pre_effect(Intro& in) {
    seam<Effect>(in);
    CloseTextScreen(in);
}
void PreNone(Intro& in) {
    CloseTextScreen(in);
}

void set_mode(pc::Pc& m, uint8_t mode) {
    pc::Regs r = pc::regs_ah(0x00, mode);
    m.interrupt(0x10, r);
}

bool key_waiting(pc::Pc& m) {
    pc::Regs r = pc::regs_ah(0x01);
    m.interrupt(0x16, r);
    return !r.zf;
}

void frame_pass(Intro& in) {
    CycleTick(in.m, in.d.Slots, in.d.ColourScratch);
    ScrollStep(in);
    BounceStep(in);
    ComposeBand(in);
}

}  // namespace

const Routine PreEffectTable[kPreEffectCount] = {
    PreNone, pre_effect<PreFadeText>, pre_effect<PreShiftRight>, pre_effect<PreShiftLeft>};
const Routine TransitionTable[kTransitionCount] = {
    seam<CopyBlanked>,    seam<RowsUp>,     seam<RowsDown>,    seam<ColumnsLeft>,
    seam<ColumnsRight>,   seam<RowsInward>, seam<RowsOutward>, seam<ColumnsInward>,
    seam<ColumnsOutward>, seam<FadeIn>,     FadeOutRunning};

int table_index(int8_t stored, int count) {
    return stored >= 0 && stored < count ? stored : 0;
}

uint32_t exit_line_check(const uint8_t* plain_line, uint8_t row, uint8_t attribute) {
    uint8_t bytes[kExitLineLength + 3];
    std::memcpy(bytes, plain_line, kExitLineLength);
    bytes[kExitLineLength] = row;
    bytes[kExitLineLength + 1] = attribute;
    bytes[kExitLineLength + 2] = kExitLineLength;
    return util::crc32(bytes, sizeof bytes);
}
uint32_t exit_line_check(const uint8_t* plain_line) {
    return exit_line_check(plain_line, kExitRow, kExitAttribute);
}

void CloseTextScreen(Intro& in) {
    ExitBlock& e = in.exit;
    UnscrambleExitLine(e.Line, e.Key);
    // What the test guards is the credit the intro leaves on the screen: the
    // plain line and how it is shown, as stored, against the check stored
    // with them when the intro was built. A patched block ends the program here.
    if (exit_line_check(e.Line, e.Row, e.Attribute) != e.Check) end_program(in.m);
}

void LoadPicturePalette(Intro& in) {
    SetPalette(in.m, 0, 256, in.im.Picture.Palette);
}

void ClearPicture(Intro& in, int out_transition) {
    if (out_transition == kFadeOutRunning) return;
    std::memset(in.im.Picture.Pixels, 0, sizeof in.im.Picture.Pixels);
}

void FadeOutRunning(Intro& in) {
    SeamData s = in.seams();
    for (int step = 0; step < 64; ++step) {
        FadeOutStep(in.m, s);
        if (step < 63) frame_pass(in);
    }
}

uint16_t start_intro(pc::Pc& m, const BuiltResources& resources) {
    constexpr uint16_t kExitParagraphs = (sizeof(ExitBlock) + 15) / 16;
    const uint16_t psp =
        m.dos.start_program("INTRO.EXE", std::span(resources.image, kImageBytes), kExitParagraphs);
    const uint16_t segment = pc::Dos::program_segment(psp);
    ExitBlock block{};
    std::memcpy(block.Line, resources.exit_line, kExitLineLength);
    block.Key = resources.exit_key;
    block.Row = resources.exit_row;
    block.Attribute = resources.exit_attribute;
    block.Check = resources.exit_check;
    m.mem.copy_in(exit_block_address(segment), &block, sizeof block);
    return segment;
}

void run_intro(pc::Pc& m, const BuiltResources& resources) {
    run_loaded_intro(m, start_intro(m, resources));
}

void run_loaded_intro(pc::Pc& m, uint16_t image_segment) {
    Intro in(m, image_segment);
    DataBlock& d = in.d;

    PreEffectTable[table_index(d.Config.PreEffect, kPreEffectCount)](in);
    set_mode(m, 0x13);
    MusicReset(d.Music, d.Song);

    pc::Regs get = pc::regs_ah(0x35, 0x1C);
    m.interrupt(0x21, get);
    d.SavedTimerSegment = get.es;
    d.SavedTimerOffset = get.bx;
    const pc::FarPtr handler = m.register_routine([&m, image_segment] {
        DataBlock& data = image_in(m, image_segment).Data;
        TimerTick(m, data.Music, data.Song, data.Tables);
    });
    pc::Regs set = pc::regs_ah(0x25, 0x1C);
    set.ds = handler.seg;
    set.dx = handler.off;
    m.interrupt(0x21, set);

    LoadPicturePalette(in);
    // The in-transition cannot be FadeOutRunning: the band's font is set up
    // only after it. That index, like any outside the table, runs entry 0.
    TransitionTable[table_index(d.Config.InTransition, kTransitionCount - 1)](in);
    SetupFont(in);
    do {
        frame_pass(in);
    } while (!key_waiting(m));
    pc::Regs read = pc::regs_ah(0x00);
    m.interrupt(0x16, read);

    const int out = table_index(d.Config.OutTransition, kTransitionCount);
    ClearPicture(in, out);
    TransitionTable[out](in);

    pc::Regs restore = pc::regs_ah(0x25, 0x1C);
    restore.ds = d.SavedTimerSegment;
    restore.dx = d.SavedTimerOffset;
    m.interrupt(0x21, restore);
    SpeakerOff(m);
    set_mode(m, 0x03);
    ShowExitLine(m, exit_block_address(image_segment));
    pc::Regs cr = pc::regs_ah(0x02);
    cr.dx = 0x0D;
    m.interrupt(0x21, cr);
    end_program(m);
}

}  // namespace intro
