#include "host/options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

namespace host {

namespace {
// The whole of text as an unsigned decimal number, or nothing.
std::optional<uint32_t> whole_number(std::string_view text) {
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}
}  // namespace

std::optional<std::vector<ScriptToken>> parse_key_script(const std::string& script,
                                                         std::string& error) {
    std::vector<ScriptToken> tokens;
    std::istringstream in(script);
    std::string word;
    while (in >> word) {
        if (word.rfind("wait:", 0) == 0) {
            const auto ms = whole_number(std::string_view(word).substr(5));
            if (!ms) {
                error = "bad wait in key script: \"" + word + "\" (expected wait:MILLISECONDS)";
                return std::nullopt;
            }
            tokens.emplace_back(ScriptWait{*ms});
            continue;
        }
        // "a+b+c" types the keys at one moment (a lone "+" is the plus key).
        std::vector<std::string> names;
        if (word.size() > 1 && word.find('+') != std::string::npos) {
            std::istringstream parts(word);
            for (std::string part; std::getline(parts, part, '+');) names.push_back(part);
            if (word.back() == '+') names.push_back("");
        } else {
            names.push_back(word);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            auto key = key_by_name(names[i]);
            if (!key) {
                error = "unknown key in key script: \"" + word + "\"";
                return std::nullopt;
            }
            key->with_next = i + 1 < names.size();
            tokens.emplace_back(*key);
        }
    }
    return tokens;
}

bool window_built_in() {
#ifdef QUAGMZ_HAVE_SDL2
    return true;
#else
    return false;
#endif
}

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') return true;
    }
    return false;
}

const char* usage_text() {
    return "options:\n"
#ifdef QUAGMZ_HAVE_SDL2
           "  --display terminal|headless|window\n"
           "                               where the PC is shown (default: terminal when\n"
           "                               standard output is a terminal, else headless;\n"
           "                               the intro opens a window when there is a desktop)\n"
#else
           "  --display terminal|headless  where the PC is shown (default: terminal when\n"
           "                               standard output is a terminal, else headless;\n"
           "                               this build has no window: SDL2 was missing)\n"
#endif
           "  --keys \"SCRIPT\"              keys to type: esc enter space tab backspace up down\n"
           "                               left right home end pgup pgdn ins del f1..f12\n"
           "                               ctrl-break, one printable character, wait:MS;\n"
           "                               a+b types both keys at one moment\n"
           "  --dump-text FILE             final text screen, 25 lines of 80 characters (- for "
           "stdout)\n"
           "  --dump-attrs FILE            final attributes, 25 lines of 80 hex bytes\n"
           "  --dump-cursor FILE           final cursor: column row visible|hidden\n"
           "  --dump-bin FILE              final text page as 4000 bytes of cells (.BIN)\n"
           "  --dump-keys FILE             keys left in the keyboard buffer, \"SCAN CHAR\" in hex\n"
           "  --issue DIR                  run in DIR (where the issue's files are)\n"
           "  --screenshot FILE.png        the display at the end of the run\n"
           "  --screenshot-at MS:FILE.png  the frame shown at that emulated time (repeatable)\n"
           "  --record DIR                 every displayed frame as DIR/frame-000001.png ...\n"
           "  --wav FILE                   the speaker's sound as 16-bit mono 48 kHz\n"
           "  --until MS                   stop after MS of emulated time (exit status 124)\n"
           "window display:\n"
           "  --scale N|fit                whole-number scale of the 4:3 picture (default: the\n"
           "                               largest that fits the desktop); fit: fill the window\n"
           "  --mute                       no sound\n"
           "  --volume 0-100               the speaker's loudness (default 50)\n"
           "  --blink on|off               off: attribute bit 7 is a bright background\n"
           "  --vsync on|off               on: each picture waits for the display's refresh\n"
           "                               (default: on when OpenGL runs on a GPU)\n"
           "  keys: Pause or F11 pause, hold F10 for 4x speed, F12 screenshot,\n"
           "        Alt+Enter full screen\n";
}

std::optional<Options> parse_options(int argc, char** argv, std::string& error, bool& help) {
    Options o;
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            help = true;
            return o;
        } else if (arg == "--display") {
            if (!value(v)) return std::nullopt;
            if (v == "terminal") {
                o.display = Display::Terminal;
            } else if (v == "headless") {
                o.display = Display::Headless;
            } else if (v == "window") {
                o.display = Display::Window;
            } else {
                error = "unknown display \"" + v + "\" (terminal, headless or window)";
                return std::nullopt;
            }
        } else if (arg == "--scale") {
            if (!value(v)) return std::nullopt;
            const auto n = whole_number(v);
            if (v == "fit") {
                o.scale_fit = true;
                o.scale = 0;
            } else if (n && *n >= 1 && *n <= 16) {
                o.scale = static_cast<int>(*n);
                o.scale_fit = false;
            } else {
                error = "bad --scale \"" + v + "\" (expected a whole number 1-16, or fit)";
                return std::nullopt;
            }
        } else if (arg == "--mute") {
            o.mute = true;
        } else if (arg == "--volume") {
            if (!value(v)) return std::nullopt;
            const auto n = whole_number(v);
            if (!n || *n > 100) {
                error = "bad --volume \"" + v + "\" (expected 0-100)";
                return std::nullopt;
            }
            o.volume = static_cast<int>(*n);
        } else if (arg == "--blink") {
            if (!value(v)) return std::nullopt;
            if (v == "on" || v == "off") {
                o.blink = v == "on";
            } else {
                error = "bad --blink \"" + v + "\" (on or off)";
                return std::nullopt;
            }
        } else if (arg == "--vsync") {
            if (!value(v)) return std::nullopt;
            if (v == "on" || v == "off") {
                o.vsync = v == "on";
            } else {
                error = "bad --vsync \"" + v + "\" (on or off)";
                return std::nullopt;
            }
        } else if (arg == "--keys") {
            if (!value(v)) return std::nullopt;
            auto tokens = parse_key_script(v, error);
            if (!tokens) return std::nullopt;
            o.keys.insert(o.keys.end(), tokens->begin(), tokens->end());
        } else if (arg == "--dump-text") {
            if (!value(o.dump_text)) return std::nullopt;
        } else if (arg == "--dump-attrs") {
            if (!value(o.dump_attrs)) return std::nullopt;
        } else if (arg == "--dump-cursor") {
            if (!value(o.dump_cursor)) return std::nullopt;
        } else if (arg == "--dump-keys") {
            if (!value(o.dump_keys)) return std::nullopt;
        } else if (arg == "--dump-bin") {
            if (!value(o.dump_bin)) return std::nullopt;
        } else if (arg == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (arg == "--screenshot-at") {
            if (!value(v)) return std::nullopt;
            const size_t colon = v.find(':');
            const auto ms = colon == std::string::npos
                                ? std::nullopt
                                : whole_number(std::string_view(v).substr(0, colon));
            if (!ms || colon + 1 == v.size()) {
                error = "bad --screenshot-at \"" + v + "\" (expected MS:FILE.png)";
                return std::nullopt;
            }
            o.screenshots_at.push_back(TimedScreenshot{*ms, v.substr(colon + 1)});
        } else if (arg == "--record") {
            if (!value(o.record_dir)) return std::nullopt;
        } else if (arg == "--wav") {
            if (!value(o.wav)) return std::nullopt;
        } else if (arg == "--until") {
            if (!value(v)) return std::nullopt;
            const auto ms = whole_number(v);
            if (!ms) {
                error = "bad --until \"" + v + "\" (expected milliseconds)";
                return std::nullopt;
            }
            o.until_ms = *ms;
        } else if (arg == "--issue") {
            if (!value(o.issue_dir)) return std::nullopt;
        } else {
            error = "unknown option \"" + arg + "\" (see --help)";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace host
