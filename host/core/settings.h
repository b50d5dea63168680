// The user's settings file: the options a person sets once for every run
// (display, scale, volume, mute, blink, vsync, full screen, the PC), as
// "key = value" lines, "#" starting a comment. The command line wins over it.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/core/options.h"

namespace host {

// $XDG_CONFIG_HOME/quagmz/quagmz.conf (an absolute XDG_CONFIG_HOME only, as
// the XDG base directories say), else ~/.config/quagmz/quagmz.conf; empty
// when neither variable says where.
std::filesystem::path settings_path();

// The keys the file takes, each an option's name without its "--".
const std::vector<std::string>& setting_keys();

// Sets options from the lines of text, read from the file name. Each bad line
// (no "=", an unknown key, a bad value) gets one message "NAME:LINE: ..." in
// warnings and is left out; the other lines are taken. Of a key given twice,
// the last line counts. An option without a value (--mute) takes on or off.
void apply_settings(const std::string& text, const std::string& name, Options& options,
                    std::vector<std::string>& warnings);

using Setting = std::pair<std::string, std::string>;  // key, value

// text with each setting's line made "key = value": the line that counts for
// the key is replaced (its comment kept), a key not there is added at the end;
// every other line, comments and blank lines stay as they were.
std::string with_settings(const std::string& text, const std::vector<Setting>& settings);

// Reads the settings file (a missing one is empty), and writes it back with
// the settings through the project's output path, making its folder when it
// is not there. On failure sets error to one line and leaves the file as it was.
bool remember_settings(const std::filesystem::path& file, const std::vector<Setting>& settings,
                       std::string& error);

// Reads the settings file into text; a missing file is empty text. On failure
// (unreadable, not a regular file, longer than a settings file can be) sets
// error to one line naming the file.
bool read_settings_file(const std::filesystem::path& file, std::string& text, std::string& error);

}  // namespace host
