/*
 * Turns a command line into an Options value and lays out the help from the same data. Everything
 * hangs on kOptions, whose rows hold an option's name, its argument, the hosts it belongs to, its
 * help and the function that checks and stores its value. parse_options() finds the row for an
 * argument and calls that function, while usage_text() walks the same rows to print them. A parser
 * that refuses a value puts a message in error and returns false, which ends the parse without a
 * result. Rules that span two options wait in check_together() until the arguments have been read.
 */
#include "host/core/options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "host/core/video_formats.h"
#include "util/printable.h"

namespace host {

namespace {
// The whole of text as an unsigned decimal number, or nothing.
std::optional<uint32_t> whole_number(std::string_view text) {
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops at the first character that is no digit, so "12x" is caught by the end
    // test, and 4294967296 by ec as out of range. It takes no sign for an unsigned number, so "-1"
    // and "+1" are refused as well.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}
}  // namespace

// Splits the script at white space and turns each word into one wait or one or more keys. An empty
// script is no failure: it gives an empty list. error is written only when nothing is returned.
std::optional<std::vector<ScriptToken>> parse_key_script(const std::string& script,
                                                         std::string& error) {
    std::vector<ScriptToken> tokens;
    std::istringstream in(script);
    std::string word;
    while (in >> word) {
        // rfind from position 0 can match only at the start, which makes this a prefix test. It
        // comes before the split at +, so "wait:5+a" is refused as a bad wait and not taken as a
        // wait joined to a key.
        if (word.rfind("wait:", 0) == 0) {
            const auto ms = whole_number(std::string_view(word).substr(5));
            if (!ms) {
                // The word is the user's bytes: shown escaped, so none drives the terminal.
                error = "bad wait in key script: \"" + util::printable(word) +
                        "\" (expected wait:MILLISECONDS)";
                return std::nullopt;
            }
            tokens.emplace_back(ScriptWait{*ms});
            continue;
        }
        // "a+b+c" types the keys at one moment (a lone "+" is the plus key).
        std::vector<std::string> names;
        // The size test lets a lone "+" through to the other branch, where it is the plus key. In
        // a longer word + is always a separator, so the plus key cannot be joined to another.
        if (word.size() > 1 && word.find('+') != std::string::npos) {
            std::istringstream parts(word);
            for (std::string part; std::getline(parts, part, '+');) names.push_back(part);
            // getline gives no empty piece after a final separator: "a+" would yield just "a" and
            // pass as a plain key. The empty name added here is unknown to key_by_name(), so the
            // word is refused.
            if (word.back() == '+') names.push_back("");
        } else {
            names.push_back(word);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            auto key = key_by_name(names[i]);
            if (!key) {
                error = "unknown key in key script: \"" + util::printable(word) + "\"";
                return std::nullopt;
            }
            // Set on all but the last key of the word: "a+b+c" gives true, true, false, so the
            // group ends with c and the next word is typed at its own time.
            key->with_next = i + 1 < names.size();
            tokens.emplace_back(*key);
        }
    }
    return tokens;
}

// Settled when the program is built, so it says whether the window's code is there, not whether a
// desktop is; display_available() asks the environment for that.
bool window_built_in() {
#ifdef QUAGMZ_HAVE_SDL2
    return true;
#else
    return false;
#endif
}

// Also settled at build time. parse_video() refuses --video when this is false, and
// window_controls() leaves out the row of the video keys.
bool video_built_in() {
#ifdef QUAGMZ_HAVE_VIDEO
    return true;
#else
    return false;
#endif
}

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as not set. Nothing is opened or connected to,
        // so true means only that a desktop is announced.
        if (v != nullptr && *v != '\0') return true;
    }
    return false;
}

namespace {

// Takes exactly "on" or "off", in lower case. out keeps its value when v is refused; option serves
// only to name the culprit in the message.
bool on_off(const char* option, const std::string& v, bool& out, std::string& error) {
    if (v != "on" && v != "off") {
        error = std::string("bad ") + option + " \"" + v + "\" (on or off)";
        return false;
    }
    out = v == "on";
    return true;
}

// Returns true so that a table row can store its value and report success in one expression. An
// option given twice keeps the later value.
bool into(std::string& field, const std::string& v) {
    field = v;
    return true;
}

bool parse_video(Options& o, const std::string& v, std::string& error) {
    // Asked before the format is looked at, so a build without video gives the real reason even
    // for a file name it would not know.
    if (!video_built_in()) {
        error =
            "this build has no video: FFmpeg's libraries were not found when it was built "
            "(install libavformat-dev and libavcodec-dev and build again)";
        return false;
    }
    if (!video::format_of(v)) {
        error = "unknown video format \"" + v + "\" (.mkv, .mp4, .webm or .gif)";
        return false;
    }
    o.video.path = v;
    return true;
}

bool parse_video_size(Options& o, const std::string& v, std::string& error) {
    const size_t x = v.find_first_of("xX");
    // Without an x both numbers must be nothing: npos + 1 wraps to 0, and the height would
    // otherwise be read from the whole text. The split is at the first x, so "1600x1200x2" fails
    // on its height "1200x2".
    const auto w =
        x == std::string::npos ? std::nullopt : whole_number(std::string_view(v).substr(0, x));
    const auto h =
        x == std::string::npos ? std::nullopt : whole_number(std::string_view(v).substr(x + 1));
    // The order matters: both numbers must exist before they are read, and the 65535 limit must
    // come before the casts, where a large uint32_t would not fit an int. At 1600x1200 a pixel of
    // 320x200 becomes 5 by 6, and each of 400 rows becomes 3 high.
    if (!w || !h || *w > 65535 || *h > 65535 ||
        !video::size_allowed(static_cast<int>(*w), static_cast<int>(*h))) {
        error = "bad --video-size \"" + v +
                "\" (the sizes that show 320x200 in whole pixels and 720x400 in whole rows: "
                "1600x1200, 3200x2400, 4800x3600, 6400x4800)";
        return false;
    }
    o.video.width = static_cast<int>(*w);
    o.video.height = static_cast<int>(*h);
    return true;
}

// Options that only make sense together; false with a one-line error.
bool check_together(const Options& o, std::string& error) {
    if (!o.ansi.door32.empty() && !o.ansi.door_sys.empty()) {
        error = "--door32 and --door-sys name two drop files for one caller";
        return false;
    }
    // An equal time is refused too, as the video would have no length: from 2000 to 2000 fails,
    // from 2000 to 2001 passes. With no --video-to there is nothing to compare.
    if (o.video.to_ms && *o.video.to_ms <= o.video.from_ms) {
        error = "--video-to " + std::to_string(*o.video.to_ms) + " must be after --video-from " +
                std::to_string(o.video.from_ms);
        return false;
    }
    return true;
}

bool parse_display(Options& o, const std::string& v, std::string& error) {
    if (v == "terminal") {
        o.display = Display::Terminal;
    } else if (v == "headless") {
        o.display = Display::Headless;
    } else if (v == "window") {
        o.display = Display::Window;  // run() says so when the build has no window
    } else if (v == "ansi") {
        o.display = Display::Ansi;
    } else {
        error = "unknown display \"" + v + "\" (terminal, headless, window or ansi)";
        return false;
    }
    return true;
}

#ifdef QUAGMZ_HAVE_SDL2
// The two versions of these texts keep --help from offering a window the build does not have;
// parse_display() takes the word "window" in either build.
constexpr const char* kDisplayArgument = "terminal|headless|window|ansi";
constexpr const char* kDisplayHelp =
    "where the PC is shown (default: terminal when standard output is a terminal, else "
    "headless; the intro opens a window when there is a desktop; ansi: a caller of a board, "
    "see --telnet and --door32)";
#else
constexpr const char* kDisplayArgument = "terminal|headless|ansi";
constexpr const char* kDisplayHelp =
    "where the PC is shown (default: terminal when standard output is a terminal, else "
    "headless; this build has no window: SDL2 was missing; ansi: a caller of a board, see "
    "--telnet and --door32)";
#endif

// Returns true for the same reason as into(): a row's function must say that it succeeded.
bool set_flag(bool& flag) {
    flag = true;
    return true;
}

// Every option of every program, in the order --help lists them.
const HostOption kOptions[] = {
    {"--help", "", kAllHosts, "this list of options, and nothing run",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.help); }},
    {"--version", "", kAllHosts, "the program's version, and nothing run",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.version); }},
    {"--no-config", "", kAllHosts,
     "read no settings file, and remember nothing of what is changed in the window",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.no_config); }},
    {"--follow-links", "", kAllHosts,
     "read the issue's files even where they are links out of its folder",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.follow_links); }},
    {"--display", kDisplayArgument, kAllHosts, kDisplayHelp, parse_display},
    {"--keys", "\"SCRIPT\"", kAllHosts,
     "keys to type: esc enter space tab backspace up down left right home end pgup pgdn ins "
     "del f1..f12 ctrl-break, one printable character, wait:MS; a+b types both keys at one "
     "moment",
     [](Options& o, const std::string& v, std::string& error) {
         // The script is parsed whole before a token is added, so a bad one adds nothing. Scripts
         // of repeated --keys options are joined in the order given, instead of the last one
         // winning.
         auto tokens = parse_key_script(v, error);
         if (!tokens) return false;
         o.keys.insert(o.keys.end(), tokens->begin(), tokens->end());
         return true;
     }},
    {"--dump-text", "FILE", kAllHosts,
     "final text screen, 25 lines of 80 characters (- for stdout)",
     [](Options& o, const std::string& v, std::string&) { return into(o.dump_text, v); }},
    {"--dump-attrs", "FILE", kAllHosts, "final attributes, 25 lines of 80 hex bytes",
     [](Options& o, const std::string& v, std::string&) { return into(o.dump_attrs, v); }},
    {"--dump-cursor", "FILE", kAllHosts, "final cursor: column row visible|hidden",
     [](Options& o, const std::string& v, std::string&) { return into(o.dump_cursor, v); }},
    {"--dump-bin", "FILE", kAllHosts, "final text page as 4000 bytes of cells (.BIN)",
     [](Options& o, const std::string& v, std::string&) { return into(o.dump_bin, v); }},
    {"--dump-keys", "FILE", kAllHosts, "keys left in the keyboard buffer, \"SCAN CHAR\" in hex",
     [](Options& o, const std::string& v, std::string&) { return into(o.dump_keys, v); }},
    {"--issue", "DIR", kAllHosts,
     "run in DIR, the folder of the issue's files (default: this folder when it holds one of "
     "them, else the installed issue)",
     [](Options& o, const std::string& v, std::string&) { return into(o.issue_dir, v); }},
    {"--screenshot", "FILE.png", kAllHosts, "the display at the end of the run",
     [](Options& o, const std::string& v, std::string&) { return into(o.screenshot, v); }},
    {"--screenshot-at", "MS:FILE.png", kAllHosts,
     "the frame shown at that emulated time (repeatable)",
     [](Options& o, const std::string& v, std::string& error) {
         // Only the first colon separates, so the file name may hold others: "1500:a:b.png" is the
         // frame at 1500 ms, written to "a:b.png".
         const size_t colon = v.find(':');
         const auto ms = colon == std::string::npos
                             ? std::nullopt
                             : whole_number(std::string_view(v).substr(0, colon));
         // A missing colon already left ms empty, so colon + 1 is worked out only for a real
         // position. The second test refuses "1500:", which names no file.
         if (!ms || colon + 1 == v.size()) {
             error = "bad --screenshot-at \"" + v + "\" (expected MS:FILE.png)";
             return false;
         }
         o.screenshots_at.push_back(TimedScreenshot{*ms, v.substr(colon + 1)});
         return true;
     }},
    {"--record", "DIR", kAllHosts, "every displayed frame as DIR/frame-000001.png ...",
     [](Options& o, const std::string& v, std::string&) { return into(o.record_dir, v); }},
    {"--wav", "FILE", kAllHosts, "the speaker's sound as 16-bit mono 48 kHz",
     [](Options& o, const std::string& v, std::string&) { return into(o.wav, v); }},
    {"--video", "FILE", kAllHosts,
     "the run as a video, by the extension: .mkv (FFV1 and FLAC, lossless), .mp4 (H.264 and "
     "AAC), .webm (VP9 and Opus), .gif (640x480, silent, every second frame)",
     parse_video},
    {"--video-from", "MS", kAllHosts,
     "the video starts with the frame on show at MS of emulated time (default 0)",
     [](Options& o, const std::string& v, std::string& error) {
         // Only the number is checked here. Whether it lies before --video-to is left to
         // check_together(), as the two options may come in either order.
         const auto ms = whole_number(v);
         if (!ms) {
             error = "bad --video-from \"" + v + "\" (expected milliseconds)";
             return false;
         }
         o.video.from_ms = *ms;
         return true;
     }},
    {"--video-to", "MS", kAllHosts,
     "the video ends at MS of emulated time (default: the run's end)",
     [](Options& o, const std::string& v, std::string& error) {
         const auto ms = whole_number(v);
         if (!ms) {
             error = "bad --video-to \"" + v + "\" (expected milliseconds)";
             return false;
         }
         o.video.to_ms = *ms;
         return true;
     }},
    {"--video-fps", "HZ", kAllHosts,
     "the frames a display of HZ shows, the newest at each refresh (default: every frame, at "
     "the VGA's 70.086 Hz)",
     [](Options& o, const std::string& v, std::string& error) {
         const auto hz = whole_number(v);
         // The number is read only after it is known to exist. Both ends of the range are allowed,
         // and 0 is refused.
         if (!hz || *hz < 1 || *hz > 240) {
             error = "bad --video-fps \"" + v + "\" (expected a display's refresh rate, 1-240)";
             return false;
         }
         o.video.fps = *hz;
         return true;
     }},
    {"--video-size", "WxH", kAllHosts,
     "the video's size: 1600x1200 (the default), 3200x2400, 4800x3600 or 6400x4800; a .gif is "
     "640x480",
     parse_video_size},
    {"--until", "MS", kAllHosts, "stop after MS of emulated time (exit status 124)",
     [](Options& o, const std::string& v, std::string& error) {
         // The time is held in 32 bits of milliseconds, so the longest run that can be asked for
         // is 4294967295 ms, a little under 50 days.
         const auto ms = whole_number(v);
         if (!ms) {
             error = "bad --until \"" + v + "\" (expected milliseconds)";
             return false;
         }
         o.until_ms = *ms;
         return true;
     }},
    {"--pc", "vlb|isa", kAllHosts,
     "the PC the program runs on, which sets what its port accesses, video memory and BIOS "
     "calls cost in emulated time: vlb (the default), a 486DX2-66 with its VGA on the 33 MHz "
     "VESA local bus; isa, a 386/486 with its VGA on the 8 MHz ISA bus",
     [](Options& o, const std::string& v, std::string& error) {
         const pc::timing::NamedMachine* m = pc::timing::machine_named(v);
         // A null pointer is how machine_named() says it does not know the name; o.machine then
         // keeps what it had.
         if (m == nullptr) {
             error = "unknown PC \"" + v + "\" (vlb or isa)";
             return false;
         }
         o.machine = m;
         return true;
     }},
    {"--terminal-graphics", "auto|kitty|sixel|iterm|symbols|off", kTerminalHost,
     "how the terminal shows the intro's 320x200 picture: auto (the default) asks the "
     "terminal and takes kitty's graphics, iTerm2's images or sixel, the first it answers "
     "for, as real pixels at the 4:3 shape and a whole scale, else symbols; symbols, a "
     "mosaic of block and line symbols (chafa's) at the 4:3 shape for the terminal's cell "
     "shape; off, half blocks of two rows each",
     [](Options& o, const std::string& v, std::string& error) {
         // The accepted names come from kTerminalGraphicsNames, but the message below and the
         // row's argument text spell them out by hand, so a new name has to be added there as
         // well.
         for (const auto& [name, value] : kTerminalGraphicsNames) {
             if (v == name) {
                 o.terminal_graphics = value;
                 return true;
             }
         }
         error =
             "unknown terminal graphics \"" + v + "\" (auto, kitty, sixel, iterm, symbols or off)";
         return false;
     }},
    {"--telnet", "", kAnsiHost,
     "ANSI display: speak telnet on standard input and output, a socket handed over by inetd or "
     "systemd (implies --display ansi)",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.ansi.telnet); }},
    {"--door32", "FILE", kAnsiHost,
     "ANSI display: a door for the caller FILE (DOOR32.SYS) describes, over the socket it names "
     "or standard input and output, ending at the caller's time left (implies --display ansi)",
     [](Options& o, const std::string& v, std::string&) { return into(o.ansi.door32, v); }},
    {"--door-sys", "FILE", kAnsiHost,
     "ANSI display: a door for the caller FILE (DOOR.SYS) describes, over standard input and "
     "output (implies --display ansi)",
     [](Options& o, const std::string& v, std::string&) { return into(o.ansi.door_sys, v); }},
    {"--no-intro", "", kAnsiHost,
     "ANSI display: the intro's picture is not sent, and a key ends the intro at its start (the "
     "default in a door)",
     [](Options& o, const std::string&, std::string&) {
         // --no-intro and --intro write the same field, so the later of the two on the command
         // line wins.
         o.ansi.intro = false;
         return true;
     }},
    {"--intro", "", kAnsiHost,
     "ANSI display: the intro's picture is sent as symbols, in a door too, at the rate the link "
     "carries",
     [](Options& o, const std::string&, std::string&) {
         o.ansi.intro = true;
         return true;
     }},
    {"--charset", "auto|cp437|utf8", kAnsiHost,
     "ANSI display: the caller's characters (default auto: CP437, or UTF-8 when telnet's "
     "terminal type is not a BBS terminal's)",
     [](Options& o, const std::string& v, std::string& error) {
         using C = AnsiOptions::Charset;
         if (v == "auto") {
             o.ansi.charset = C::Auto;
         } else if (v == "cp437") {
             o.ansi.charset = C::Cp437;
         } else if (v == "utf8") {
             o.ansi.charset = C::Utf8;
         } else {
             error = "unknown charset \"" + v + "\" (auto, cp437 or utf8)";
             return false;
         }
         return true;
     }},
    {"--ice-colours", "", kAnsiHost,
     "ANSI display: blink is sent for bright backgrounds, as terminals with iCE colours show it",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.ansi.ice); }},
    {"--idle-timeout", "SECONDS", kAnsiHost,
     "ANSI display: a caller who types nothing for this long is warned a minute before and then "
     "ended (default 300; 0: never)",
     [](Options& o, const std::string& v, std::string& error) {
         const auto n = whole_number(v);
         // 0 is let through because it means no timeout at all; the upper limit is one day.
         if (!n || *n > 86400) {
             error = "bad --idle-timeout \"" + v + "\" (expected seconds, 0-86400)";
             return false;
         }
         o.ansi.idle_s = *n;
         return true;
     }},
    {"--time-left", "SECONDS", kAnsiHost,
     "ANSI display: the session ends after this long, with a warning a minute before (a drop "
     "file's time left, when shorter, wins)",
     [](Options& o, const std::string& v, std::string& error) {
         const auto n = whole_number(v);
         // Unlike --idle-timeout, 0 is refused here, since it has no meaning of "never". The upper
         // limit is seven days, 7 * 86400 seconds.
         if (!n || *n < 1 || *n > 604800) {
             error = "bad --time-left \"" + v + "\" (expected seconds, 1-604800)";
             return false;
         }
         o.ansi.time_left_s = *n;
         return true;
     }},
    {"--baud", "N", kAnsiHost | kTerminalHost,
     "ANSI and terminal displays: output paced as a modem of N bits a second sent it, N/10 "
     "bytes a second (default: off)",
     [](Options& o, const std::string& v, std::string& error) {
         const auto n = whole_number(v);
         // By the N/10 rule of the help text, the lowest rate allowed, 300, comes to 30 bytes a
         // second.
         if (!n || *n < 300 || *n > 10'000'000) {
             error = "bad --baud \"" + v + "\" (expected bits a second, 300-10000000)";
             return false;
         }
         o.ansi.baud = *n;
         return true;
     }},
    {"--scale", "N|fit", kWindowHost,
     "whole-number scale of the 4:3 picture; fit: as large as the window allows (the default, "
     "in a window opened at the largest whole scale that fits the desktop)",
     [](Options& o, const std::string& v, std::string& error) {
         // For "fit" this gives nothing, which does no harm as the word is compared first.
         const auto n = whole_number(v);
         if (v == "fit") {
             o.scale_fit = true;
             // scale and scale_fit are always set as a pair, with scale 0 standing beside fit, so
             // that a later --scale fully replaces an earlier one or what base held.
             o.scale = 0;
         } else if (n && *n >= 1 && *n <= 16) {
             o.scale = static_cast<int>(*n);
             o.scale_fit = false;
         } else {
             error = "bad --scale \"" + v + "\" (expected a whole number 1-16, or fit)";
             return false;
         }
         return true;
     }},
    {"--mute", "", kWindowHost, "no sound",
     [](Options& o, const std::string&, std::string&) {
         o.mute = true;
         return true;
     }},
    {"--volume", "0-100", kWindowHost, "the speaker's loudness (default 50)",
     [](Options& o, const std::string& v, std::string& error) {
         const auto n = whole_number(v);
         // 0 is a valid loudness, so only a missing number or one above 100 is refused.
         if (!n || *n > 100) {
             error = "bad --volume \"" + v + "\" (expected 0-100)";
             return false;
         }
         o.volume = static_cast<int>(*n);
         return true;
     }},
    {"--blink", "on|off", kWindowHost, "off: attribute bit 7 is a bright background",
     [](Options& o, const std::string& v, std::string& error) {
         return on_off("--blink", v, o.blink, error);
     }},
    {"--vsync", "on|off", kWindowHost,
     "on: each picture waits for the display's refresh (default: on when OpenGL runs on a GPU)",
     [](Options& o, const std::string& v, std::string& error) {
         // on_off() writes to a plain bool, so the value goes through a local, and o.vsync is
         // assigned only once the word has proved good.
         bool on = false;
         if (!on_off("--vsync", v, on, error)) return false;
         o.vsync = on;
         return true;
     }},
    {"--fullscreen", "on|off", kWindowHost,
     "on: start full screen (Alt+Enter switches, and the settings file remembers it)",
     [](Options& o, const std::string& v, std::string& error) {
         return on_off("--fullscreen", v, o.fullscreen, error);
     }},
};

// Words of text, wrapped to lines of at most width characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    // Starting with one empty line keeps back() valid from the first word on, and makes an empty
    // text give one empty line instead of none.
    std::vector<std::string> lines(1);
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        // The 1 is the space before the word. At width 49 a line of 44 takes a word of 4, since 44
        // + 1 + 4 = 49, but a word of 5 starts a new line. A word longer than the width gets a
        // line to itself and is not cut.
        if (!lines.back().empty() && lines.back().size() + 1 + w.size() > width)
            lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += w;
    }
    return lines;
}

const WindowControl kWindowControls[] = {
    {"F1",
     "lists these keys in the title; F1 again or Esc hides them (the PC never sees that "
     "F1 or Esc; with Shift, Ctrl or Alt, F1 is the PC's)"},
    {"Pause or F11", "pause at the next frame, and again to go on; the title names the frame"},
    {"F10 (held)", "the emulated clock at four times the speed, silent"},
    {"F12", "a PNG of the picture, qmz-shot-001.png and on, where the program was started"},
    {"Alt+Enter", "full screen and back (remembered in the settings file)"},
    {"Ctrl+Up, Ctrl+Down", "the volume up or down by 10 (remembered in the settings file)"},
    // Last: there only when the video writer is built in.
    {"Ctrl+Alt+F5 or Ctrl+F12",
     "starts and stops a video, qmz-video-DATE-TIME in the --video format (else .mp4), where "
     "the program was started; the title says while it records"},
};

}  // namespace

// The span looks into the static table itself, so nothing is copied and it stays valid for the
// whole run.
std::span<const HostOption> option_table() {
    return kOptions;
}

std::span<const WindowControl> window_controls() {
    const std::span<const WindowControl> all = kWindowControls;
    // Exactly one row is cut from the end, whatever it holds, so a new control has to go in before
    // the video row.
    return video_built_in() ? all : all.first(all.size() - 1);
}

std::string usage_text() {
    constexpr size_t kHelpColumn = 31, kWidth = 80;
    std::string out = "options:\n";
    // One entry: its head, then its text wrapped in a column of its own.
    const auto entry = [&](const std::string& head, const char* text) {
        const std::vector<std::string> lines = wrap(text, kWidth - kHelpColumn);
        // At least one space must part head and text, so a head of 31 characters or more gets its
        // own line. "  --help" has 8 and is padded with 23 spaces; "  --display" with its window
        // argument has 41, and its text starts on the next line.
        if (head.size() + 1 > kHelpColumn) {
            out += head + "\n" + std::string(kHelpColumn, ' ');
        } else {
            out += head + std::string(kHelpColumn - head.size(), ' ');
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            // The first line needs no indent, because the head, or the blank line start after it,
            // already reaches the column.
            if (i > 0) out += std::string(kHelpColumn, ' ');
            out += lines[i] + "\n";
        }
    };
    bool window_heading = false;
    for (const HostOption& o : kOptions) {
        // The test is for window alone, not for a mask that includes it. The heading is printed
        // once, before the first such row, so the window rows must stay together at the end of
        // kOptions or others would appear under it.
        if (o.hosts == kWindowHost && !window_heading) {
            out += "window display:\n";
            window_heading = true;
        }
        std::string head = std::string("  ") + o.name;
        if (*o.argument != '\0') head += std::string(" ") + o.argument;
        entry(head, o.help);
    }
    out += "window keys:\n";
    for (const WindowControl& c : window_controls()) entry(std::string("  ") + c.keys, c.what);
    return out;
}

// Options start from base and are overwritten by what the command line gives, so whatever is not
// named keeps base's value. On failure nothing is returned, and the half-filled copy is dropped.
std::optional<Options> parse_options(int argc, char** argv, std::string& error, bool& help,
                                     Options base) {
    Options o = std::move(base);
    // Cleared because the loop stops as soon as either is set: a true value left in base would end
    // the parse after the first option.
    o.help = o.version = false;
    help = false;
    for (int i = 1; i < argc; ++i) {
        // -h is the one short form. The argument must match a row's name in full, so "--until=5"
        // is unknown and "--until 5" is the way to write it.
        const std::string arg = std::string_view(argv[i]) == "-h" ? "--help" : argv[i];
        const HostOption* option = nullptr;
        for (const HostOption& row : kOptions)
            if (arg == row.name) option = &row;
        if (option == nullptr) {
            error = "unknown option \"" + arg + "\" (see --help)";
            return std::nullopt;
        }
        std::string value;
        // An empty argument text, not a null pointer, marks an option that takes no value, so each
        // row must have a string here.
        if (*option->argument != '\0') {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like, which lets "-" stand for standard
            // output in --dump-text. Moving i on keeps the value from being read as an option.
            value = argv[++i];
        }
        if (!option->parse(o, value, error)) return std::nullopt;
        // What follows --help or --version is not looked at: nothing is run.
        if (o.help || o.version) break;
    }
    help = o.help;
    // Skipped for --help and --version, since nothing will run. Arguments before them were still
    // checked one by one: "--bogus --help" fails, while "--help --bogus" shows the help.
    if (!o.help && !o.version && !check_together(o, error)) return std::nullopt;
    return o;
}

}  // namespace host
