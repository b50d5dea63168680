// The caller's bytes as the PC's keys.
#include "host/ansi/ansi_keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace host::ansi {
namespace {

// The keys bytes make, as "ascii/scan" or "break", with Esc's wait run out at the end.
std::vector<std::string> keys_of(const std::string& bytes, bool utf8 = false) {
    KeyDecoder d(utf8);
    std::vector<std::string> out;
    const auto name = [](const KeyStroke& k) {
        return k.ctrl_break ? std::string("break")
                            : std::to_string(k.ascii) + "/" + std::to_string(k.scan);
    };
    for (const char c : bytes) {
        const KeyDecoder::Keys k = d.take(static_cast<uint8_t>(c), 0);
        for (int i = 0; i < k.count; ++i) out.push_back(name(k.key[i]));
    }
    if (const auto k = d.flush(KeyDecoder::kEscWaitNs)) out.push_back(name(*k));
    return out;
}

TEST(AnsiKeys, Table) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string bytes;
        V keys;
        bool utf8 = false;
    };
    const std::vector<Case> cases = {
        {"cursor keys, CSI and SS3", "\x1b[A\x1b[B\x1bOC\x1bOD", {"0/72", "0/80", "0/77", "0/75"}},
        {"Home End PgUp PgDn, each form",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[K",
         {"0/71", "0/79", "0/71", "0/79", "0/73", "0/81", "0/79"}},
        {"F1 and F12", "\x1bOP\x1b[24~", {"0/59", "0/134"}},
        {"a lone Esc after its wait", "\x1b", {"27/1"}},
        {"Esc Esc: two Esc keys", "\x1b\x1b", {"27/1", "27/1"}},
        {"Esc then a letter: both", "\x1bq", {"27/1", "113/16"}},
        {"CR LF is one Enter; a lone LF is one", "\r\n\n", {"13/28", "13/28"}},
        {"Ctrl-C is Ctrl-Break", "\x03", {"break"}},
        {"DEL and BS are Backspace", "\x7f\x08", {"8/14", "8/14"}},
        {"an unknown CSI is nothing", "\x1b[99~\x1b[Z", {}},
        {"overlong parameters are dropped",
         "\x1b[1;2;3;4;5;6;7;8;9;10A"
         "x",
         {"120/45"}},
        {"a huge number does not overflow",
         "\x1b[99999999999999999999~"
         "y",
         {"121/21"}},
        {"Ctrl-C inside a sequence still breaks", "\x1b[1\x03", {"break"}},
        {"CP437 bytes as their codes", "\x84\xdb", {"132/0", "219/0"}},
        {"UTF-8 in CP437's codes, others dropped",
         "\xc3\xa4\xe2\x96\x88\xe4\xb8\x80",
         {"132/0", "219/0"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys_of(c.bytes, c.utf8), c.keys);
    }
}

TEST(AnsiKeys, RandomBytesNeverLeaveItStuck) {
    std::mt19937 rng(5);
    KeyDecoder d(true);
    for (int i = 0; i < 1 << 20; ++i) d.take(static_cast<uint8_t>(rng()), 0);
    d.flush(KeyDecoder::kEscWaitNs);
    // A letter after a cancelling control comes through, whatever state was left.
    d.take('\x18', 0);
    const KeyDecoder::Keys k = d.take('a', 0);
    ASSERT_GE(k.count, 1);
    EXPECT_EQ(k.key[k.count - 1].ascii, 'a');
}

}  // namespace
}  // namespace host::ansi
