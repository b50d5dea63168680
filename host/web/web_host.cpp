// The web page's display: the emulated PC on a canvas, its speaker through
// Web Audio, keys from the page (page.js is the other half).
//
// - The program blocks inside the machine's waits; here the call stack is
//   suspended there (Asyncify) and resumed from the browser's events: a key,
//   an animation frame, the tab hidden or shown.
// - Pacing: real time (host/core/pacing) on the page's clock, the timestamp of the
//   latest animation frame. So the PC runs up to each display refresh and the
//   newest finished frame is drawn then, at 60, 120 or 144 Hz alike. A hidden
//   tab stands the clock still; shown again it goes on from there.
// - With a key script (the page's ?keys=) the run is the headless one:
//   virtual pacing, every output the same, the picture shown now and then
//   and at the end.
// - Picture: the largest 4:3 rectangle that fits the page in device pixels,
//   the same for every mode, scaled here: nearest neighbour where it is a
//   whole multiple of the mode's 4:3 conversion (the headless picture
//   exactly), else sharp-bilinear as the window scales. Only the rows that
//   changed go to the canvas, and that once at most for each animation
//   frame: the frames shown meanwhile are gathered and the newest is put on
//   the canvas when the PC goes to sleep until the next one.
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/dumps.h"
#include "host/core/pacing.h"
#include "host/core/virtual_pacing.h"
#include "host/core/window_layout.h"
#include "host/web/web_keys.h"
#include "intro/image.h"
#include "intro/markup.h"
#include "media/cp437.h"
#include "pc/raster.h"
#include "pc/speaker_sound.h"
#include "pc/vga_timing.h"

namespace {

// The page's side, in page.js (Module.qmz).
EM_JS(double, qmz_clock_ms, (), { return Module.qmz.clock(); });
// Waits until an event is queued or the page's clock reaches deadline_ms
// (negative: for an event alone).
EM_ASYNC_JS(void, qmz_wait, (double deadline_ms), { await Module.qmz.wait(deadline_ms); });
// Lets the browser run (draw, take input) and comes back at once.
EM_ASYNC_JS(void, qmz_yield, (), { await Module.qmz.yieldToPage(); });
// The next queued event: its kind (0 for none), a key's code and key.
EM_JS(int, qmz_take_event, (char* code, char* key, int size, int* modifiers), {
    const e = Module.qmz.takeEvent();
    if (!e) return 0;
    stringToUTF8(e.code || "", code, size);
    stringToUTF8(e.key || "", key, size);
    HEAP32[modifiers >> 2] = e.mods || 0;
    return e.type;
});
// The room for the picture, in device pixels.
EM_JS(void, qmz_area, (int* w, int* h), {
    const a = Module.qmz.area();
    HEAP32[w >> 2] = a.w;
    HEAP32[h >> 2] = a.h;
});
// The rows that changed, as count spans of rows [first, last) in ascending
// order (pairs of ints at spans): only those go to the canvas.
EM_JS(void, qmz_present,
      (const uint32_t* pixels, int w, int h, int x, int y, const int* spans, int count), {
          Module.qmz.present(HEAPU8.buffer, pixels, w, h, x, y,
                             HEAP32.subarray(spans >> 2, (spans >> 2) + 2 * count));
      });
EM_JS(void, qmz_sound, (const int16_t* samples, int count),
      { Module.qmz.sound(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(void, qmz_shown, (double frame, double emulated_ms),
      { Module.qmz.shown(frame, emulated_ms); });
EM_JS(void, qmz_ended, (int status), { Module.qmz.ended(status); });

// The machine of the run on show, for the page's questions about its screen;
// after the run, its last screen.
const pc::Pc* g_machine = nullptr;
std::string g_last_text, g_last_attrs, g_last_view, g_answer;
bool g_start_reader = false;
char g_option_value[4096];

// The program the PC runs, by the name DOS keeps in its memory block
// ("INTRO", "READER"), or "" between programs.
std::string running_program(const pc::Pc& m) {
    const uint16_t psp = m.dos.current_psp();
    if (psp == 0) return {};
    const auto* name = reinterpret_cast<const char*>(m.mem.peek((uint32_t{psp} - 1) * 16 + 8, 8));
    return std::string(name, strnlen(name, 8));
}

// The scroll text the intro's band has taken so far on this pass through it,
// read again from its start on a copy of the intro's data block, so the
// machine is not touched.
std::string scroll_text_taken(const pc::Pc& m) {
    static intro::DataBlock d;
    const uint16_t segment = pc::Dos::program_segment(m.dos.current_psp());
    std::memcpy(&d, m.mem.peek(uint32_t{segment} * 16, sizeof d), sizeof d);
    // 0xFFFF: nothing taken yet (the band starts the text from its first character).
    const auto position = [](uint16_t index) { return index == 0xFFFF ? -1 : int{index}; };
    const int taken = position(d.TextIndex);
    d.TextIndex = 0xFFFF;
    std::string out;
    while (position(d.TextIndex) < taken) {
        const int ch = intro::ReadTextChar(d);
        if (ch == intro::kEndMark || position(d.TextIndex) > taken) break;
        out += media::cp437_utf8(static_cast<uint8_t>(ch));
    }
    return out;
}

// What the screen shows, for the page's screen-reader mode and its copy
// button, one a line: "text" or "graphics", the program running, and in the
// intro what its scroll text has shown.
std::string view_of(const pc::Pc& m) {
    const std::string program = running_program(m);
    std::string out =
        std::string(m.video.text_mode() ? "text" : "graphics") + "\n" + program + "\n";
    if (program == "INTRO" && !m.video.text_mode()) out += scroll_text_taken(m);
    return out;
}

enum Event : int { kNone = 0, kKeyDown = 1, kHidden = 2, kVisible = 3, kResized = 4 };
enum Modifier : int { kShift = 1, kCtrl = 2, kAlt = 4 };

}  // namespace

// The page's questions, asked while the program waits: the text screen as
// 25 lines of Unicode (what=0, for the screen-reader mode and the copy
// button), or its attributes as hex (what=1, for tests). Empty before a run.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmz_screen(int what) {
    if (g_machine == nullptr) return what == 1 ? g_last_attrs.c_str() : g_last_text.c_str();
    g_answer = what == 1 ? host::attr_dump(*g_machine) : host::text_dump(*g_machine);
    return g_answer.c_str();
}

// What the screen shows (view_of above); after the run, at its end.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmz_view() {
    if (g_machine == nullptr) return g_last_view.c_str();
    g_answer = view_of(*g_machine);
    return g_answer.c_str();
}

// Where the page puts an option's value for qmz_check_option.
extern "C" EMSCRIPTEN_KEEPALIVE char* qmz_option_buffer() {
    return g_option_value;
}

// The programs' own parser on an option the page's address gives (0 --keys,
// 1 --until; its value in qmz_option_buffer): its one-line error, or "".
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmz_check_option(int which) {
    static const char* const kOptions[] = {"--keys", "--until"};
    g_option_value[sizeof g_option_value - 1] = '\0';
    std::string option = kOptions[which == 1 ? 1 : 0], value = g_option_value, error;
    char program[] = "quagmz";
    char* argv[] = {program, option.data(), value.data(), nullptr};
    bool help = false;
    g_answer = host::parse_options(3, argv, error, help) ? "" : error;
    return g_answer.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE void qmz_start_reader(int reader) {
    g_start_reader = reader != 0;
}

namespace host {

const pc::Pc* web_machine() {
    return g_machine;
}

const char* web_start_command() {
    return g_start_reader ? " /C READER" : " /C QUAGMZ.BAT";
}

namespace {

// A run shown on the page draws and yields at least this often while it
// runs on virtual time, so the page stays live.
constexpr double kVirtualYieldMs = 50;
// A wait longer than this (a program loading, a delay) shows the screen as
// it stands while it lasts: its frames are run only once it is over.
constexpr uint64_t kLongWaitNs =
    2 * pc::vga_timing::kFrameNumerator / pc::vga_timing::kFrameDenominator;

class WebHost final : public Host, private PacedHost, private SoundSink {
  public:
    WebHost(const Options& options, KeyScript& script, Outputs& outputs)
        : Host(script),
          outputs_(outputs),
          blink_(options.blink),
          // A key script or --until is a run to compare with headless: the
          // headless display's virtual pacing.
          virtual_(!options.keys.empty() || options.until_ms.has_value()),
          virtual_pacing_(script, outputs),
          pacing_(*this, script),
          filter_(50) {}  // the page's volume control scales what the speaker gives

    void begin(pc::Pc& m) override {
        g_machine = &m;
        if (!virtual_) outputs_.add(static_cast<SoundSink&>(*this));
        pacing_.start();
    }
    void key_wait(pc::Pc& m, pc::KeyWait why) override;
    void wait_until(pc::Pc& m, uint64_t t_ns) override;
    void frame(pc::Pc& m, uint64_t frame) override;
    void finish(pc::Pc& m, int status) override;
    // What DOS writes stays on the PC's screen, which the page shows.
    void standard_output(pc::Pc&, uint8_t) override {}

  private:
    // PacedHost
    int64_t clock_ns() const override { return static_cast<int64_t>(qmz_clock_ms() * 1e6); }
    void wait_events(pc::Pc& m, int64_t timeout_ns) override;
    uint64_t show_while_waiting(pc::Pc& m, pc::KeyWait why) override;
    // SoundSink
    using SoundSink::finish;
    void take(const std::vector<int16_t>& samples) override;

    // Takes the queued events: keys into the PC (unless the run is scripted).
    void handle_events(pc::Pc& m);
    // The picture of that frame, for the canvas's next update.
    void show(pc::Pc& m, uint64_t frame);
    // Puts what was shown since the last update on the canvas.
    void flush();
    void present(const std::vector<uint8_t>* changed);

    Outputs& outputs_;
    bool blink_;
    bool virtual_;
    VirtualPacing virtual_pacing_;
    Pacing pacing_;
    window::SpeakerFilter filter_;
    std::vector<int16_t> filtered_;

    pc::FrameRaster raster_;
    std::vector<uint32_t> pixels_;  // the scaled picture, as the canvas holds it
    std::vector<window::RowSpan> spans_;
    window::Rect shown_at_{};
    int shown_w_ = 0, shown_h_ = 0;  // the picture's own size when last drawn
    window::SharpScaler scaler_;
    pc::Frame bgr_;  // the picture with red and blue swapped, for the scaler
    // The picture's rows drawn anew since the canvas was last updated.
    std::vector<uint8_t> pending_rows_;
    bool pending_ = false;
    bool redraw_ = true;
    // Samples of silence sent since the last sound (see take).
    uint64_t silent_samples_ = 0;
    bool hidden_ = false;
    bool blinks_ = false;
    bool skipped_ = false;  // the last frame was not shown: the PC is catching up
    double yielded_ms_ = 0;
};

void WebHost::handle_events(pc::Pc& m) {
    char code[32], key[32];
    int modifiers = 0;
    for (int e; (e = qmz_take_event(code, key, sizeof code, &modifiers)) != kNone;) {
        switch (e) {
            case kKeyDown:
                if (virtual_) break;  // a scripted run takes its keys from the script
                if (const auto k = web::pc_key(code, key,
                                               {(modifiers & kShift) != 0, (modifiers & kCtrl) != 0,
                                                (modifiers & kAlt) != 0}))
                    deliver(m, *k);  // a full buffer drops it, as on the PC
                break;
            case kHidden:
                // The PC stands still while nobody sees it.
                if (!hidden_ && !virtual_) pacing_.set_rate(0);
                hidden_ = true;
                break;
            case kVisible:
                if (hidden_ && !virtual_) pacing_.set_rate(1);
                hidden_ = false;
                redraw_ = true;
                break;
            case kResized:
                redraw_ = true;
                break;
            default:
                break;
        }
    }
}

void WebHost::wait_events(pc::Pc& m, int64_t timeout_ns) {
    if (timeout_ns != 0) {
        // The PC sleeps: the browser draws next, so the canvas gets its
        // picture now, once for every frame the PC ran since it last slept.
        flush();
        const double deadline =
            timeout_ns < 0 ? -1.0 : qmz_clock_ms() + static_cast<double>(timeout_ns) / 1e6;
        qmz_wait(deadline);
    }
    handle_events(m);
}

void WebHost::wait_until(pc::Pc& m, uint64_t t_ns) {
    if (virtual_) return;
    // The frames of a wait are run once it is over, so before the page
    // sleeps the canvas gets the screen as it stands: what was drawn since the
    // last frame (the prompt before a program loads), or since the frames
    // skipped while the PC caught up with the page's clock. Through a long
    // wait a blinking cursor blinks on.
    if (pacing_.host_emulated() < t_ns && (skipped_ || t_ns > m.clock.now_ns() + kLongWaitNs)) {
        skipped_ = false;
        const uint64_t now = m.clock.now_ns();
        const bool blinks = t_ns > now + kLongWaitNs &&
                            window::picture_blinks(m.vga, pc::vga_timing::frame_at(now), blink_);
        for (uint64_t at = now;;) {
            show(m, pc::vga_timing::frame_at(at));
            if (!blinks || hidden_) break;
            const uint64_t next =
                pc::vga_timing::frame_start_ns((pc::vga_timing::frame_at(at) / 8 + 1) * 8);
            if (next >= t_ns) break;
            pacing_.sleep_until(m, next);
            at = next;
        }
    }
    pacing_.sleep_until(m, t_ns);
}

void WebHost::frame(pc::Pc& m, uint64_t frame) {
    if (virtual_) {
        virtual_pacing_.frame(m, frame);
        // The page is drawn and stays live now and then on the way.
        const double now = emscripten_get_now();
        if (now - yielded_ms_ >= kVirtualYieldMs) {
            show(m, frame);
            flush();
            qmz_yield();
            handle_events(m);
            yielded_ms_ = emscripten_get_now();
        }
        return;
    }
    script_.check_frame(frame);
    outputs_.frame(m, frame);
    // A program that draws without waiting is held to the page's clock here.
    pacing_.sleep_until(m, pc::vga_timing::frame_start_ns(frame));
    handle_events(m);
    // A frame whose showing is over already (a catch-up) is never seen: the
    // newest one is, at the display's next refresh.
    skipped_ = pc::vga_timing::frame_start_ns(frame + 1) <= pacing_.host_emulated();
    if (!skipped_) show(m, frame);
}

void WebHost::show(pc::Pc& m, uint64_t frame) {
    raster_.render(m.vga, frame, blink_);
    qmz_shown(static_cast<double>(frame), static_cast<double>(m.clock.now_ns()) / 1e6);
    if (!raster_.changed()) return;  // nothing new: no work for the page
    const std::vector<uint8_t>& changed = raster_.changed_rows();
    if (pending_rows_.size() != changed.size()) {
        pending_rows_.assign(changed.size(), 1);  // another mode: all of it
    } else {
        for (size_t y = 0; y < changed.size(); ++y) pending_rows_[y] |= changed[y];
    }
    pending_ = true;
}

void WebHost::flush() {
    if (!pending_ && !redraw_) return;  // nothing new: no work for the page
    present(pending_ ? &pending_rows_ : nullptr);
    pending_ = false;
    std::fill(pending_rows_.begin(), pending_rows_.end(), 0);
}

void WebHost::present(const std::vector<uint8_t>* changed) {
    const pc::Frame& shown = raster_.picture();
    if (shown.width == 0) return;
    int area_w = 0, area_h = 0;
    qmz_area(&area_w, &area_h);
    // One size for the intro and the reader: the page's room, not the mode,
    // sets it.
    const window::Rect r = window::picture_rect(std::max(area_w, 1), std::max(area_h, 1),
                                                shown.width, shown.height, true);
    const window::Rect shape = window::monitor_shape(shown.width, shown.height);
    const int n = r.w / shape.w;
    const bool sharp = !(n >= 1 && r.w == shape.w * n && r.h == shape.h * n);
    const bool whole = redraw_ || changed == nullptr || !(r == shown_at_) ||
                       shown.width != shown_w_ || shown.height != shown_h_;
    redraw_ = false;
    spans_.clear();
    if (whole) {
        pixels_.assign(static_cast<size_t>(r.w) * r.h, 0);
        spans_.push_back({0, r.h});
    } else if (sharp) {
        scaler_.changed_spans(*changed, shown.height, r.h, spans_);
    } else {
        window::changed_spans(*changed, shown.height, r.h, spans_);
    }
    if (spans_.empty()) return;
    shown_at_ = r;
    shown_w_ = shown.width;
    shown_h_ = shown.height;
    if (sharp) {
        // The scaler gives 0xAARRGGBB; from blue, green, red it gives the
        // canvas's bytes R, G, B, A (red and blue blend alike). So the rows
        // that changed are copied so: fewer pixels than the scaled ones.
        if (bgr_.width != shown.width || bgr_.height != shown.height) {
            bgr_.width = shown.width;
            bgr_.height = shown.height;
            bgr_.rgb.resize(shown.rgb.size());
        }
        const size_t row_bytes = static_cast<size_t>(shown.width) * 3;
        for (int y = 0; y < shown.height; ++y) {
            if (!whole && !(*changed)[y]) continue;
            const uint8_t* from = &shown.rgb[y * row_bytes];
            uint8_t* to = &bgr_.rgb[y * row_bytes];
            for (size_t i = 0; i < row_bytes; i += 3) {
                to[i] = from[i + 2];
                to[i + 1] = from[i + 1];
                to[i + 2] = from[i];
            }
        }
        scaler_.scale(bgr_, r.w, r.h, pixels_.data(), r.w, spans_);
    } else {
        window::scale_picture(shown, r.w, r.h, pixels_.data(), r.w, spans_,
                              window::PixelOrder::Rgba);
    }
    static_assert(sizeof(window::RowSpan) == 2 * sizeof(int),
                  "spans go to the page as pairs of ints");
    qmz_present(pixels_.data(), r.w, r.h, r.x, r.y, &spans_.front().first,
                static_cast<int>(spans_.size()));
}

void WebHost::key_wait(pc::Pc& m, pc::KeyWait why) {
    if (virtual_) {
        virtual_pacing_.key_wait(m, why);
        return;
    }
    // Whether to wake for the blink is asked once a wait: rendering three
    // phases is not free.
    blinks_ = why == pc::KeyWait::Read &&
              window::picture_blinks(m.vga, pc::vga_timing::frame_at(m.clock.now_ns()), blink_);
    pacing_.key_wait(m, why);
}

uint64_t WebHost::show_while_waiting(pc::Pc& m, pc::KeyWait) {
    show(m, pc::vga_timing::frame_at(m.clock.now_ns()));
    if (!blinks_ || hidden_) return kNeverNs;
    // Wake for the next phase change and show it; else the page does nothing.
    const uint64_t next = (pc::vga_timing::frame_at(pacing_.host_emulated()) / 8 + 1) * 8;
    return pacing_.real_when(pc::vga_timing::frame_start_ns(next));
}

void WebHost::take(const std::vector<int16_t>& raw) {
    filter_.process(raw, filtered_);
    if (hidden_ || filtered_.empty()) return;  // a hidden tab is silent
    // A second of silence goes out (a rest in a tune keeps its length), then
    // none until the speaker sounds again: the page lets its audio device go
    // when no samples come, so a silent program costs no sound work.
    if (std::all_of(filtered_.begin(), filtered_.end(), [](int16_t v) { return v == 0; })) {
        if (silent_samples_ >= pc::SpeakerSound::kSampleRate) return;
        silent_samples_ += filtered_.size();
    } else {
        silent_samples_ = 0;
    }
    qmz_sound(filtered_.data(), static_cast<int>(filtered_.size()));
}

void WebHost::finish(pc::Pc& m, int status) {
    outputs_.sound(m);
    // The picture on show at the end, as a headless --screenshot takes it.
    raster_.render(m.vga, pc::vga_timing::frame_at(m.clock.now_ns()), blink_);
    qmz_shown(static_cast<double>(pc::vga_timing::frame_at(m.clock.now_ns())),
              static_cast<double>(m.clock.now_ns()) / 1e6);
    redraw_ = true;
    pending_ = false;
    present(nullptr);
    g_last_text = text_dump(m);
    g_last_attrs = attr_dump(m);
    g_last_view = view_of(m);
    g_machine = nullptr;
    qmz_ended(status);
}

}  // namespace

std::unique_ptr<Host> make_web_host(const Options& options, KeyScript& script, Outputs& outputs) {
    return std::make_unique<WebHost>(options, script, outputs);
}

}  // namespace host
