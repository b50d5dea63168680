// The host options, the same for every program of the project.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/core/keys.h"
#include "pc/timing.h"

namespace host {

enum class Display { Terminal, Headless, Window, Ansi };

// How the terminal display draws mode 13h (--terminal-graphics).
enum class TerminalGraphics { Auto, Kitty, Sixel, Iterm, Symbols, Off };
inline constexpr std::pair<const char*, TerminalGraphics> kTerminalGraphicsNames[] = {
    {"auto", TerminalGraphics::Auto},       {"kitty", TerminalGraphics::Kitty},
    {"sixel", TerminalGraphics::Sixel},     {"iterm", TerminalGraphics::Iterm},
    {"symbols", TerminalGraphics::Symbols}, {"off", TerminalGraphics::Off}};

// One token of a key script: a key, or milliseconds of emulated time to let
// pass before the next key.
struct ScriptWait {
    uint32_t ms = 0;
};
using ScriptToken = std::variant<KeyStroke, ScriptWait>;

struct TimedScreenshot {
    uint32_t ms = 0;
    std::string path;
};

// A video of the run (--video and the options after it), or of a stretch the
// window records.
struct VideoOptions {
    std::string path;  // its format by the extension: .mkv .mp4 .webm .gif; empty for none
    uint32_t from_ms = 0;
    std::optional<uint32_t> to_ms;
    uint32_t fps = 0;  // 0: every displayed frame at the VGA's own rate; else a display's refresh
    int width = 1600, height = 1200;  // every format but .gif, which is 640x480
};

// The ANSI display's choices: how the caller is reached and for how long.
struct AnsiOptions {
    bool telnet = false;        // telnet on standard input and output
    std::string door32;         // DOOR32.SYS to read; empty for none
    std::string door_sys;       // DOOR.SYS to read; empty for none
    std::optional<bool> intro;  // unset: shown over telnet and standard output, skipped in a door
    enum class Charset : uint8_t { Auto, Cp437, Utf8 } charset = Charset::Auto;
    bool ice = false;                     // bit 7 as a bright background, as iCE terminals show it
    uint32_t idle_s = 300;                // no key for this long ends the session; 0: never
    std::optional<uint32_t> time_left_s;  // the session ends after this long (with a drop file's)
    uint32_t baud = 0;  // output paced at baud / 10 bytes a second; 0: as fast as it goes
};

struct Options {
    std::optional<Display> display;  // unset: terminal when stdout is a terminal
    std::vector<ScriptToken> keys;
    std::string dump_text;  // file, "-" for stdout, empty for none
    std::string dump_attrs;
    std::string dump_cursor;
    std::string dump_keys;  // the keys left in the BIOS buffer
    std::string dump_bin;   // the page's 4000 bytes of cells, as ANSI tools read .BIN
    std::string issue_dir;
    std::string screenshot;                       // PNG of the display at the end of the run
    std::vector<TimedScreenshot> screenshots_at;  // PNGs of the frames shown at those times
    std::string record_dir;                       // every displayed frame as PNG
    std::string wav;                              // the speaker's sound, 16-bit mono 48 kHz
    VideoOptions video;
    std::optional<uint32_t> until_ms;  // stop after this much emulated time
    const pc::timing::NamedMachine* machine = &pc::timing::kMachines[0];  // its costs (--pc); vlb

    TerminalGraphics terminal_graphics = TerminalGraphics::Auto;

    // The window display's choices; they change nothing inside the emulated PC.
    int scale = 0;  // whole-number scale of the 4:3 picture; 0: the largest that fits the desktop
    bool scale_fit = false;  // --scale fit: the largest 4:3 picture the window holds, any size
    bool mute = false;
    int volume = 50;    // 0-100
    bool blink = true;  // false: attribute bit 7 shows as a bright background
    std::optional<bool>
        vsync;  // window: present in step with the display; unset: when its OpenGL has a GPU
    bool fullscreen = false;  // window: start full screen

    AnsiOptions ansi;

    bool help = false;          // --help: the list of options, nothing run
    bool version = false;       // --version: the program's version, nothing run
    bool no_config = false;     // --no-config: the settings file is neither read nor written
    bool follow_links = false;  // --follow-links: the issue's files may be links out of its folder
    // The settings file read before the command line, where the window
    // remembers what is changed in it; empty: none.
    std::string settings_file;
};

// True when this build has the window display (SDL2 was found when it was built).
bool window_built_in();
// True when this build writes videos (FFmpeg's libraries were found when it was built).
bool video_built_in();
// True when a desktop is there to open a window on: DISPLAY (X11) or
// WAYLAND_DISPLAY set and not empty.
bool display_available();

// Parses a key script ("down enter wait:500 esc"). On error returns nullopt and
// sets error to a one-line message.
std::optional<std::vector<ScriptToken>> parse_key_script(const std::string& script,
                                                         std::string& error);

// Parses argv over base (the defaults, or what the settings file set). On
// error returns nullopt and sets error; "--help" sets help, and the parse stops
// at it and at "--version".
std::optional<Options> parse_options(int argc, char** argv, std::string& error, bool& help,
                                     Options base = {});

// Which hosts honour an option.
enum HostSet : unsigned {
    kTerminalHost = 1,
    kHeadlessHost = 2,
    kWindowHost = 4,
    kAnsiHost = 8,
    kAllHosts = 15
};

// One option of the command line, as --help and the manual page show it and
// as the parser takes it.
struct HostOption {
    const char* name;      // "--keys"
    const char* argument;  // what follows it, as help shows it ("FILE"); empty: none
    unsigned hosts;        // HostSet
    const char* help;      // one sentence, wrapped where it is shown
    // Takes the value into the options; false with a one-line error.
    bool (*parse)(Options&, const std::string& value, std::string& error);
};

// Every option, in the order --help lists them.
std::span<const HostOption> option_table();

// The window's own keys, which the PC never sees, as help and the manual show them.
struct WindowControl {
    const char* keys;  // "Pause or F11"
    const char* what;  // "pause"
};
std::span<const WindowControl> window_controls();

// The options part of --help, made from the table.
std::string usage_text();

}  // namespace host
