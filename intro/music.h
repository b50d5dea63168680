// The speaker music player: a one-voice tune of 4-byte note records, played
// from the timer-tick interrupt (INT 1Ch), 18.2 ticks a second.
#pragma once
#include <array>
#include <cstdint>

#include "pc/pc.h"

namespace intro {

inline constexpr size_t kSongBlockBytes = 10000;
inline constexpr size_t kSongHeaderBytes = 36;
inline constexpr size_t kSongNoteCountOffset = 20;
inline constexpr size_t kMaxNoteRecords = (kSongBlockBytes - kSongHeaderBytes) / 4;  // 2491
using SongBlock = std::array<uint8_t, kSongBlockBytes>;

// The player's variables as stored (16 bytes): the state and the current note.
struct [[gnu::packed]] MusicState {
    uint8_t MusicOn = 0;
    uint16_t NoteIndex = 0xFFFF;
    uint16_t NoteCount = 0;
    uint16_t TickCount = 0;
    uint16_t SoundTicks = 0;
    uint16_t NoteTicks = 0;
    uint8_t Octave = 0;
    uint8_t Note = 0;
    uint8_t Articulation = 0;
    uint16_t Duration = 0;
};
static_assert(sizeof(MusicState) == 16);

struct MusicTables {
    uint16_t SemitoneRatios[12];      // floor(10000 * 2^(k/12))
    uint16_t OctaveBase[9];           // the C of each octave, in Hz
    uint16_t ArticulationTenths[11];  // tenths of a note its tone sounds, by articulation
};
// The tables computed from their definitions.
MusicTables make_music_tables();

void MusicReset(MusicState& s, const SongBlock& song);
// The INT 1Ch handler's work for one tick.
void TimerTick(pc::Pc& m, MusicState& s, const SongBlock& song, const MusicTables& t);
void NextNote(pc::Pc& m, MusicState& s, const SongBlock& song, const MusicTables& t);

// A note record: octave, note (high nibble) and articulation (low nibble),
// duration in 1/48 of a tick.
void put_note(SongBlock& song, uint16_t index, uint8_t octave, uint8_t note, uint8_t articulation,
              uint16_t duration);

}  // namespace intro
