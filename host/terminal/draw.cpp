// The terminal's picture: the text page (centred, or the part of it in view
// with a line that says how to see it all) or mode 13h, in half blocks or through chafa.
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/terminal/signals.h"
#include "host/terminal/terminal_host.h"

namespace host::terminal {
namespace {

// The last row of a text page (0-based) that shows anything: a character
// other than a blank, or a background that is not black. The shell's prompt
// goes below it, so no way out leaves it over the program's screen.
int last_drawn_row(const uint8_t* cells) {
    for (int row = kMinRows - 1; row > 0; --row) {
        const uint8_t* r = cells + row * kMinColumns * 2;
        for (int x = 0; x < kMinColumns; ++x) {
            const uint8_t ch = r[x * 2], attr = r[x * 2 + 1];
            if ((ch != 0 && ch != ' ' && ch != 0xFF) || (attr & 0x70) != 0) return row;
        }
    }
    return 0;
}

}  // namespace

void TerminalHost::check_size() {
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 || ::ioctl(tty_fd_, TIOCGWINSZ, &ws) == 0) {
        columns_ = ws.ws_col;
        rows_ = ws.ws_row;
    }
    // A terminal that reports no size is taken to be the page's.
    if (columns_ == 0 || rows_ == 0) columns_ = kMinColumns, rows_ = kMinRows;
    encoder_.set_columns(columns_);
    update_fit();
    clear_pending_ = true;
    encoder_.invalidate();
    graphics_.invalidate();
}

// Where the picture goes, and where the prompt would go after a signal.
void TerminalHost::update_fit() {
    if (graphics_shown_) {
        layout_ = graphics_layout(kGraphicsWidth, kGraphicsHeight, columns_, rows_);
        picture_ = picture_layout(how_, CellSize{replies_.cell_width, replies_.cell_height},
                                  columns_, rows_);
    }
    // After a signal the prompt goes below the picture, or below the text
    // page's last drawn row or its cursor as last shown (the program cannot
    // be asked in a handler).
    std::string place = "\x1b[0m";
    append_cursor_move(place, 0,
                       graphics_shown_ ? picture_bottom() : screen_prompt_row(text_prompt_row_));
    const int next = 1 - g_signal.place_at;
    if (copy_to(g_signal.place[next], sizeof g_signal.place[next], g_signal.place_len[next], place))
        g_signal.place_at = next;
}

// The picture's last row in the terminal.
int TerminalHost::picture_bottom() const {
    if (how_ == TerminalGraphics::Off) return layout_.top + layout_.rows - 1;
    return picture_.top + picture_.rows - 1;
}

int TerminalHost::text_prompt_row(pc::Pc& m) const {
    const pc::CursorState c = m.video.cursor();
    return std::max(c.row < kMinRows ? c.row : kMinRows - 1, last_drawn_row(m.video.text_page()));
}

// The terminal row the prompt follows for a page row: under a part of the
// page, the last row (the hint's).
int TerminalHost::screen_prompt_row(int page_row) const {
    if (!view_.whole()) return view_.hint_row >= 0 ? view_.hint_row : rows_ - 1;
    return view_.screen_top + page_row;
}

void TerminalHost::write_all(const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(out_fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pfd{out_fd_, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            return;  // the terminal is gone; its hangup ends the run
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void TerminalHost::flush() {
    if (baud_ > 0 && paced_on_) {
        paced_ += out_;
        out_.clear();
        write_paced();
        return;
    }
    // Unpaced: what waits goes first, in order.
    write_all(paced_.data() + paced_at_, paced_.size() - paced_at_);
    paced_.clear();
    paced_at_ = 0;
    write_all(out_.data(), out_.size());
    out_.clear();
}

// A modem's pace: what waits leaves a fiftieth of a second's worth at a time,
// each piece when the last has had its time on the line.
void TerminalHost::write_paced() {
    const size_t piece = std::max<size_t>(1, baud_ / 10 / 50);
    while (paced_pending()) {
        const uint64_t now = host_now_ns();
        if (now < baud_credit_at_ns_) return;
        const size_t n = std::min(piece, paced_.size() - paced_at_);
        write_all(paced_.data() + paced_at_, n);
        paced_at_ += n;
        baud_credit_at_ns_ = std::max(baud_credit_at_ns_, now) + n * 10'000'000'000ull / baud_;
    }
    paced_.clear();
    paced_at_ = 0;
}

void TerminalHost::present(pc::Pc& m) {
    graphics_pending_ = false;
    const bool graphics = m.vga.graphics_mode();
    if (graphics != graphics_shown_) {
        // A mode switch: the terminal is cleared and drawn anew in the other way.
        graphics_shown_ = graphics;
        update_fit();
        clear_pending_ = true;
    }
    if (!graphics) {
        // The part of the page in view follows its focus; a new part is drawn anew.
        const Viewport view =
            place_page(columns_, rows_, page_focus(m.video.text_page(), m.video.cursor()), view_);
        if (view != view_) {
            view_ = view;
            clear_pending_ = true;
            update_fit();
        }
    }
    if (clear_pending_) {
        // kitty's images stay through a clear: they go with their data.
        if (how_ == TerminalGraphics::Kitty) out_ += "\x1b_Ga=d,d=A,q=2\x1b\\";
        out_ += clear_;
        chafa_.invalidate();
        clear_pending_ = false;
        encoder_.invalidate();
        graphics_.invalidate();
        if (!graphics && view_.hint_row >= 0) {
            append_cursor_move(out_, 0, view_.hint_row);
            out_ += "\x1b[0;7m" + viewport_hint(columns_, rows_) + "\x1b[0m";
        }
    }
    if (graphics) {
        const uint64_t started = host_now_ns();
        pc::render_frame(m.vga, pc::vga_timing::frame_at(m.clock.now_ns()), frame_);
        if (how_ == TerminalGraphics::Off) {
            graphics_.encode(frame_, layout_, out_);
        } else {
            chafa_.encode(frame_, how_, picture_, encoder_.caps().depth,
                          CellSize{replies_.cell_width, replies_.cell_height}, out_);
        }
        if (!out_.empty()) flush();
        // The rate's budget: one redraw a period, and never two within half
        // of one; a picture that took long to make and send (an image of
        // megabytes) waits as long again, so the PC keeps half the time.
        const uint64_t now = host_now_ns();
        next_graphics_ns_ = std::max(next_graphics_ns_ + kGraphicsPeriodNs,
                                     now + std::max(kGraphicsPeriodNs / 2, now - started));
    } else {
        encoder_.encode(m.video.text_page(), text_palette(m.video), m.video.cursor(), out_, view_);
        if (const int row = text_prompt_row(m); row != text_prompt_row_) {
            text_prompt_row_ = row;
            update_fit();
        }
    }
    if (!out_.empty()) flush();
}

// The picture now, unless the terminal shows graphics and the last redraw was
// too recent: then the newest picture is drawn once the rate allows.
// Under --baud a picture waits until the line has carried the last one (the
// newest picture, never a queue of them).
void TerminalHost::present_paced(pc::Pc& m) {
    if (graphics_shown_ && m.vga.graphics_mode() &&
        (host_now_ns() < next_graphics_ns_ || paced_pending())) {
        graphics_pending_ = true;
        return;
    }
    present(m);
}

}  // namespace host::terminal
