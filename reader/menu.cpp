// The program's entry, its main menu and the section menus.
#include <memory>

#include "pc/program_exit.h"
#include "pc/scan_codes.h"
#include "reader/reader.h"

namespace reader {
namespace {
using pc::key_char::kEnter;
using pc::key_char::kEsc;
using pc::scan::kDown;
using pc::scan::kUp;
}  // namespace

void Reader::Main() {
    rt_.start();
    HideCursor();
    ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
    WipeScreen();
    DrawMenuScreen();
    QuitRequested = false;
    MainChoice = 1;

    while (!QuitRequested) {
        SetMenu(MainMenu.data(), static_cast<uint8_t>(MainMenu.size()));
        MenuChoice = MainChoice;
        if (RunMenu()) {
            QuitRequested = true;
        } else {
            MainChoice = MenuChoice;
            if (MainChoice <= Sections.size()) {
                RunSection(MainChoice);
            } else {
                QuitRequested = true;
            }
        }
        MenuChoice = MainChoice;
    }

    rt_.goto_xy(1, 24);
    ShowCursor();
    rt_.halt(0);
}

// Writes a menu into MenuItems rows 1 to count; each label is padded with
// spaces to its row's width, so the highlight bar covers the whole row.
void Reader::SetMenu(const MenuRow* rows, uint8_t count) {
    for (uint8_t i = 1; i <= count; ++i) {
        const MenuRow& r = rows[i - 1];
        MenuItem& item = MenuItems[i];
        item.Label.assign(r.Label);
        while (item.Label.Length < r.Width && item.Label.push(' ')) {
        }
        item.Column = r.Column;
        item.Row = r.Row;
    }
    MenuCount = count;
}

void Reader::RunSection(uint8_t section) {
    const Section& s = Sections[section - 1];
    SetMenu(s.Rows, s.Count);
    SectionDone = false;
    MenuChoice = 1;
    while (!SectionDone) {
        if (RunMenu()) {
            SectionDone = true;
        } else {
            const ArticleEntry& a = s.Articles[MenuChoice - 1];
            ViewArticle(Text(a.FileName), a.Kind, Text(a.Title), Text(a.Author));
        }
    }
    EraseMenu();
}

bool Reader::RunMenu() {
    for (uint8_t i = 1; i <= MenuCount; ++i) {
        CurAttr = NormalAttr;
        CursorX = MenuItems[i].Column;
        CursorY = MenuItems[i].Row;
        WriteText(Text(MenuItems[i].Label.view()));
    }
    for (;;) {
        CurAttr = HighlightAttr;
        CursorX = MenuItems[MenuChoice].Column;
        CursorY = MenuItems[MenuChoice].Row;
        WriteText(Text(MenuItems[MenuChoice].Label.view()));

        const uint8_t key = rt_.read_key();
        if (key == kEsc) return true;
        if (key == kEnter) return false;
        if (key != 0) continue;
        const uint8_t scan = rt_.read_key();
        if (scan != kUp && scan != kDown) continue;
        CurAttr = NormalAttr;
        CursorX = MenuItems[MenuChoice].Column;
        CursorY = MenuItems[MenuChoice].Row;
        WriteText(Text(MenuItems[MenuChoice].Label.view()));
        if (scan == kUp) {
            if (--MenuChoice == 0) MenuChoice = MenuCount;
        } else {
            if (++MenuChoice > MenuCount) MenuChoice = 1;
        }
    }
}

void Reader::EraseMenu() {
    for (uint8_t i = 1; i <= MenuCount; ++i) {
        CurAttr = EraseAttr;
        CursorX = MenuItems[i].Column;
        CursorY = MenuItems[i].Row;
        for (uint8_t k = 0; k < MenuItems[i].Label.Length; ++k) WriteText(Text(" "));
    }
}

void Reader::HideCursor() {
    pc::Regs r = pc::regs_ah(0x01);
    r.set_ch(0x20);
    r.set_cl(0x20);
    m_.interrupt(0x10, r);
}

void Reader::ShowCursor() {
    pc::Regs r = pc::regs_ah(0x01);
    r.set_ch(6);
    r.set_cl(7);
    m_.interrupt(0x10, r);
}

void reader_main(pc::Pc& m) {
    // Its code is the host's; DOS gives it a PSP, and the runtime its heap.
    m.dos.start_program("READER.EXE", {});
    pc::Runtime rt(m);
    // The state is large (the article buffer); keep it off the host stack.
    auto program = std::make_unique<Reader>(m, rt);
    program->Main();
}

}  // namespace reader
