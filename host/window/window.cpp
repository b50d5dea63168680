// The window display: the emulated PC's monitor in a desktop window through
// SDL2, its speaker through SDL's audio device, keys from the window.
//
// - Picture: the raster's frame is presented once per displayed frame and
//   whenever the program waits for a key, scaled here on the CPU (to the 4:3
//   shape a VGA monitor gave it, sharp-bilinear: a whole multiple, then one
//   linear step to the final size) into the window's own surface, so the
//   pixels are exactly the same on every desktop. Only the pixels that
//   changed since the last present are scaled again, and only the
//   rectangles around them go to the screen. Frames
//   already over in host time when they are reported (a catch-up after a
//   wait) are skipped: the newest one is shown.
// - Pacing: real time (host/core/pacing), sleeping in SDL_WaitEventTimeout; a
//   program waiting for a key sleeps until a key comes, waking only when the
//   picture would change (the blink and cursor phases) if anything blinks.
//   Pause and fast-forward set the pacing's rate.
// - Sound: the speaker's samples come from the run's outputs at every frame,
//   are filtered and queued to the audio device; the queue is held near 75 ms
//   so the sound stays in step with the picture.
#include "host/window/window.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/key_script.h"
#include "host/core/outputs.h"
#include "host/core/pacing.h"
#include "host/core/settings.h"
#include "host/window/sdl_functions.h"
#ifdef QUAGMZ_HAVE_VIDEO
#include "host/record/recorder.h"
#endif
#include "host/core/window_layout.h"
#include "host/window/window_keys.h"
#include "media/png.h"
#include "pc/raster.h"
#include "pc/speaker_sound.h"
#include "pc/timing.h"
#include "pc/vga_timing.h"
#include "util/printable.h"

namespace host {
namespace {

using window::Rect;

constexpr int kClosedStatus = 130;
constexpr unsigned kFastRate = 4;

constexpr uint64_t kTitleMessageNs = 2000 * pc::timing::kNsPerMs;
// A look for events without waiting is skipped this soon after the last: each
// look reads the X connection several times, and a frame takes several looks
// (its start, a key poll, the sleeps); keys come no later than this.
constexpr uint64_t kEventLookGapNs = 2 * pc::timing::kNsPerMs;
// A wait for an emulated time (the retrace, a frame's start, a tick) sleeps
// without looking for events, which only the next frame's look takes: each
// look costs a dozen reads of the X connection. A longer wait looks this often.
constexpr int64_t kTimedSleepSliceNs = 20 * pc::timing::kNsPerMs;
// The audio device's buffer, in samples: 43 ms, a wake-up of the device's
// thread 23 times a second.
constexpr uint16_t kDeviceBuffer = 2048;
// The audio queue's aim and its ceiling, in samples: the aim, 75 ms, holds
// a device buffer and the frames' uneven arrival besides.
constexpr uint32_t kQueueTarget = pc::SpeakerSound::kSampleRate * 3 / 40;
constexpr uint32_t kQueueCeiling = pc::SpeakerSound::kSampleRate * 3 / 20;

// The window's own keys, shown in the title while F1 is on.
#ifdef QUAGMZ_HAVE_VIDEO
constexpr const char* kHelp =
    "Pause/F11 pause, hold F10 4x speed, F12 screenshot, Ctrl+Alt+F5 or Ctrl+F12 video, "
    "Alt+Enter full screen, Ctrl+Up/Down volume";
// Pictures a recording may hold waiting for its encoder (about a second of
// frames): a slow moment of the encoder passes unseen; a longer one holds the
// PC (the video never loses a frame).
constexpr size_t kRecordingQueue = 64;
#else
constexpr const char* kHelp =
    "Pause/F11 pause, hold F10 4x speed, F12 screenshot, Alt+Enter full screen, Ctrl+Up/Down "
    "volume";
#endif
// A press of Ctrl+Up or Ctrl+Down moves the volume this far (of 0-100).
constexpr int kVolumeStep = 10;

// ALSA's library writes lines of its own to standard error when there is no
// sound card (eight before SDL gives up); SDL loads it when its audio starts,
// and the library loaded here first is the same one, holding this handler,
// which says nothing: the run's one line about the sound is ours.
void say_nothing(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
    static LoadedLibraries alsa{"libasound.so.2"};
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    int (*set_handler)(ErrorHandler) = nullptr;
    if (alsa.ok() && alsa.find("snd_lib_error_set_handler", set_handler)) set_handler(&say_nothing);
}

// Standard error to /dev/null while it lives: the sound libraries with no
// way to quiet them (sndio, JACK) write there while SDL looks for a device.
// Nothing else runs meanwhile.
class StderrSilenced {
  public:
    StderrSilenced() {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~StderrSilenced() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrSilenced(const StderrSilenced&) = delete;
    StderrSilenced& operator=(const StderrSilenced&) = delete;

  private:
    int saved_ = -1;
};

// Whether an OpenGL renderer here runs on a GPU: one on Mesa's software
// rasterizers (a desktop without a GPU, Xvfb) costs more than the plain
// framebuffer and has no refresh to wait for anyway. Tried on a hidden window.
bool gpu_renderer_available() {
    SDL_Window* probe =
        sdl::lib.SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (probe == nullptr) return false;
    bool gpu = false;
    if (SDL_Renderer* r = sdl::lib.SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo info{};
        using GetString = const unsigned char* (*)(unsigned);
        const auto get_string =
            reinterpret_cast<GetString>(sdl::lib.SDL_GL_GetProcAddress("glGetString"));
        if (sdl::lib.SDL_GetRendererInfo(r, &info) == 0 &&
            std::strncmp(info.name, "opengl", 6) == 0 && get_string != nullptr) {
            const auto* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
            gpu = name != nullptr && std::strstr(name, "llvmpipe") == nullptr &&
                  std::strstr(name, "softpipe") == nullptr &&
                  std::strstr(name, "Software") == nullptr;
        }
        sdl::lib.SDL_DestroyRenderer(r);
    }
    sdl::lib.SDL_DestroyWindow(probe);
    return gpu;
}

class WindowHost final : public Host, private PacedHost, private SoundSink {
  public:
    WindowHost(const Options& options, KeyScript& script, Outputs& outputs,
               std::string program_name, const std::string& title_name, std::string screenshot_dir)
        : Host(script),
          options_(options),

          outputs_(outputs),
          name_(std::move(program_name)),
          title_name_(title_name.empty() ? "qUaGMiReZ" : "qUaGMiReZ " + title_name),
          screenshot_dir_(std::move(screenshot_dir)),
          pacing_(*this, script),
          volume_(options.volume),
          filter_(options.volume) {}
    ~WindowHost() override { close(); }

    void begin(pc::Pc& m) override;
    void key_wait(pc::Pc& m, pc::KeyWait why) override;
    void wait_until(pc::Pc& m, uint64_t t_ns) override;
    void frame(pc::Pc& m, uint64_t frame) override;
    void finish(pc::Pc& m, int status) override;

  private:
    uint64_t real_now() const { return pacing_.real_now(); }
    uint64_t host_emulated() const { return pacing_.host_emulated(); }
    // PacedHost
    void wait_events(pc::Pc& m, int64_t timeout_ns) override;
    uint64_t show_while_waiting(pc::Pc& m, pc::KeyWait why) override;

    void handle(pc::Pc& m, const SDL_Event& e);
    // The pacing's sleep_until as a timed wait (see kTimedSleepSliceNs).
    void sleep_until(pc::Pc& m, uint64_t t_ns);

    void show(pc::Pc& m, uint64_t frame);
    // Shows the picture: only the pixels that changed in the source rows
    // marked in changed (of those marked in pixels, when given: the
    // raster's changed pixels) when the layout is as before, all of it
    // without changed.
    void present(const std::vector<uint8_t>* changed = nullptr,
                 const std::vector<uint64_t>* pixels = nullptr);
    // present(), step by step.
    bool output_size(int& w, int& h, SDL_Surface*& surface);
    bool size_picture(const Rect& r, bool& whole);
    void scale_changes(const pc::Frame& shown, const std::vector<uint8_t>* changed,
                       const std::vector<uint64_t>* pixels, SDL_Surface* surface, const Rect& r,
                       bool in_place, bool whole);
    void present_rendered(const Rect& r);
    void present_surface(SDL_Surface* surface, const Rect& r, bool in_place, bool whole);
    // SoundSink: the speaker's samples, to the audio device.
    void take(const std::vector<int16_t>& samples) override;
    void take_screenshot();
    // Ctrl+Alt+F5: starts a recording, or ends the one running.
    void toggle_recording(pc::Pc& m);
    // Tells of recordings whose files are written (all: waits for them).
    void check_recordings(bool wait);
    void set_title();
    void set_fast(bool fast);
    void pause_here(pc::Pc& m);
    void change_volume(int by);
    void show_message(const std::string& message);
    // The volume and full screen as the window left them, into the settings file.
    void remember();
    void close();

    Options options_;

    Outputs& outputs_;
    std::string name_;        // in messages
    std::string title_name_;  // the title's start
    std::string screenshot_dir_;
    SDL_Window* window_ = nullptr;
    // With vsync the picture goes through a renderer whose present waits for
    // the display's refresh; else straight into the window's framebuffer.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Surface* picture_ = nullptr;  // the scaled picture, ARGB8888, when not scaled in place
    Rect shown_at_{};                 // where it went last time, in a window of shown_in_
    int shown_in_w_ = 0, shown_in_h_ = 0;
    SDL_AudioDeviceID audio_ = 0;
    bool no_sound_ = false;  // sound was wanted and no device opened
    bool sdl_up_ = false;

    Pacing pacing_;

    bool fast_ = false;
    bool pause_requested_ = false;
    bool paused_ = false;
    bool fullscreen_ = false;
    bool keys_shown_ = false;  // F1: the title lists the window's keys
    int volume_ = 50;
    bool redraw_ = true;
    uint64_t title_message_until_ = 0;  // real time; 0: no message shown
    uint64_t events_looked_at_ = 0;     // real time of the last look for events
    bool timed_wait_ = false;           // in a wait for an emulated time
    std::string title_message_;

    pc::FrameRaster raster_;  // the picture on show
    window::SharpScaler scaler_;
    std::vector<Rect> drawn_;  // what the last present drew, in the picture
    std::vector<SDL_Rect> rects_;
    uint64_t shown_frame_ = 0;
    bool blinks_ = false;  // the picture of the current key wait changes by itself

    window::SpeakerFilter filter_;
    std::vector<int16_t> filtered_;
    bool finished_ = false;
#ifdef QUAGMZ_HAVE_VIDEO
    std::unique_ptr<VideoFile> recording_;
    std::vector<std::unique_ptr<VideoFile>> writing_;  // ended, their encoders finishing
#endif
};

void WindowHost::begin(pc::Pc&) {
    // Without a desktop SDL would try the console's framebuffer; a user
    // choosing that sets SDL_VIDEODRIVER.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!display_available() && (driver == nullptr || *driver == '\0'))
        throw std::runtime_error(
            "cannot open a window: no desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    // SDL is loaded with the first window, not at every start.
    if (std::string why; !sdl::load(why)) throw std::runtime_error("cannot open a window: " + why);
    // SDL's own log lines stay off the terminal: what fails is said in ours.
    sdl::lib.SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    sdl::lib.SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The picture is scaled here already: the window's plain framebuffer
    // (shared memory on X11) takes it at a memcpy's cost, where an OpenGL
    // framebuffer on a desktop without a GPU costs a third of a core.
    sdl::lib.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl::lib.SDL_Init(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("cannot open a window: ") + sdl::lib.SDL_GetError());
    sdl_up_ = true;

    int scale = options_.scale;
    if (scale == 0) {
        SDL_Rect desk{0, 0, 0, 0};
        scale = sdl::lib.SDL_GetDisplayUsableBounds(0, &desk) == 0
                    ? window::default_scale(desk.w, desk.h)
                    : 1;
    }
    const Rect shape = window::monitor_shape(720, 400);
    window_ =
        sdl::lib.SDL_CreateWindow(name_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  shape.w * scale, shape.h * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr)
        throw std::runtime_error(std::string("cannot open a window: ") + sdl::lib.SDL_GetError());
    sdl::lib.SDL_SetWindowMinimumSize(window_, 320, 240);
    if (options_.fullscreen) {
        fullscreen_ = sdl::lib.SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
        if (!fullscreen_)
            std::fprintf(stderr, "%s: no full screen: %s\n", name_.c_str(),
                         sdl::lib.SDL_GetError());
    }
    if (options_.vsync.value_or(gpu_renderer_available())) {
        renderer_ = sdl::lib.SDL_CreateRenderer(
            window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr)
            std::fprintf(stderr, "%s: no vsync: %s\n", name_.c_str(), sdl::lib.SDL_GetError());
    }
    sdl::lib.SDL_StopTextInput();  // keys come as key presses; no input method in between
    set_title();

    if (!options_.mute) {
        // No sound device is no reason not to run: the picture goes on, silent.
        quiet_alsa();
        std::string why;
        {
            const StderrSilenced quiet;
            if (sdl::lib.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                SDL_AudioSpec want{}, have{};
                want.freq = static_cast<int>(pc::SpeakerSound::kSampleRate);
                want.format = AUDIO_S16SYS;
                want.channels = 1;
                want.samples = kDeviceBuffer;
                audio_ = sdl::lib.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            }
            if (audio_ == 0) why = sdl::lib.SDL_GetError();
        }
        if (audio_ != 0) sdl::lib.SDL_PauseAudioDevice(audio_, 0);
        if (audio_ != 0) outputs_.add(static_cast<SoundSink&>(*this));
        no_sound_ = audio_ == 0;
        if (no_sound_)
            std::fprintf(stderr, "%s: no sound: %s\n", name_.c_str(), util::printable(why).c_str());
        set_title();
    }
    // The PC starts now, with its window and sound there: no time spent
    // opening them is caught up afterwards.
    pacing_.start();
}

void WindowHost::set_title() {
    if (window_ == nullptr) return;
    // The name, what is going on, then a message, the keys or where to find them.
    std::string title = title_name_;
    // The frame on show, so a paused picture can be found again headless.
    if (paused_) title += " [paused, frame " + std::to_string(shown_frame_) + "]";
    if (fast_) title += " [4x]";
#ifdef QUAGMZ_HAVE_VIDEO
    if (recording_) title += " [recording " + recording_->path() + "]";
#endif
    if (options_.mute) {
        title += " [muted]";
    } else if (no_sound_) {
        title += " [no sound]";
    }
    title += " - ";
    if (title_message_until_ != 0) {
        title += title_message_;
    } else if (keys_shown_) {
        title += std::string(kHelp) + "; F1 or Esc: hide";
    } else {
        title += "F1: keys";
    }
    sdl::lib.SDL_SetWindowTitle(window_, title.c_str());
}

void WindowHost::set_fast(bool fast) {
    if (fast == fast_) return;
    fast_ = fast;
    if (!paused_) pacing_.set_rate(fast ? kFastRate : 1);
    set_title();
}

void WindowHost::handle(pc::Pc& m, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            throw RunEnded{kClosedStatus};
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED) {
                redraw_ = true;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                set_fast(false);  // its key release goes elsewhere
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                throw RunEnded{kClosedStatus};
            }
            return;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_F10) set_fast(false);
            return;
        case SDL_KEYDOWN:
            break;
        default:
            return;
    }
    const SDL_Keycode sym = e.key.keysym.sym;
    const uint16_t mod = e.key.keysym.mod;
    const bool first = e.key.repeat == 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    // The host's own keys, which the PC never sees. F1 (no Shift, Ctrl or
    // Alt) lists them in the title; again, or Esc, hides the list.
    const bool plain = (mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) == 0;
    if ((sym == SDLK_F1 && plain) || (sym == SDLK_ESCAPE && keys_shown_)) {
        if (first) {
            keys_shown_ = sym == SDLK_F1 && !keys_shown_;
            set_title();
        }
        return;
    }
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
        if (first) {
            fullscreen_ = !fullscreen_;
            sdl::lib.SDL_SetWindowFullscreen(window_,
                                             fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            redraw_ = true;
        }
        return;
    }
    // Ctrl+Up and Ctrl+Down have no code on the PC's keyboard BIOS: they are free for the host.
    if (ctrl && (sym == SDLK_UP || sym == SDLK_DOWN)) {
        change_volume(sym == SDLK_UP ? kVolumeStep : -kVolumeStep);
        return;
    }
    if (sym == SDLK_F11 || (sym == SDLK_PAUSE && !ctrl)) {
        if (!first) return;
        if (paused_) {
            paused_ = false;
            pacing_.set_rate(fast_ ? kFastRate : 1);
            if (audio_ != 0) sdl::lib.SDL_PauseAudioDevice(audio_, 0);
            set_title();
        } else {
            pause_requested_ = !pause_requested_;
        }
        return;
    }
    if (sym == SDLK_F10) {
        set_fast(true);
        return;
    }
#ifdef QUAGMZ_HAVE_VIDEO
    // Ctrl+Alt+F5 as DOS emulators have it, and Ctrl+F12 beside the
    // screenshot's key for desktops that keep Ctrl+Alt+F5 for themselves (X
    // and Linux consoles switch to console 5 with it, and the window never
    // sees it).
    if ((sym == SDLK_F5 && ctrl && (mod & KMOD_ALT)) || (sym == SDLK_F12 && ctrl)) {
        if (first) toggle_recording(m);
        return;
    }
#endif
    if (sym == SDLK_F12) {
        if (first) take_screenshot();
        return;
    }
    if (paused_) return;  // a paused PC takes no keys
    if (const auto k = window::pc_key(sym, mod))
        deliver(m, *k);  // a full buffer drops it, as on the PC
}

void WindowHost::show_message(const std::string& message) {
    title_message_ = message;
    title_message_until_ = real_now() + kTitleMessageNs;
    set_title();
}

void WindowHost::change_volume(int by) {
    volume_ = std::clamp(volume_ + by, 0, 100);
    filter_.set_volume(volume_);
    show_message("volume " + std::to_string(volume_) + (audio_ == 0 ? " (no sound)" : ""));
}

void WindowHost::remember() {
    if (options_.settings_file.empty()) return;  // --no-config, or no home to keep it in
    std::vector<Setting> changed;
    if (volume_ != options_.volume) changed.emplace_back("volume", std::to_string(volume_));
    if (fullscreen_ != options_.fullscreen)
        changed.emplace_back("fullscreen", fullscreen_ ? "on" : "off");
    if (changed.empty()) return;
    std::string error;
    if (!remember_settings(options_.settings_file, changed, error))
        std::fprintf(stderr, "%s: settings not remembered: %s\n", name_.c_str(),
                     util::printable(error).c_str());
}

#ifdef QUAGMZ_HAVE_VIDEO
void WindowHost::toggle_recording(pc::Pc& m) {
    if (recording_) {
        // Its sound up to now, then the encoder finishes on its own thread.
        outputs_.sound(m);
        outputs_.remove(static_cast<FrameSink&>(*recording_));
        outputs_.remove(recording_->sound());
        recording_->end();
        writing_.push_back(std::move(recording_));
        set_title();
        return;
    }
    VideoOptions o = options_.video;
    const video::Format format =
        video::format_of(o.path).value_or(video::Format::Mp4);  // the --video format, else .mp4
    o.path = dated_video_path(screenshot_dir_, format);
    o.from_ms = 0;
    o.to_ms.reset();
    // From the next frame on, with the sound from its start.
    const uint64_t from =
        pc::vga_timing::frame_start_ns(pc::vga_timing::frame_at(m.clock.now_ns()) + 1);
    outputs_.sound(m);
    auto file = std::make_unique<VideoFile>(o, from, 0, kRecordingQueue);
    if (file->failed()) {
        show_message("video not started: " + file->open_error());
        return;
    }
    outputs_.add(file->sound());
    file->set_next_sample(outputs_.samples_rendered());  // as the outputs now count them
    outputs_.add(static_cast<FrameSink&>(*file));
    recording_ = std::move(file);
    set_title();
}

void WindowHost::check_recordings(bool wait) {
    for (auto it = writing_.begin(); it != writing_.end();) {
        if (!wait && !(*it)->done()) {
            ++it;
            continue;
        }
        std::vector<std::string> errors;
        const bool written = (*it)->finish(errors);
        if (wait && !errors.empty())
            std::fprintf(stderr, "%s: %s\n", name_.c_str(), errors.front().c_str());
        show_message(written ? "video: " + (*it)->path() : "video not written: " + errors.front());
        it = writing_.erase(it);
    }
}
#endif

void WindowHost::wait_events(pc::Pc& m, int64_t timeout_ns) {
#ifdef QUAGMZ_HAVE_VIDEO
    if (!writing_.empty()) check_recordings(false);
#endif
    // The screenshot message leaves the title on time.
    if (title_message_until_ != 0) {
        const uint64_t now = real_now();
        if (now >= title_message_until_) {
            title_message_until_ = 0;
            set_title();
        } else if (timeout_ns < 0 ||
                   static_cast<uint64_t>(timeout_ns) > title_message_until_ - now) {
            timeout_ns = static_cast<int64_t>(title_message_until_ - now);
        }
    }
    if (timed_wait_ && timeout_ns > 0) {
        const int64_t slice = std::min(timeout_ns, kTimedSleepSliceNs);
        const timespec ts{static_cast<time_t>(slice / 1'000'000'000),
                          static_cast<long>(slice % 1'000'000'000)};
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
        if (slice == timeout_ns) return;
        timeout_ns = 0;  // a long wait: a look between its slices
    }
    if (timeout_ns == 0 && real_now() - events_looked_at_ < kEventLookGapNs) return;
    SDL_Event e;
    bool got;
    if (timeout_ns < 0) {
        got = sdl::lib.SDL_WaitEvent(&e) != 0;
    } else if (timeout_ns == 0) {
        got = sdl::lib.SDL_PollEvent(&e) != 0;
    } else {
        const int64_t ms = (timeout_ns + 999'999) / 1'000'000;  // never wake before the time
        got = sdl::lib.SDL_WaitEventTimeout(
                  &e, static_cast<int>(std::min<int64_t>(ms, 1'000'000))) != 0;
    }
    events_looked_at_ = real_now();
    if (!got) return;
    handle(m, e);
    while (sdl::lib.SDL_PollEvent(&e)) handle(m, e);
    if (redraw_) present();
}

void WindowHost::sleep_until(pc::Pc& m, uint64_t t_ns) {
    const bool was = timed_wait_;
    timed_wait_ = true;
    try {
        pacing_.sleep_until(m, t_ns);
    } catch (...) {
        timed_wait_ = was;
        throw;
    }
    timed_wait_ = was;
}

void WindowHost::wait_until(pc::Pc& m, uint64_t t_ns) {
    sleep_until(m, t_ns);
}

void WindowHost::pause_here(pc::Pc& m) {
    pause_requested_ = false;
    paused_ = true;
    pacing_.set_rate(0);
    if (audio_ != 0) sdl::lib.SDL_PauseAudioDevice(audio_, 1);
    set_title();
    while (paused_) wait_events(m, -1);
}

void WindowHost::frame(pc::Pc& m, uint64_t frame) {
    if (pause_requested_) pause_here(m);
    script_.check_frame(frame);
    outputs_.frame(m, frame);
    // A program that draws without waiting is held to real time here.
    sleep_until(m, pc::vga_timing::frame_start_ns(frame));
    wait_events(m, 0);  // the frame's look for events
    // A frame whose showing is over already (a catch-up) is never seen.
    if (pc::vga_timing::frame_start_ns(frame + 1) <= host_emulated()) return;
    show(m, frame);
}

void WindowHost::show(pc::Pc& m, uint64_t frame) {
    shown_frame_ = frame;
    // Only the rows that changed are drawn, scaled and sent to the window
    // (the intro's band, the rows a palette cycle recolours).
    raster_.render(m.vga, frame, options_.blink);
    if (!redraw_ && !raster_.changed()) return;
    present(&raster_.changed_rows(), &raster_.changed_pixels());
}

// Whether the window's framebuffer holds pixels as scale_picture writes them
// (0xXXRRGGBB), so the picture is scaled straight into it.
bool scales_in_place(const SDL_Surface* surface) {
    const Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

void WindowHost::present(const std::vector<uint8_t>* changed, const std::vector<uint64_t>* pixels) {
    const bool full = redraw_ || changed == nullptr;
    redraw_ = false;
    const pc::Frame& shown = raster_.picture();
    if (window_ == nullptr || shown.width == 0) return;
    int win_w = 0, win_h = 0;
    SDL_Surface* surface = nullptr;
    // What is not drawn now is drawn whole next time: the scaler compares
    // with the picture it drew.
    if (!output_size(win_w, win_h, surface)) {
        redraw_ = true;
        return;
    }
    // --scale N keeps whole multiples of the 4:3 shape; by default and with
    // fit the picture is as large as the window allows.
    const Rect r = window::picture_rect(win_w, win_h, shown.width, shown.height,
                                        options_.scale_fit || options_.scale == 0);
    bool whole = full || !(r == shown_at_) || win_w != shown_in_w_ || win_h != shown_in_h_;
    const bool in_place = surface != nullptr && scales_in_place(surface);
    if (!in_place && !size_picture(r, whole)) {
        redraw_ = true;
        return;
    }
    scale_changes(shown, changed, pixels, surface, r, in_place, whole);
    if (drawn_.empty()) return;
    shown_at_ = r;
    shown_in_w_ = win_w;
    shown_in_h_ = win_h;
    if (renderer_ != nullptr) {
        present_rendered(r);
    } else {
        present_surface(surface, r, in_place, whole);
    }
}

// The size to draw at in pixels: the renderer's output, or the window's
// framebuffer (surface). False when neither can be had.
bool WindowHost::output_size(int& w, int& h, SDL_Surface*& surface) {
    if (renderer_ != nullptr) return sdl::lib.SDL_GetRendererOutputSize(renderer_, &w, &h) == 0;
    surface = sdl::lib.SDL_GetWindowSurface(window_);
    if (surface == nullptr) return false;
    w = surface->w;
    h = surface->h;
    return true;
}

// The picture's own surface at r's size; a new one is drawn whole. False
// when it cannot be made.
bool WindowHost::size_picture(const Rect& r, bool& whole) {
    if (picture_ != nullptr && picture_->w == r.w && picture_->h == r.h) return true;
    if (picture_ != nullptr) sdl::lib.SDL_FreeSurface(picture_);
    picture_ = sdl::lib.SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (picture_ == nullptr) return false;
    whole = true;
    return true;
}

// Scales the pixels of the picture that changed (all when whole), into
// drawn_: in place into the window's framebuffer (borders first), else into
// the picture's own surface.
void WindowHost::scale_changes(const pc::Frame& shown, const std::vector<uint8_t>* changed,
                               const std::vector<uint64_t>* pixels, SDL_Surface* surface,
                               const Rect& r, bool in_place, bool whole) {
    static const std::vector<uint8_t> none;
    SDL_Surface* into = in_place ? surface : picture_;
    if (in_place && whole)
        sdl::lib.SDL_FillRect(surface, nullptr, sdl::lib.SDL_MapRGB(surface->format, 0, 0, 0));
    sdl::lib.SDL_LockSurface(into);
    const int pitch_px = into->pitch / 4;
    uint32_t* at = static_cast<uint32_t*>(into->pixels);
    if (in_place) at += size_t(r.y) * pitch_px + r.x;
    scaler_.update(shown, changed != nullptr ? *changed : none, whole || changed == nullptr, r.w,
                   r.h, at, pitch_px, drawn_, pixels);
    sdl::lib.SDL_UnlockSurface(into);
}

// With vsync: the changed pixels into the texture, and the whole window
// presented at the display's next refresh.
void WindowHost::present_rendered(const Rect& r) {
    int tw = 0, th = 0;
    if (texture_ == nullptr ||
        sdl::lib.SDL_QueryTexture(texture_, nullptr, nullptr, &tw, &th) != 0 || tw != r.w ||
        th != r.h) {
        if (texture_ != nullptr) sdl::lib.SDL_DestroyTexture(texture_);
        texture_ = sdl::lib.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, r.w, r.h);
        if (texture_ == nullptr) return;
        drawn_.assign(1, Rect{0, 0, r.w, r.h});
    }
    for (const Rect& d : drawn_) {
        const SDL_Rect at{d.x, d.y, d.w, d.h};
        sdl::lib.SDL_UpdateTexture(texture_, &at,
                                   static_cast<uint8_t*>(picture_->pixels) +
                                       size_t(d.y) * picture_->pitch + size_t(d.x) * 4,
                                   picture_->pitch);
    }
    // The whole window each time: the renderer's buffers are swapped, not kept.
    sdl::lib.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl::lib.SDL_RenderClear(renderer_);
    const SDL_Rect at{r.x, r.y, r.w, r.h};
    sdl::lib.SDL_RenderCopy(renderer_, texture_, nullptr, &at);
    sdl::lib.SDL_RenderPresent(renderer_);  // waits for the display's refresh
}

// Without: the changed pixels blitted into the window's framebuffer (unless
// scaled there already), and only those updated on the screen.
void WindowHost::present_surface(SDL_Surface* surface, const Rect& r, bool in_place, bool whole) {
    if (!in_place && whole)
        sdl::lib.SDL_FillRect(surface, nullptr, sdl::lib.SDL_MapRGB(surface->format, 0, 0, 0));
    rects_.clear();
    for (const Rect& d : drawn_) {
        SDL_Rect at{r.x + d.x, r.y + d.y, d.w, d.h};
        if (!in_place) {
            SDL_Rect from{d.x, d.y, d.w, d.h};
            sdl::lib.SDL_BlitSurface(picture_, &from, surface, &at);
        }
        rects_.push_back(at);
    }
    if (whole) {
        sdl::lib.SDL_UpdateWindowSurface(window_);
    } else {
        sdl::lib.SDL_UpdateWindowSurfaceRects(window_, rects_.data(),
                                              static_cast<int>(rects_.size()));
    }
}

void WindowHost::key_wait(pc::Pc& m, pc::KeyWait why) {
    // Whether to wake for the blink is asked once a wait: rendering three
    // phases is not free.
    blinks_ =
        why == pc::KeyWait::Read &&
        window::picture_blinks(m.vga, pc::vga_timing::frame_at(m.clock.now_ns()), options_.blink);
    pacing_.key_wait(m, why);
}

uint64_t WindowHost::show_while_waiting(pc::Pc& m, pc::KeyWait) {
    if (pause_requested_) pause_here(m);  // a program waiting for a key is between frames
    show(m, pc::vga_timing::frame_at(m.clock.now_ns()));
    if (!blinks_) return kNeverNs;
    // Wake for the next phase change and show it.
    const uint64_t next = (pc::vga_timing::frame_at(host_emulated()) / 8 + 1) * 8;
    return pacing_.real_when(pc::vga_timing::frame_start_ns(next));
}

void WindowHost::take(const std::vector<int16_t>& raw) {
    if (audio_ == 0) return;
    filter_.process(raw, filtered_);
    if (fast_ || paused_) return;  // fast-forward is silent
    const uint32_t queued = sdl::lib.SDL_GetQueuedAudioSize(audio_) / 2;
    size_t skip = 0;
    if (queued + filtered_.size() > kQueueCeiling) {
        // Behind (a long wait, a slow host): drop the oldest so the sound is
        // back in step with the picture.
        const size_t keep = queued >= kQueueTarget ? 0 : kQueueTarget - queued;
        skip = filtered_.size() > keep ? filtered_.size() - keep : 0;
    } else if (queued == 0 && filtered_.size() < kQueueTarget) {
        // Starting (or run dry): lead with silence, the latency that absorbs
        // the frames' uneven arrival.
        filtered_.insert(filtered_.begin(), kQueueTarget - filtered_.size(), 0);
    }
    if (filtered_.size() > skip)
        sdl::lib.SDL_QueueAudio(audio_, filtered_.data() + skip,
                                static_cast<uint32_t>((filtered_.size() - skip) * 2));
}

void WindowHost::take_screenshot() {
    const pc::Frame& shown = raster_.picture();
    if (shown.width == 0) return;
    namespace fs = std::filesystem;
    std::string path;
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "qmz-shot-%03d.png", n);
        const fs::path p = fs::path(screenshot_dir_) / name;
        std::error_code ec;
        if (!fs::exists(p, ec)) {
            path = p.string();
            break;
        }
    }
    media::RgbImage image{shown.width, shown.height, shown.rgb};
    std::string error;
    title_message_ = path.empty() ? std::string("screenshot not written: no free name")
                     : media::write_png(path, image, error) ? "screenshot: " + path
                                                            : "screenshot not written: " + error;
    title_message_until_ = real_now() + kTitleMessageNs;
    set_title();
}

void WindowHost::finish(pc::Pc& m, int status) {
    if (finished_) return;
    finished_ = true;
#ifdef QUAGMZ_HAVE_VIDEO
    // A recording running when the run ends is written all the same.
    if (recording_) toggle_recording(m);
    check_recordings(true);
#endif
    remember();
    outputs_.sound(m);
    // The last notes play out before the device closes; a closed window ends at once.
    if (audio_ != 0 && status != kClosedStatus) {
        const uint64_t queued = sdl::lib.SDL_GetQueuedAudioSize(audio_) / 2;
        const uint64_t until = real_now() +
                               queued * pc::timing::kNsPerSecond / pc::SpeakerSound::kSampleRate +
                               100 * pc::timing::kNsPerMs;
        while (sdl::lib.SDL_GetQueuedAudioSize(audio_) > 0 && real_now() < until)
            sdl::lib.SDL_Delay(5);
        sdl::lib.SDL_Delay(50);  // the device's own buffer, 43 ms
    }
    close();
}

void WindowHost::close() {
    if (audio_ != 0) sdl::lib.SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    if (picture_ != nullptr) sdl::lib.SDL_FreeSurface(picture_);
    picture_ = nullptr;
    if (texture_ != nullptr) sdl::lib.SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (renderer_ != nullptr) sdl::lib.SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_ != nullptr) sdl::lib.SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdl_up_) sdl::lib.SDL_Quit();
    sdl_up_ = false;
}

}  // namespace

bool window_library_loads() {
    std::string why;
    return sdl::load(why);
}

std::unique_ptr<Host> make_window_host(const Options& options, KeyScript& script, Outputs& outputs,
                                       const std::string& program_name,
                                       const std::string& title_name,
                                       const std::string& screenshot_dir) {
    return std::make_unique<WindowHost>(options, script, outputs, program_name, title_name,
                                        screenshot_dir);
}

}  // namespace host
