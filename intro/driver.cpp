#include "intro/driver.h"

#include <cstring>

#include "intro/band.h"
#include "intro/music.h"
#include "intro/primitives.h"
#include "util/crc32.h"

namespace intro {
namespace {

void end_program(pc::Machine& m) {
    pc::Regs r = pc::regs_ah(0x4C, 0);
    m.interrupt(0x21, r);
}

// The exit line's display, as the check covers it.
constexpr uint8_t kExitRow = 0;
constexpr uint8_t kExitAttribute = 0x07;

template <void (*Effect)(pc::Machine&, SeamData&)>
void seam(Intro& in) {
    SeamData s = in.seams();
    Effect(in.m, s);
}
template <void (*Effect)(pc::Machine&, SeamData&)>
void pre_effect(Intro& in) {
    seam<Effect>(in);
    CloseTextScreen(in);
}
void PreNone(Intro& in) {
    CloseTextScreen(in);
}

void set_mode(pc::Machine& m, uint8_t mode) {
    pc::Regs r = pc::regs_ah(0x00, mode);
    m.interrupt(0x10, r);
}

bool key_waiting(pc::Machine& m) {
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

uint32_t exit_line_check(const uint8_t* plain_line) {
    uint8_t bytes[kExitLineLength + 3];
    std::memcpy(bytes, plain_line, kExitLineLength);
    bytes[kExitLineLength] = kExitRow;
    bytes[kExitLineLength + 1] = kExitAttribute;
    bytes[kExitLineLength + 2] = kExitLineLength;
    return util::crc32(bytes, sizeof bytes);
}

void CloseTextScreen(Intro& in) {
    UnscrambleExitLine(in.ExitLine, in.ExitLineKey);
    // What the test guards is the credit the intro leaves on the screen: the
    // plain line and how it is shown, against the check stored with them
    // when the intro was built. A patched line ends the program here.
    if (exit_line_check(in.ExitLine) != in.ExitLineCheck) end_program(in.m);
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

void run_intro(pc::Machine& m, const BuiltResources& resources) {
    run_loaded_intro(m, start_intro(m, resources.image), resources);
}

void run_loaded_intro(pc::Machine& m, uint16_t image_segment, const BuiltResources& resources) {
    Intro in(m, image_segment);
    std::memcpy(in.ExitLine, resources.exit_line, kExitLineLength);
    in.ExitLineKey = resources.exit_key;
    in.ExitLineCheck = resources.exit_check;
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
    ShowExitLine(m, in.ExitLine);
    pc::Regs cr = pc::regs_ah(0x02);
    cr.dx = 0x0D;
    m.interrupt(0x21, cr);
    end_program(m);
}

}  // namespace intro
