// The build's generator of the manual pages and the shell's completion, from
// the same tables the programs' --help is made from, so the three never differ.
//
//   make_manual TEMPLATE OUT     a manual page: TEMPLATE's markers filled in
//   make_manual --completion quagmz|magtool OUT
//                                a bash completion script for those programs
//   make_manual --markdown OUT   the options reference of docs/ (Markdown)
//
// Markers: @VERSION@, @OPTIONS@ (the options every display takes),
// @WINDOW_OPTIONS@, @WINDOW_KEYS@, @SETTINGS@ (the settings file's keys) and
// @COMMANDS@ (magtool's commands).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/options.h"
#include "host/core/settings.h"
#include "tools/magtool/commands.h"
#include "util/atomic_file.h"
#include "util/version.h"

namespace {

// Text as roff shows it literally: backslashes and hyphens escaped, and no
// line that starts with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string option_entries(bool window) {
    std::string out;
    for (const host::HostOption& o : host::option_table()) {
        if ((o.hosts == host::kWindowHost) != window) continue;
        out += ".TP\n\\fB" + roff(o.name) + "\\fR";
        if (*o.argument != '\0') out += " \\fI" + roff(o.argument) + "\\fR";
        const std::string help = roff(o.help);
        out += "\n" + help + (help.ends_with(".") ? "\n" : ".\n");
    }
    return out;
}

std::string window_keys() {
    std::string out;
    for (const host::WindowControl& c : host::window_controls())
        out += ".TP\n\\fB" + roff(c.keys) + "\\fR\n" + roff(c.what) + ".\n";
    return out;
}

std::string settings() {
    std::string out;
    for (const std::string& key : host::setting_keys()) {
        out += out.empty() ? "" : ", ";
        out += "\\fB" + roff(key) + "\\fR";
    }
    return out + "\n";
}

std::string commands() {
    std::string out;
    for (const magtool::CommandHelp& c : magtool::kCommands)
        out += ".TP\n\\fBmagtool " + roff(c.name) + "\\fR \\fI" + roff(c.synopsis) + "\\fR\n" +
               roff(c.help) + ".\n";
    return out;
}

// The words of an argument ("on|off") a completion offers, or "" for a file,
// "dir" for a folder.
std::string argument_words(std::string_view argument) {
    if (argument.find("DIR") != std::string_view::npos) return "@dir";
    if (argument.find('|') == std::string_view::npos) {
        return argument.find("FILE") != std::string_view::npos ? "@file" : "";
    }
    std::string words;
    for (std::string_view rest = argument; !rest.empty();) {
        const size_t bar = rest.find('|');
        const std::string_view word = rest.substr(0, bar);
        // Words in capitals stand for a value (N), not the word itself.
        if (!word.empty() && !(word[0] >= 'A' && word[0] <= 'Z'))
            words += (words.empty() ? "" : " ") + std::string(word);
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return words;
}

// Completes a word as its argument's words, a folder or a file.
const char kCompleteArgument[] =
    "_quagmz_argument() {\n"
    "    case $1 in\n"
    "        @dir) COMPREPLY=($(compgen -d -- \"$2\")) ;;\n"
    "        @file) COMPREPLY=($(compgen -f -- \"$2\")) ;;\n"
    "        *) COMPREPLY=($(compgen -W \"$1\" -- \"$2\")) ;;\n"
    "    esac\n"
    "}\n";

std::string quagmz_completion() {
    std::string options, cases;
    for (const host::HostOption& o : host::option_table()) {
        options += (options.empty() ? "" : " ") + std::string(o.name);
        if (*o.argument != '\0')
            cases += "        " + std::string(o.name) + ") _quagmz_argument \"" +
                     argument_words(o.argument) + "\" \"$cur\"; return ;;\n";
    }
    return std::string(kCompleteArgument) +
           "_quagmz() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    case $prev in\n" +
           cases +
           "    esac\n"
           "    COMPREPLY=($(compgen -W \"" +
           options +
           "\" -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _quagmz quagmz quagmz-reader quagmz-intro\n";
}

std::string magtool_completion() {
    std::string names = "--help --version", cases;
    for (const magtool::CommandHelp& c : magtool::kCommands) {
        names += " " + std::string(c.name);
        // What -o names: a folder when the synopsis says so.
        const size_t o = c.synopsis.find("-o ");
        const std::string out =
            o == std::string_view::npos
                ? ""
                : (c.synopsis.substr(o + 3, c.synopsis.find(' ', o + 3) - o - 3).find("DIR") !=
                           std::string_view::npos
                       ? "@dir"
                       : "@file");
        const std::string words = c.files == "dir" ? "@dir" : "@file";
        cases += "        " + std::string(c.name) + ") options=\"" + std::string(c.options) +
                 "\" out=\"" + out + "\" words=\"" + words + "\" ;;\n";
    }
    return std::string(kCompleteArgument) +
           "_magtool() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W \"" +
           names +
           "\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local options= out= words=\n"
           "    case ${COMP_WORDS[1]} in\n" +
           cases +
           "        *) return ;;\n"
           "    esac\n"
           "    case $prev in\n"
           "        -o) _quagmz_argument \"$out\" \"$cur\"; return ;;\n"
           "        --length) COMPREPLY=(); return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    else\n"
           "        _quagmz_argument \"$words\" \"$cur\"\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _magtool magtool\n";
}

// Text as Markdown shows it literally inside backticks: a backtick in it
// needs a longer fence around it.
std::string code(std::string_view text) {
    const std::string fence = text.find('`') == std::string_view::npos ? "`" : "`` ";
    const std::string close = fence == "`" ? "`" : " ``";
    return fence + std::string(text) + close;
}

// Prose as Markdown shows it literally: the characters that would start
// emphasis, a link or an HTML tag escaped.
std::string markdown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '_' || c == '[' || c == ']' || c == '<' || c == '>' || c == '\\' ||
            c == '`')
            out += '\\';
        out += c;
    }
    return out;
}

std::string sentence(std::string_view text) {
    std::string out = markdown(text);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + (out.ends_with(".") ? "" : ".");
}

std::string markdown_options(bool window) {
    std::string out;
    for (const host::HostOption& o : host::option_table()) {
        if ((o.hosts == host::kWindowHost) != window) continue;
        std::string name = o.name;
        if (*o.argument != '\0') name += " " + std::string(o.argument);
        out += "- " + code(name) + ": " + sentence(o.help) + "\n";
    }
    return out;
}

// The options reference: every table --help, the manual pages and the
// completion are made from, in one page that docs/ links.
std::string options_reference() {
    std::string out =
        "# Options reference\n\n"
        "<!-- Made by make_manual --markdown from the programs' own tables; "
        "`cmake --build --preset default --target options_reference` writes it anew. -->\n\n"
        "`quagmz`, `reader` and `intro` (installed as `quagmz`, `quagmz-reader` and "
        "`quagmz-intro`) take the same options; `--help` lists them, and the manual page "
        "`quagmz(1)` says the same.\n\n"
        "## Options every display takes\n\n" +
        markdown_options(false) + "\n## Options of the window display\n\n" +
        markdown_options(true) +
        "\n## The window's own keys\n\n"
        "The PC never sees these keys; the window's title lists them.\n\n";
    for (const host::WindowControl& c : host::window_controls())
        out += "- " + markdown(c.keys) + ": " + markdown(c.what) + ".\n";
    out +=
        "\n## The settings file\n\n"
        "`$XDG_CONFIG_HOME/quagmz/quagmz.conf` (`~/.config/quagmz/quagmz.conf` when "
        "XDG_CONFIG_HOME is not set) takes `key = value` lines for these keys, each taking "
        "what its option takes: ";
    std::string keys;
    for (const std::string& key : host::setting_keys())
        keys += (keys.empty() ? "" : ", ") + code(key);
    out += keys +
           ".\n\n"
           "## magtool's commands\n\n"
           "`magtool --help` lists them, and the manual page `magtool(1)` says the same.\n\n";
    for (const magtool::CommandHelp& c : magtool::kCommands)
        out += "- " + code("magtool " + std::string(c.name) + " " + std::string(c.synopsis)) +
               ": " + sentence(c.help) + "\n";
    std::string links = magtool::kFollowLinksHelp;
    std::replace(links.begin(), links.end(), '\n', ' ');
    return out + "\n" + markdown(links.substr(0, links.size() - 1)) + "\n";
}

bool write(const std::string& path, const std::string& text) {
    std::string error;
    if (util::write_file_atomically(
            path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error))
        return true;
    std::fprintf(stderr, "make_manual: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--completion") {
        const std::string_view which = argv[2];
        if (which != "quagmz" && which != "magtool") {
            std::fprintf(stderr, "make_manual: no completion for \"%s\"\n", argv[2]);
            return 2;
        }
        const std::string head = "# bash completion for " + std::string(which) +
                                 ", made by make_manual from the program's own table of " +
                                 (which == "quagmz" ? "options" : "commands") + "\n";
        return write(argv[3],
                     head + (which == "quagmz" ? quagmz_completion() : magtool_completion()))
                   ? 0
                   : 1;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--markdown")
        return write(argv[2], options_reference()) ? 0 : 1;
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: make_manual TEMPLATE OUT\n"
                     "       make_manual --completion quagmz|magtool OUT\n"
                     "       make_manual --markdown OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream all;
    all << in.rdbuf();
    std::string page = all.str();
    const std::pair<std::string, std::string> markers[] = {
        {"@VERSION@", QUAGMZ_VERSION},
        {"@OPTIONS@\n", option_entries(false)},
        {"@WINDOW_OPTIONS@\n", option_entries(true)},
        {"@WINDOW_KEYS@\n", window_keys()},
        {"@SETTINGS@\n", settings()},
        {"@COMMANDS@\n", commands()},
    };
    for (const auto& [marker, text] : markers)
        for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at))
            page.replace(at, marker.size(), text), at += text.size();
    // A marker left over is a misspelt one: better a failed build than a page showing it.
    static const std::regex kMarker("@[A-Z_]+@");
    if (std::smatch m; std::regex_search(page, m, kMarker)) {
        std::fprintf(stderr, "make_manual: %s: unknown marker %s\n", argv[1], m.str().c_str());
        return 1;
    }
    return write(argv[2], page) ? 0 : 1;
}
