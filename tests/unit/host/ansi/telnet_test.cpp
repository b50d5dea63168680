// Telnet's state machine against what callers send, well-formed and hostile.
#include "host/ansi/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace host::ansi {
namespace {

using namespace telnet;

struct Recorder : TelnetEvents {
    std::string bytes;
    int interrupts = 0;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> types;
    void data(uint8_t b) override { bytes += static_cast<char>(b); }
    void interrupt() override { ++interrupts; }
    void window_size(int c, int r) override { sizes.emplace_back(c, r); }
    void terminal_type(std::string_view n) override { types.emplace_back(n); }
};

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (const int b : list) s += static_cast<char>(b);
    return s;
}

void feed(Telnet& t, const std::string& in, Recorder& r, std::string& reply) {
    t.receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), r, reply);
}

TEST(Telnet, InputTable) {
    struct Case {
        const char* what;
        std::string in;
        std::string data;
        int interrupts;
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::string> types;
    };
    const std::vector<Case> cases = {
        {"plain bytes", "abc", "abc", 0, {}, {}},
        {"IAC IAC is one FFh",
         bytes({'a', kIac, kIac, 'b'}),
         "a\xFF"
         "b",
         0,
         {},
         {}},
        {"CR NUL and CR LF are one CR",
         bytes({'\r', 0, 'x', '\r', '\n', 'y', '\r', 'z'}),
         "\rx\ry\rz",
         0,
         {},
         {}},
        {"IAC IP and IAC BRK interrupt", bytes({kIac, kIp, 'q', kIac, kBrk}), "q", 2, {}, {}},
        {"NAWS 80x24", bytes({kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe}), "", 0, {{80, 24}}, {}},
        {"NAWS 0x0 is passed on as unknown",
         bytes({kIac, kSb, kNaws, 0, 0, 0, 0, kIac, kSe}),
         "",
         0,
         {{0, 0}},
         {}},
        {"NAWS 65535x65535, its FFh bytes doubled",
         bytes({kIac, kSb, kNaws, kIac, kIac, kIac, kIac, kIac, kIac, kIac, kIac, kIac, kSe}),
         "",
         0,
         {{65535, 65535}},
         {}},
        {"NAWS too short is dropped",
         bytes({kIac, kSb, kNaws, 0, 80, kIac, kSe, 'k'}),
         "k",
         0,
         {},
         {}},
        {"TTYPE IS, unprintable bytes left out",
         bytes({kIac, kSb, kTtype, kTtypeIs, 'A', 1, 'N', 'S', 'I', kIac, kSe}),
         "",
         0,
         {},
         {"ANSI"}},
        {"an overlong subnegotiation is dropped whole",
         bytes({kIac, kSb, kTtype, kTtypeIs}) + std::string(500, 'X') + bytes({kIac, kSe, 'o'}),
         "o",
         0,
         {},
         {}},
        {"IAC in a subnegotiation with no SE ends it; the byte is a command",
         bytes({kIac, kSb, kNaws, 0, 80, kIac, kIp, 'r'}),
         "r",
         1,
         {},
         {}},
        {"an unterminated IAC at the end waits; later data still comes",
         bytes({'a', kIac}),
         "a",
         0,
         {},
         {}},
        {"a stray SE, NOP and GA are nothing",
         bytes({kIac, kSe, kIac, kNop, kIac, kGa, 'n'}),
         "n",
         0,
         {},
         {}},
        {"options' bytes are not data",
         bytes({kIac, kWill, kNaws, kIac, kDo, 200, 'd'}),
         "d",
         0,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Telnet t;
        Recorder r;
        std::string reply;
        feed(t, c.in, r, reply);
        EXPECT_EQ(r.bytes, c.data);
        EXPECT_EQ(r.interrupts, c.interrupts);
        EXPECT_EQ(r.sizes, c.sizes);
        EXPECT_EQ(r.types, c.types);
    }
}

TEST(Telnet, AnswersEachOptionOnceAndAsksForTheTerminalType) {
    Telnet t;
    Recorder r;
    std::string reply;
    // The caller agrees to what we asked: nothing to answer but TTYPE's SEND.
    feed(t, bytes({kIac, kWill, kNaws, kIac, kWill, kTtype, kIac, kDo, kEcho}), r, reply);
    EXPECT_EQ(reply, bytes({kIac, kSb, kTtype, kTtypeSend, kIac, kSe}));
    // An option we do not have is refused once, however often it comes.
    reply.clear();
    std::string many;
    for (int i = 0; i < 1000; ++i) many += bytes({kIac, kDo, 99, kIac, kWill, 98});
    feed(t, many, r, reply);
    EXPECT_EQ(reply, bytes({kIac, kWont, 99, kIac, kDont, 98}));
}

TEST(Telnet, OutputDoublesIacAndSendsABareCrAsCrNulUntilBinary) {
    Telnet t;
    std::string out;
    t.send(bytes({'a', kIac, '\r', '\n', '\r', 'b', '\r'}), out);
    EXPECT_EQ(out, bytes({'a', kIac, kIac, '\r', '\n', '\r', 0, 'b', '\r', 0}));
    Recorder r;
    std::string reply;
    feed(t, bytes({kIac, kDo, kBinary}), r, reply);
    out.clear();
    t.send(bytes({kIac, '\r', 'b'}), out);
    EXPECT_EQ(out, bytes({kIac, kIac, '\r', 'b'}));
}

// A megabyte of random bytes, in pieces of random sizes: no crash, the reply
// stays bounded (each option is answered once), and the machine still reads
// plain data afterwards once the caller's IAC is closed.
TEST(Telnet, AMegabyteOfRandomBytes) {
    std::mt19937 rng(27);
    Telnet t;
    Recorder r;
    std::string reply;
    std::string junk(1 << 20, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    for (size_t at = 0; at < junk.size();) {
        const size_t n = std::min<size_t>(rng() % 4096 + 1, junk.size() - at);
        t.receive(reinterpret_cast<const uint8_t*>(junk.data() + at), n, r, reply);
        at += n;
    }
    EXPECT_LE(reply.size(), 256u * 2 * 3 + 6);
    r.bytes.clear();
    // Whatever state it was left in, SE ends a subnegotiation and then data flows.
    feed(t, bytes({kIac, kSe, kIac, kNop, 'o', 'k'}), r, reply);
    EXPECT_EQ(r.bytes.substr(r.bytes.size() - 2), "ok");
}

}  // namespace
}  // namespace host::ansi
