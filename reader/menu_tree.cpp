// The table of contents: the main menu and the four sections. Labels
// are padded to their row's width when a menu is set up; every row of the main
// menu and of sections 1 and 4 ends in column 79, of sections 2 and 3 in 80.
#include "reader/reader.h"

namespace reader {

const std::array<MenuRow, 5> MainMenu = {{
    {" Main", 23, 57, 5},
    {" Columns", 21, 59, 6},
    {" Articles", 19, 61, 7},
    {" Art", 17, 63, 8},
    {" Quit", 15, 65, 9},
}};

namespace {

constexpr MenuRow kMainRows[] = {
    {" Editorial", 12, 68, 16}, {" Mag Logo", 14, 66, 17},    {" Scene News", 16, 64, 18},
    {" Letters", 18, 62, 19},   {" Staff Sheet", 20, 60, 20}, {" Next Issue", 22, 58, 21},
};
constexpr ArticleEntry kMainArticles[] = {
    {"EDITOR.TXT", KindText, "Editorial: Out of the Swamp", "qUaGMiReZ Staff"},
    {"LOGO.ANS", KindAnsi, "The qUaGMiReZ Logo", ""},
    {"NEWS.TXT", KindText, "Scene News and Rumours", "Zed Zero"},
    {"LETTERS.TXT", KindText, "Letters to the Swamp", "Mudskipper"},
    {"STAFF.ANS", KindAnsi, "Who's Who in the Swamp", ""},
    {"NEXTISS.ANS", KindAnsi, "Coming Next Issue", ""},
};

constexpr MenuRow kColumnRows[] = {
    {" Coder's", 12, 69, 15}, {" Tracker", 14, 67, 16},    {" ANSI Gallery", 16, 65, 17},
    {" Reviews", 18, 63, 18}, {" BBS Corner", 20, 61, 19}, {" Party Report", 22, 59, 20},
    {" Charts", 24, 57, 21},
};
constexpr ArticleEntry kColumnArticles[] = {
    {"CODERS.TXT", KindText, "Coder's Corner: Fixed-Point Plasma", "Plasmoid"},
    {"MUSIC.TXT", KindText, "The Tracker Column", "Ms. Modulate"},
    {"GALLERY.ANS", KindAnsi, "ANSI Gallery: Neon Nights", "DynamO <TuRF>"},
    {"REVIEWS.TXT", KindText, "Release Reviews", "Crit Hitz"},
    {"BBS.TXT", KindText, "BBS of the Month: The Bog", "Carrier Lost"},
    {"PARTY.TXT", KindText, "Party Report: Swamp Party '95", "Gnat"},
    {"CHARTS.TXT", KindText, "The qUaGMiReZ Charts", "Vote Keeper"},
};

constexpr MenuRow kArticleRows[] = {
    {" Interview", 14, 67, 16}, {" Interview II", 16, 65, 17}, {" Scene History", 18, 63, 18},
    {" How-To", 20, 61, 19},    {" Humour", 22, 59, 20},       {" Last Words", 24, 57, 21},
};
constexpr ArticleEntry kArticleArticles[] = {
    {"INTERV1.TXT", KindText, "Interview: Zeitgeist of Hypnotix", "Mudskipper"},
    {"INTERV2.TXT", KindText, "Interview: The Modem Witch", "Zed Zero"},
    {"HISTORY.TXT", KindText, "A Short History of the Scene", "Old Grey Whistle"},
    {"HOWTO.TXT", KindText, "How-To: Your First Intro", "Plasmoid"},
    {"HUMOUR.TXT", KindText, "You Know You're a Scener When...", "Gnat"},
    {"OUTRO.TXT", KindText, "Last Words and Greetings", "Mr. Bog"},
};

constexpr MenuRow kArtRows[] = {
    {" Landscape", 18, 62, 19},
    {" Portrait", 20, 60, 20},
    {" Release Info", 22, 58, 21},
};
constexpr ArticleEntry kArtArticles[] = {
    {"LANDSCAP.ANS", KindAnsi, "Dusk over the Marsh", "Grainy [Paragon]"},
    {"PORTRAIT.ANS", KindAnsi, "Portrait of a Sysop", "DynamO <TuRF>"},
    {"RELEASE.ANS", KindAnsi, "Release Info Sheet", "Pixel Witch [Paragon]"},
};

template <size_t N>
constexpr uint8_t count_of(const MenuRow (&)[N]) {
    return static_cast<uint8_t>(N);
}

}  // namespace

const std::array<Section, 4> Sections = {{
    {count_of(kMainRows), kMainRows, kMainArticles},
    {count_of(kColumnRows), kColumnRows, kColumnArticles},
    {count_of(kArticleRows), kArticleRows, kArticleArticles},
    {count_of(kArtRows), kArtRows, kArtArticles},
}};

}  // namespace reader
