#include "intro/music.h"

#include <algorithm>
#include <cmath>

#include "intro/primitives.h"

namespace intro {

MusicTables make_music_tables() {
    MusicTables t{};
    for (int k = 0; k < 12; ++k)
        t.SemitoneRatios[k] = static_cast<uint16_t>(std::floor(10000.0 * std::pow(2.0, k / 12.0)));
    // C of octave o: middle C (octave 3) is 261.63 Hz; each octave doubles, rounded to whole hertz.
    for (int o = 0; o < 9; ++o)
        t.OctaveBase[o] = static_cast<uint16_t>(std::lround(261.6256 * std::pow(2.0, o - 3)));
    for (int a = 0; a <= 10; ++a) t.ArticulationTenths[a] = static_cast<uint16_t>(10 - a);
    return t;
}

void MusicReset(MusicState& s, const SongBlock& song) {
    s.NoteCount =
        static_cast<uint16_t>(song[kSongNoteCountOffset] | (song[kSongNoteCountOffset + 1] << 8));
}

void put_note(SongBlock& song, uint16_t index, uint8_t octave, uint8_t note, uint8_t articulation,
              uint16_t duration) {
    uint8_t* r = &song[kSongHeaderBytes + size_t{index} * 4];
    r[0] = octave;
    r[1] = static_cast<uint8_t>((note << 4) | (articulation & 0x0F));
    r[2] = static_cast<uint8_t>(duration);
    r[3] = static_cast<uint8_t>(duration >> 8);
}

void TimerTick(pc::Pc& m, MusicState& s, const SongBlock& song, const MusicTables& t) {
    if (s.MusicOn == 0) {
        SpeakerOff(m);
        return;
    }
    ++s.TickCount;
    if (s.TickCount < s.SoundTicks) return;
    SpeakerOff(m);
    if (s.TickCount < s.NoteTicks) return;
    NextNote(m, s, song, t);
}

void NextNote(pc::Pc& m, MusicState& s, const SongBlock& song, const MusicTables& t) {
    // A song without records, or with more than the block holds, plays
    // silence one tick at a time instead of searching for a record forever.
    const uint16_t count =
        s.NoteCount <= kMaxNoteRecords ? s.NoteCount : static_cast<uint16_t>(kMaxNoteRecords);
    if (count == 0) {
        s.TickCount = 0;
        s.SoundTicks = s.NoteTicks = 1;
        SpeakerOff(m);
        return;
    }
    ++s.NoteIndex;
    if (s.NoteIndex >= count) s.NoteIndex = 0;
    const uint8_t* r = &song[kSongHeaderBytes + size_t{s.NoteIndex} * 4];
    // Values past the data's limits are brought into range: octaves above 8
    // play in octave 8, durations of 12288 or more last 255 ticks (T stays
    // within 8 bits), articulations above 10 leave no tenth sounding, like 10.
    s.Octave = std::min<uint8_t>(r[0], 8);
    s.Note = r[1] >> 4;
    s.Articulation = std::min<uint8_t>(r[1] & 0x0F, 10);
    s.Duration = std::min<uint16_t>(static_cast<uint16_t>(r[2] | (r[3] << 8)), 12287);
    const uint16_t ticks = s.Duration / 48;
    s.TickCount = 0;
    s.NoteTicks = ticks;
    if (s.Note == 0 || s.Note > 12) {
        s.SoundTicks = ticks;
        SpeakerOff(m);
        return;
    }
    const uint32_t freq = uint32_t{t.OctaveBase[s.Octave]} * t.SemitoneRatios[s.Note - 1] / 10000;
    SetTone(m, static_cast<uint16_t>(freq));
    SpeakerOn(m);
    const uint16_t sounding = t.ArticulationTenths[s.Articulation];
    s.SoundTicks = static_cast<uint16_t>(uint32_t{ticks} * sounding / 10);
}

}  // namespace intro
