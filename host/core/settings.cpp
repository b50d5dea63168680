#include "host/core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "util/atomic_file.h"

namespace host {
namespace {

// A settings file is a dozen lines; anything this long is not one.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

std::string trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// A line less its comment.
std::string_view without_comment(std::string_view line) {
    const size_t hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

const HostOption* option_for(const std::string& key) {
    for (const HostOption& o : option_table())
        if (std::string_view(o.name).substr(2) == key) return &o;
    return nullptr;
}

// The byte order mark an editor may have put first.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines of text, each without its line feed (a CR before it stays), and
// without the byte order mark.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text.starts_with(kByteOrderMark) ? text.substr(3) : text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The key of a "key = value" line, or empty for a comment, a blank or a bad line.
std::string key_of(const std::string& line) {
    const std::string_view content = without_comment(line);
    const size_t eq = content.find('=');
    return eq == std::string_view::npos ? std::string() : trimmed(content.substr(0, eq));
}

}  // namespace

std::filesystem::path settings_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "quagmz/quagmz.conf";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::filesystem::path(home) / ".config/quagmz/quagmz.conf";
    return {};
}

const std::vector<std::string>& setting_keys() {
    // What a person sets once for every run; the rest of the options belong to one run.
    static const std::vector<std::string> keys = {"display", "scale", "volume",     "mute",
                                                  "blink",   "vsync", "fullscreen", "pc"};
    return keys;
}

void apply_settings(const std::string& text, const std::string& name, Options& options,
                    std::vector<std::string>& warnings) {
    struct Taken {
        const HostOption* option = nullptr;
        std::string value;
    };
    std::map<std::string, Taken> taken;  // the last good line of each key
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string where = name + ":" + std::to_string(i + 1) + ": ";
        const std::string_view content = without_comment(lines[i]);
        if (trimmed(content).empty()) continue;
        const size_t eq = content.find('=');
        if (eq == std::string_view::npos) {
            warnings.push_back(where + "expected key = value, not \"" + trimmed(content) + "\"");
            continue;
        }
        const std::string key = trimmed(content.substr(0, eq));
        const std::string value = trimmed(content.substr(eq + 1));
        const auto& keys = setting_keys();
        const HostOption* option =
            std::find(keys.begin(), keys.end(), key) == keys.end() ? nullptr : option_for(key);
        if (option == nullptr) {
            std::string known;
            for (const std::string& k : keys) known += (known.empty() ? "" : ", ") + k;
            warnings.push_back(where + "unknown setting \"" + key + "\" (" + known + ")");
            continue;
        }
        // The value as the option would take it, tried on options of its own.
        Options trial;
        std::string error;
        bool good = true;
        if (*option->argument == '\0') {
            good = value == "on" || value == "off";
            if (!good) error = "bad " + key + " \"" + value + "\" (on or off)";
        } else {
            good = option->parse(trial, value, error);
        }
        if (good && key == "display" && value == "window" && !window_built_in()) {
            good = false;
            error = "this build has no window display (SDL2 was not found when it was built)";
        }
        if (!good) {
            warnings.push_back(where + error);
            continue;
        }
        taken[key] = Taken{option, value};
    }
    std::string unused;
    for (const auto& [key, t] : taken) {
        if (*t.option->argument == '\0') {
            if (t.value == "on") t.option->parse(options, "", unused);
        } else {
            t.option->parse(options, t.value, unused);
        }
    }
}

std::string with_settings(const std::string& text, const std::vector<Setting>& settings) {
    std::vector<std::string> lines = lines_of(text);
    // A file of CR LF lines gets CR LF lines.
    const std::string cr = !lines.empty() && lines.front().ends_with('\r') ? "\r" : "";
    for (const Setting& setting : settings) {
        // Named, not a structured binding: the web build's clang cannot
        // capture one in the lambda below.
        const std::string& key = setting.first;
        const std::string line = key + " = " + setting.second;
        auto it = std::find_if(lines.rbegin(), lines.rend(),
                               [&](const std::string& l) { return key_of(l) == key; });
        if (it == lines.rend()) {
            lines.push_back(line + cr);
            continue;
        }
        const size_t hash = it->find('#');
        *it = hash == std::string::npos ? line + (it->ends_with('\r') ? "\r" : "")
                                        : line + "  " + it->substr(hash);
    }
    // The file's own mark stays: it is the editor's, not a setting.
    std::string out(text.starts_with(kByteOrderMark) ? kByteOrderMark : "");
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

bool read_settings_file(const std::filesystem::path& file, std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    text.clear();
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) return true;
    if (ec || st.type() != fs::file_type::regular) {
        error = file.string() + ": not a settings file (" +
                (ec ? ec.message() : std::string("not a regular file")) + ")";
        return false;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > kMaxSettingsBytes) {
        error = file.string() + ": longer than a settings file can be (" +
                std::to_string(kMaxSettingsBytes) + " bytes), not read";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    if (text.size() > kMaxSettingsBytes) {  // it grew since
        text.clear();
        error = file.string() + ": longer than a settings file can be, not read";
        return false;
    }
    return true;
}

bool remember_settings(const std::filesystem::path& file, const std::vector<Setting>& settings,
                       std::string& error) {
    std::string text;
    if (!read_settings_file(file, text, error)) return false;
    if (!util::make_folder(file.parent_path(), error)) return false;
    const std::string out = with_settings(text, settings);
    return util::write_file_atomically(
        file, std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()), error);
}

}  // namespace host
