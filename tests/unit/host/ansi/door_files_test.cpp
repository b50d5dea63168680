// The drop files, from the lines a board writes and from hostile ones.
#include "host/ansi/door_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::ansi {
namespace {

std::string lines(const std::vector<std::string>& v, const char* eol = "\r\n") {
    std::string s;
    for (const std::string& l : v) s += l + eol;
    return s;
}

const std::vector<std::string> kDoor32 = {
    "2", "5", "38400", "Mystic BBS 1.12", "7", "Jane Caller", "jc", "20", "45", "1", "3"};

TEST(DoorFiles, Door32Table) {
    std::string error;
    const auto s = parse_door32(lines(kDoor32), error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->link, DoorSession::Link::Socket);
    EXPECT_EQ(s->handle, 5);
    EXPECT_EQ(s->baud, 38400u);
    EXPECT_EQ(s->user_name, "Jane Caller");
    EXPECT_EQ(s->user_alias, "jc");
    EXPECT_EQ(s->seconds_left, 45u * 60);
    EXPECT_TRUE(s->ansi);
    EXPECT_EQ(s->node, 3u);

    struct Bad {
        const char* what;
        int line;  // 1-based, -1 for none
        std::string value;
        const char* error;
    };
    const std::vector<Bad> bad = {
        {"too few lines", 11, "", "has 10 lines"},
        {"a type that is none", 1, "3", "line 1:"},
        {"a handle that is a word", 2, "five", "line 2:"},
        {"a socket on standard output", 2, "1", "line 2: socket handle 1"},
        {"a negative time", 9, "-5", "line 9:"},
        {"a time beyond a week", 9, "99999999999", "line 9:"},
        {"an emulation out of range", 10, "12", "line 10:"},
        {"an overlong line", 6, std::string(300, 'x'), "line 6 is longer"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        std::vector<std::string> v = kDoor32;
        if (b.value.empty()) {
            v.pop_back();
        } else {
            v[b.line - 1] = b.value;
        }
        std::string why;
        EXPECT_FALSE(parse_door32(lines(v), why));
        EXPECT_NE(why.find(b.error), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

TEST(DoorFiles, Door32FromOtherBoards) {
    // LF line ends, blanks around values, a local caller, names with control bytes.
    std::vector<std::string> v = kDoor32;
    v[0] = " 0 ";
    v[5] = "Evil\x1b[2JName";
    std::string error;
    const auto s = parse_door32(lines(v, "\n"), error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->link, DoorSession::Link::Local);
    EXPECT_EQ(s->handle, -1);
    EXPECT_EQ(s->user_name, "Evil[2JName");
    // Binary garbage and far too many lines are refused with a line.
    for (const std::string& junk :
         {std::string(5000, '\n'), std::string("\0\0\0", 3), std::string(20000, '\xff')}) {
        std::string why;
        EXPECT_FALSE(parse_door32(junk, why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(DoorFiles, DoorSys) {
    std::vector<std::string> v(52, "");
    v[0] = "COM0:";
    v[1] = "57600";
    v[3] = "2";
    v[9] = "Jane Caller";
    v[17] = "600";
    v[18] = "10";
    v[19] = "GR";
    v[35] = "jc";
    std::string error;
    auto s = parse_door_sys(lines(v), error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->link, DoorSession::Link::Local);
    EXPECT_EQ(s->node, 2u);
    EXPECT_EQ(s->seconds_left, 600u);
    EXPECT_EQ(s->user_alias, "jc");
    EXPECT_TRUE(s->ansi);
    // Minutes when the seconds say 0; no graphics as NG.
    v[17] = "0";
    v[19] = "NG";
    s = parse_door_sys(lines(v), error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->seconds_left, 600u);
    EXPECT_FALSE(s->ansi);
    for (const auto& [line, value] : std::vector<std::pair<int, std::string>>{
             {1, "LPT1:"}, {2, "fast"}, {18, "1e9"}, {19, ""}}) {
        std::vector<std::string> w = v;
        w[line - 1] = value;
        std::string why;
        EXPECT_FALSE(parse_door_sys(lines(w), why)) << line;
        EXPECT_NE(why.find("line " + std::to_string(line)), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace host::ansi
