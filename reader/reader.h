// The magazine reader: its program-wide state and routines. One instance is
// the whole program; a test builds a fresh machine and a fresh Reader.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "pc/far_ptr.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/video_modes.h"
#include "reader/records.h"
#include "reader/short_string.h"

namespace reader {

inline constexpr uint8_t KindAnsi = 0;
inline constexpr uint8_t KindText = 1;

inline constexpr uint8_t NormalAttr = 15;
inline constexpr uint8_t HighlightAttr = 0x7F;
inline constexpr uint8_t EraseAttr = 7;

inline constexpr uint8_t WindowTop = 5;
inline constexpr uint8_t WindowRows = 20;
// The pager shows a text article's first 73 columns from screen column 7.
inline constexpr uint8_t kTextArticleColumns = 73;
inline constexpr uint8_t kTextArticleScreenColumn = 7;

inline constexpr uint16_t kPageBytes = pc::kTextPageBytes;
// The off-screen page has two spare bytes past its last cell.
inline constexpr uint16_t kRenderPageBytes = kPageBytes + 2;
inline constexpr uint16_t kArticleBufferBytes = 18000;
inline constexpr uint8_t kMaxParams = 15;
inline constexpr uint8_t kMaxParamChars = 15;

inline constexpr char IndexFile[] = "QUAGMZ.IDX";
inline constexpr char ArchiveFile[] = "MYSTERY.";

struct MenuItem {
    ShortString<40> Label;
    uint8_t Column = 0;
    uint8_t Row = 0;
};

struct ArticleEntry {
    const char* FileName;
    uint8_t Kind;
    const char* Title;
    const char* Author;
};

// The menu tree: the main menu's entries (its sections, then Quit) and each
// section's articles, generated from the menus.txt.
struct MenuRow {
    const char* Label;  // without its padding
    uint8_t Width;
    uint8_t Column;
    uint8_t Row;
};
struct Section {
    uint8_t Count;
    const MenuRow* Rows;
    const ArticleEntry* Articles;
};
extern const std::span<const MenuRow> MainMenu;
extern const std::span<const Section> Sections;

// The two stored screens, crunched (generated from the screens).
extern const uint8_t MenuScreenImage[];
extern const uint16_t MenuScreenImageLength;
extern const uint8_t ViewerFrameImage[];
extern const uint16_t ViewerFrameImageLength;

class Reader {
  public:
    Reader(pc::Pc& m, pc::Runtime& rt) : m_(m), rt_(rt) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Program entry: start-up, menus, shutdown. Ends by throwing pc::ProgramExit.
    void Main();

    // --- Screen state and writer -----------------------------------------
    pc::FarPtr ScreenBase;
    uint8_t CursorX = 0;
    uint8_t CursorY = 0;
    uint8_t CurAttr = 0;

    void WipeScreen();
    void WriteText(const Text& text);
    void Uncrunch(const uint8_t* source, pc::FarPtr destination, uint16_t length);
    void DrawMenuScreen();
    void DrawViewerFrame();
    void ClearToEol();
    void CursorBack(uint8_t n);
    void CursorUp(uint8_t n);
    void SetAttr(uint8_t a) { CurAttr = a; }
    void SetPos(uint8_t x, uint8_t y) {
        CursorX = x;
        CursorY = y;
    }

    // --- Menus --------------------------------------------------------------
    std::array<MenuItem, 11> MenuItems{};  // rows 1 to 10; [0] unused
    uint8_t MenuCount = 0;
    uint8_t MenuChoice = 0;
    uint8_t MainChoice = 0;
    bool QuitRequested = false;
    bool SectionDone = false;

    bool RunMenu();
    void EraseMenu();
    void HideCursor();
    void ShowCursor();
    void SetMenu(const MenuRow* rows, uint8_t count);
    void RunSection(uint8_t section);

    // --- Archive ------------------------------------------------------------
    std::array<uint8_t, kArticleBufferBytes> ArticleBuffer{};
    uint16_t BytesRead = 0;

    void ViewArticle(const Text& Name, uint8_t Kind, const Text& Title, const Text& Author);
    // What the viewer does with an article before paging it, from the given
    // bytes instead of the archive: they are loaded (cut at the buffer's size),
    // rendered onto a fresh page and captured from FirstLine to LastLine. Ends
    // by throwing pc::ProgramExit when the lines outgrow the heap.
    void CaptureArticle(std::span<const uint8_t> bytes);
    bool FindArticle(const Text& Name, IndexRecord& found);
    void LoadArticle(const IndexRecord& record);

    // --- Renderer -----------------------------------------------------------
    pc::FarPtr RenderPage;
    std::array<uint8_t, kRenderPageBytes> SavedScreen{};
    bool EscPending = false;
    bool InSequence = false;
    std::array<ShortString<kMaxParamChars>, kMaxParams + 1> Params{};  // 1 to 15; [0] unused
    uint8_t ParamCount = 0;
    uint8_t Foreground = 0;
    uint8_t Background = 0;
    bool Bright = false;
    bool Blink = false;
    uint8_t SavedX = 0;
    uint8_t SavedY = 0;
    pc::FarPtr FirstLine;
    pc::FarPtr LastLine;

    void PrepareRender();
    // The BytesRead bytes of ArticleBuffer rendered and every row captured.
    void RenderLoadedArticle();
    void RenderArticle();
    void RenderByte(uint8_t b);
    void CaptureLine(uint8_t row);
    void ScrollPage();
    void CursorForward(uint16_t n);
    void CursorDown(uint16_t n);
    static int16_t ParseNumber(const ShortString<kMaxParamChars>& param);
    void FlushPage();

    // --- Pager --------------------------------------------------------------
    pc::FarPtr TopLine;

    void RunPager(uint8_t Kind, const Text& Title, const Text& Author);
    // The pager's first steps: the render page freed, the frame, the title
    // and the author drawn on the text screen.
    void OpenPager(const Text& Title, const Text& Author);
    void DrawWindow(uint8_t Kind);
    void PagerKeys(uint8_t Kind);
    void LeavePager();
    pc::FarPtr LineAfter(pc::FarPtr p, uint8_t n);

    // Typed view of a line in emulated memory.
    LineNode& Line(pc::FarPtr p) {
        return *reinterpret_cast<LineNode*>(m_.mem.span(p, sizeof(LineNode)));
    }

    pc::Pc& machine() { return m_; }
    pc::Runtime& runtime() { return rt_; }

  private:
    void PutCell(uint16_t offset, uint8_t ch, uint8_t attr);
    void RunSequence(uint8_t letter);
    void SetAttributeFromParams();
    uint16_t CellOffset() const {
        return static_cast<uint16_t>((CursorY - 1) * pc::kTextRowBytes + (CursorX - 1) * 2);
    }

    pc::Pc& m_;
    pc::Runtime& rt_;
};

// The program: builds its runtime and state on the machine and runs Main.
void reader_main(pc::Pc& m);

}  // namespace reader
