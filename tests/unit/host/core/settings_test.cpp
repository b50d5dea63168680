// The settings file: its keys, its bad lines, the command line over it, the
// window's changes written back.
#include "host/core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the settings text both ways: parsed over default options, and edited when changed values
// are written back. Parsing and editing are tested on plain strings, with applied() starting from
// fresh Options on each call so that no test sees another's values. The last two tests use real
// files inside a TempFolder, which deletes its tree when it goes out of scope. The test of the
// file's location changes the process environment, which the other tests share, and puts it back
// at its end.
class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/quagmz_settingsXXXXXX";
        if (::mkdtemp(name) != nullptr) path_ = name;
    }
    ~TempFolder() {
        // With an error code remove_all reports a failure here instead of throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void write(const fs::path& name, const std::string& text) const {
        // Parent folders are made on the way, so writing "folder.conf/x" also yields a directory
        // named folder.conf.
        fs::create_directories((path_ / name).parent_path());
        // The unnamed stream is closed at the end of this statement, so the text can be read back
        // at once.
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    std::string read(const fs::path& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    fs::path path_;
};

// A key missing from the text keeps its default in the result. The name passed on is the one
// warnings start with.
host::Options applied(const std::string& text, std::vector<std::string>& warnings) {
    host::Options o;
    host::apply_settings(text, "quagmz.conf", o, warnings);
    return o;
}

TEST(Settings, EachKeySetsItsOption) {
    struct Case {
        const char* text;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own check.
        bool (*holds)(const host::Options&);
    } cases[] = {
        {"display = headless",
         [](const host::Options& o) { return o.display == host::Display::Headless; }},
        {"scale = 3", [](const host::Options& o) { return o.scale == 3 && !o.scale_fit; }},
        {"scale = fit", [](const host::Options& o) { return o.scale_fit; }},
        {"volume = 80", [](const host::Options& o) { return o.volume == 80; }},
        {"mute = on", [](const host::Options& o) { return o.mute; }},
        {"mute = off", [](const host::Options& o) { return !o.mute; }},
        {"blink = off", [](const host::Options& o) { return !o.blink; }},
        {"vsync = off", [](const host::Options& o) { return o.vsync == false; }},
        {"fullscreen = on", [](const host::Options& o) { return o.fullscreen; }},
        {"pc = isa", [](const host::Options& o) { return o.machine->name == std::string("isa"); }},
        // Spaces, tabs, a comment after the value, CR LF line ends.
        {"  volume\t=\t7   # quiet\r\n", [](const host::Options& o) { return o.volume == 7; }},
        {"\xEF\xBB\xBFvolume = 9\n", [](const host::Options& o) { return o.volume == 9; }},
        // The last line of a key counts.
        {"mute = on\nmute = off\nvolume = 10\nvolume = 20\n",
         [](const host::Options& o) { return !o.mute && o.volume == 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        EXPECT_TRUE(c.holds(applied(c.text, warnings)));
        // The message is evaluated only on failure, so front() is not called on an empty vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
    // Comments and blank lines alone change nothing.
    std::vector<std::string> warnings;
    // 50 is the default volume; the 3 behind the comment sign must not replace it.
    const host::Options o = applied("# my settings\n\n   \n#volume = 3\n", warnings);
    EXPECT_EQ(o.volume, 50);
    EXPECT_TRUE(warnings.empty());
}

TEST(Settings, ABadLineGetsItsFileAndLineAndTheRestIsTaken) {
    std::vector<std::string> warnings;
    const host::Options o = applied(
        "volume = 30\n"
        "volume loud\n"
        "colour = green\n"
        "volume = 300\n"
        "mute = yes\n"
        "keys = esc\n"
        "scale = 2\n",
        warnings);
    // Lines count from 1, and the five bad lines give one warning each in file order. Comparing
    // the whole vector also catches an extra or repeated warning.
    const std::vector<std::string> expected = {
        "quagmz.conf:2: expected key = value, not \"volume loud\"",
        "quagmz.conf:3: unknown setting \"colour\" (display, scale, volume, mute, blink, vsync, "
        "fullscreen, pc)",
        "quagmz.conf:4: bad --volume \"300\" (expected 0-100)",
        "quagmz.conf:5: bad mute \"yes\" (on or off)",
        // An option of one run is no setting.
        "quagmz.conf:6: unknown setting \"keys\" (display, scale, volume, mute, blink, vsync, "
        "fullscreen, pc)",
    };
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(o.volume, 30) << "a bad line does not undo the good one before it";
    EXPECT_EQ(o.scale, 2);
    // "yes" is refused, not read as on, so mute keeps its default.
    EXPECT_FALSE(o.mute);
}

TEST(Settings, TheCommandLineWins) {
    std::vector<std::string> warnings;
    host::Options base = applied("volume = 10\nmute = on\npc = isa\nscale = 4\n", warnings);
    std::vector<std::string> args = {"quagmz", "--volume", "90", "--pc", "vlb"};
    std::vector<char*> argv;
    // These pointers reach into the strings of args, so args must not grow or change after this
    // loop.
    for (std::string& a : args) argv.push_back(a.data());
    std::string error;
    bool help = false;
    // The file's options go in as the starting point, and only the options named in argv replace
    // them: volume goes from 10 to 90, while scale stays 4.
    const auto o =
        host::parse_options(static_cast<int>(argv.size()), argv.data(), error, help, base);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->volume, 90);
    EXPECT_EQ(o->machine->name, std::string("vlb"));
    EXPECT_TRUE(o->mute) << "what the command line does not name stays as the file set it";
    EXPECT_EQ(o->scale, 4);
}

TEST(Settings, WhereTheFileIs) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // Copied because setenv and unsetenv may invalidate what getenv returned.
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        const char* path;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config/quagmz/quagmz.conf"},
        {nullptr, "/home/u", "/home/u/.config/quagmz/quagmz.conf"},
        {"relative", "/home/u", "/home/u/.config/quagmz/quagmz.conf"},  // not absolute: ignored
        {"", "/home/u", "/home/u/.config/quagmz/quagmz.conf"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Both variables are set or cleared for every case, so none inherits a value from the case
        // before.
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(host::settings_path().string(), c.path);
    }
    // The old pointer is only tested for null here, which keeps a variable that was unset apart
    // from one that was empty.
    old_xdg ? ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    old_home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

TEST(Settings, ChangesAreWrittenBackKeepingTheUsersLines) {
    const std::string before =
        "# my settings\n"
        "volume = 20   # evenings\n"
        "\n"
        "scale = 2\n"
        "volume = 30\n"
        "bogus line\n";
    // Of the two volume lines the last is the one that counts when read, so it alone is changed to
    // 60. A key with no line yet goes at the end.
    EXPECT_EQ(host::with_settings(before, {{"volume", "60"}, {"fullscreen", "on"}}),
              "# my settings\n"
              "volume = 20   # evenings\n"
              "\n"
              "scale = 2\n"
              "volume = 60\n"
              "bogus line\n"
              "fullscreen = on\n");
    // The changed line is respaced around the equals sign, its comment is kept after two spaces,
    // and the missing final newline is added.
    EXPECT_EQ(host::with_settings("volume=5 # low", {{"volume", "6"}}), "volume = 6  # low\n");
    EXPECT_EQ(host::with_settings("", {{"volume", "6"}}), "volume = 6\n");
    // An added line takes the CR LF ending the file already uses.
    EXPECT_EQ(host::with_settings("# w\r\nvolume = 1\r\n", {{"volume", "2"}, {"pc", "isa"}}),
              "# w\r\nvolume = 2\r\npc = isa\r\n");
    // An editor's byte order mark stays first, and a second one is a line like any other.
    EXPECT_EQ(host::with_settings("\xEF\xBB\xBFvolume = 1\n", {{"volume", "2"}}),
              "\xEF\xBB\xBFvolume = 2\n");
    const std::string twice = host::with_settings("\xEF\xBB\xBF\xEF\xBB\xBF", {{"pc", "isa"}});
    EXPECT_EQ(twice, "\xEF\xBB\xBF\xEF\xBB\xBF\npc = isa\n");
    // Writing the same value again finds the line added before and leaves the text as it is.
    EXPECT_EQ(host::with_settings(twice, {{"pc", "isa"}}), twice);
}

TEST(Settings, RememberingMakesTheFolderAndTheFileAndKeepsTheRest) {
    TempFolder t;
    const fs::path file = t.path() / "config/quagmz/quagmz.conf";
    std::string error;
    ASSERT_TRUE(host::remember_settings(file, {{"volume", "70"}}, error)) << error;
    EXPECT_EQ(t.read("config/quagmz/quagmz.conf"), "volume = 70\n");
    t.write("config/quagmz/quagmz.conf", "# mine\npc = isa\nvolume = 70\n");
    // One call does both: volume is replaced where it stands and fullscreen is appended.
    ASSERT_TRUE(host::remember_settings(file, {{"volume", "40"}, {"fullscreen", "off"}}, error));
    EXPECT_EQ(t.read("config/quagmz/quagmz.conf"),
              "# mine\npc = isa\nvolume = 40\nfullscreen = off\n");
}

TEST(Settings, AFileThatIsNoSettingsFileIsNotRead) {
    TempFolder t;
    std::string text, error;
    // A missing file counts as an empty one, not as an error.
    EXPECT_TRUE(host::read_settings_file(t.path() / "missing.conf", text, error));
    EXPECT_EQ(text, "");
    t.write("folder.conf/x", "");
    EXPECT_FALSE(host::read_settings_file(t.path() / "folder.conf", text, error));
    EXPECT_NE(error.find("folder.conf: not a settings file"), std::string::npos) << error;
    // The text is one long comment, so only its length can be the reason for refusing it.
    t.write("huge.conf", std::string(100000, '#'));
    EXPECT_FALSE(host::read_settings_file(t.path() / "huge.conf", text, error));
    EXPECT_NE(error.find("longer than a settings file can be"), std::string::npos) << error;
    // Nor is it written over.
    EXPECT_FALSE(host::remember_settings(t.path() / "huge.conf", {{"volume", "1"}}, error));
    // The size shows the refused write left the file at its full length, neither truncated nor
    // extended.
    EXPECT_EQ(t.read("huge.conf").size(), 100000u);
}

}  // namespace
