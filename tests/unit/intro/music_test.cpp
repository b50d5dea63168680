// The speaker music player tick by tick, and once through the real INT 1Ch.
#include "intro/music.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using namespace intro;

struct Player {
    pc::Pc m;
    SongBlock song{};
    MusicState state;
    MusicTables tables = make_music_tables();

    explicit Player(std::initializer_list<std::array<uint16_t, 4>> notes) {
        uint16_t i = 0;
        for (const auto& n : notes)
            put_note(song, i++, static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]),
                     static_cast<uint8_t>(n[2]), n[3]);
        song[kSongNoteCountOffset] = static_cast<uint8_t>(i);
        MusicReset(state, song);
        state.MusicOn = 1;
    }
    // The speaker after each of n ticks: '#' sounding, '.' silent.
    std::string ticks(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            TimerTick(m, state, song, tables);
            out += m.speaker_sounding() ? '#' : '.';
        }
        return out;
    }
};

TEST(Music, Tables) {
    const MusicTables t = make_music_tables();
    const uint16_t ratios[12] = {10000, 10594, 11224, 11892, 12599, 13348,
                                 14142, 14983, 15874, 16817, 17817, 18877};
    const uint16_t bases[9] = {33, 65, 131, 262, 523, 1047, 2093, 4186, 8372};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(t.SemitoneRatios[k], ratios[k]) << k;
    for (int o = 0; o < 9; ++o) EXPECT_EQ(t.OctaveBase[o], bases[o]) << o;
    // Tenths of a note its tone sounds, for articulations 0 to 10.
    const uint8_t tenths[11] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (int a = 0; a <= 10; ++a) EXPECT_EQ(t.ArticulationTenths[a], tenths[a]) << a;
}

TEST(Music, NotesTickByTick) {
    struct Case {
        const char* what;
        std::initializer_list<std::array<uint16_t, 4>>
            notes;  // octave, note, articulation, duration
        std::string expected;
    };
    const Case cases[] = {
        {"10-tick note, articulation 5: 5 sounding, 5 silent",
         {{3, 10, 5, 480}},
         "#####.....#####....."},
        {"a rest of 480 keeps the speaker off for 10 ticks",
         {{3, 0, 0, 480}, {3, 1, 0, 96}},
         "..........##........"},
        {"a duration below 48 lasts one tick",
         {{3, 1, 0, 47}, {3, 0, 0, 96}},
         "#..#..#..#..#..#..#."},
        {"articulation 10 still sounds until the next tick",
         {{3, 1, 10, 96}},
         "#.#.#.#.#.#.#.#.#.#."},
        {"high nibbles 0, 13, 14 and 15 are rests",
         {{3, 0, 0, 48}, {3, 13, 0, 48}, {3, 14, 0, 48}, {3, 15, 0, 48}, {3, 1, 0, 48}},
         "....#....#....#....#"},
        {"an octave above 8 plays in octave 8",
         {{9, 1, 0, 48}, {3, 1, 0, 48}},
         "####################"},
    };
    for (const Case& c : cases) {
        Player p(c.notes);
        EXPECT_EQ(p.ticks(20), c.expected) << c.what;
    }
}

TEST(Music, PitchAndTheSongRepeating) {
    Player p({{3, 10, 0, 48}, {0, 1, 0, 48}, {8, 12, 0, 48}});
    const uint16_t divisors[] = {1193180 / 440, 1193180 / 33, 1193180 / 15803, 1193180 / 440};
    for (uint16_t d : divisors) {
        p.ticks(1);
        EXPECT_EQ(p.m.pit.channel(2).reload, d);
    }
    EXPECT_EQ(p.state.NoteIndex, 0);  // after the last record the first follows at once
}

TEST(Music, RecordsPastTheLimitsAreBroughtIntoRange) {
    Player p({{9, 1, 0, 48}, {3, 1, 0, 20000}});
    p.ticks(1);
    EXPECT_EQ(p.m.pit.channel(2).reload, 1193180 / 8372);  // octave 9 plays octave 8's C
    p.ticks(1);
    EXPECT_EQ(p.state.NoteTicks, 255);  // a duration of 12288 or more lasts 255 ticks
}

TEST(Music, OffStandsStillAndNoRecordsPlaySilence) {
    Player p({{3, 10, 0, 480}});
    EXPECT_EQ(p.ticks(3), "###");
    p.state.MusicOn = 0;
    EXPECT_EQ(p.ticks(5), ".....");
    EXPECT_EQ(p.state.TickCount, 2);
    p.state.MusicOn = 1;               // counting goes on; the interrupted note stays silent
    EXPECT_EQ(p.ticks(7), ".......");  // ticks 3 to 9 of the note pass in silence
    EXPECT_EQ(p.ticks(1), "#");        // and the next note starts on its tenth

    Player empty({});
    EXPECT_EQ(empty.ticks(10), "..........");
}

TEST(Music, PlaysFromTheTimerInterrupt) {
    Player p({{3, 10, 5, 480}});
    const pc::FarPtr handler =
        p.m.register_routine([&p] { TimerTick(p.m, p.state, p.song, p.tables); });
    p.m.set_vector(0x1C, handler);
    p.m.run_until(1'000'000'000);  // 18 ticks
    const auto changes = p.m.take_speaker_changes();
    int ons = 0;
    for (const auto& c : changes) ons += c.sounding;
    EXPECT_EQ(ons, 2);  // notes start on ticks 1 and 11
    EXPECT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().divisor, 1193180 / 440);
}

}  // namespace
