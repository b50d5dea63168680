#include "host/ansi/telnet.h"

namespace host::ansi {
namespace {

using namespace telnet;

// What we offer (WILL) and ask for (DO) in the opening; the caller's
// agreement to these is not answered again.
bool we_offer(uint8_t opt) {
    return opt == kEcho || opt == kSga || opt == kBinary;
}
bool we_ask(uint8_t opt) {
    return opt == kBinary || opt == kSga || opt == kNaws || opt == kTtype;
}

void command(std::string& out, uint8_t verb, uint8_t opt) {
    out += static_cast<char>(kIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(opt);
}

void ask_terminal_type(std::string& out) {
    for (const uint8_t b : {kIac, kSb, kTtype, kTtypeSend, kIac, kSe}) out += static_cast<char>(b);
}

}  // namespace

std::string Telnet::opening() {
    std::string out;
    command(out, kWill, kEcho);
    command(out, kWill, kSga);
    command(out, kDo, kSga);
    command(out, kWill, kBinary);
    command(out, kDo, kBinary);
    command(out, kDo, kNaws);
    command(out, kDo, kTtype);
    return out;
}

void Telnet::option(uint8_t verb, uint8_t opt, std::string& reply) {
    // Each option is answered at most once on each side, whatever the caller
    // repeats: bit 0 for its WILL/WONT, bit 1 for its DO/DONT.
    const bool theirs = verb == kWill || verb == kWont;
    const uint8_t bit = theirs ? 1 : 2;
    switch (verb) {
        case kWill:
            if (opt == kTtype && !ttype_asked_) {
                ttype_asked_ = true;
                ask_terminal_type(reply);
            }
            if (we_ask(opt) || (answered_[opt] & bit)) return;
            command(reply, kDont, opt);
            break;
        case kDo:
            if (opt == kBinary) binary_out_ = true;
            if (we_offer(opt) || (answered_[opt] & bit)) return;
            command(reply, kWont, opt);
            break;
        case kDont:
            if (opt == kBinary) binary_out_ = false;
            return;
        default:  // WONT: nothing to agree to
            return;
    }
    answered_[opt] |= bit;
}

void Telnet::subnegotiation(TelnetEvents& events, std::string&) {
    if (sb_overflow_ || sb_len_ == 0) return;
    if (sb_[0] == kNaws && sb_len_ == 5) {
        events.window_size(sb_[1] << 8 | sb_[2], sb_[3] << 8 | sb_[4]);
    } else if (sb_[0] == kTtype && sb_len_ >= 2 && sb_[1] == kTtypeIs) {
        std::string name;
        for (size_t i = 2; i < sb_len_ && name.size() < 40; ++i)
            if (sb_[i] > 32 && sb_[i] < 127) name += static_cast<char>(sb_[i]);
        events.terminal_type(name);
    }
}

void Telnet::receive(const uint8_t* bytes, size_t n, TelnetEvents& events, std::string& reply) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        switch (state_) {
            case State::Cr:
                state_ = State::Data;
                if (b == 0 || b == '\n') break;  // CR NUL and CR LF are one CR
                [[fallthrough]];
            case State::Data:
                if (b == kIac) {
                    state_ = State::Iac;
                } else {
                    events.data(b);
                    if (b == '\r') state_ = State::Cr;
                }
                break;
            case State::Iac:
                state_ = State::Data;
                if (b == kIac) {
                    events.data(b);
                } else if (b == kIp || b == kBrk) {
                    events.interrupt();
                } else if (b == kSb) {
                    state_ = State::Sb;
                    sb_len_ = 0;
                    sb_overflow_ = false;
                } else if (b >= kWill && b <= kDont) {
                    verb_ = b;
                    state_ = State::Option;
                }  // NOP, GA, AYT, a stray SE and the rest: nothing to do
                break;
            case State::Option:
                option(verb_, b, reply);
                state_ = State::Data;
                break;
            case State::Sb:
                if (b == kIac) {
                    state_ = State::SbIac;
                    break;
                }
                if (sb_len_ < sb_.size()) {
                    sb_[sb_len_++] = b;
                } else {
                    sb_overflow_ = true;
                }
                break;
            case State::SbIac:
                if (b == kIac) {
                    state_ = State::Sb;
                    if (sb_len_ < sb_.size()) {
                        sb_[sb_len_++] = b;
                    } else {
                        sb_overflow_ = true;
                    }
                } else if (b == kSe) {
                    state_ = State::Data;
                    subnegotiation(events, reply);
                } else {
                    // IAC and anything but SE or IAC ends a malformed
                    // subnegotiation, dropped; the byte is taken as a command.
                    state_ = State::Iac;
                    --i;
                }
                break;
        }
    }
}

void Telnet::send(std::string_view bytes, std::string& out) const {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        out += c;
        if (static_cast<uint8_t>(c) == kIac) {
            out += c;
        } else if (c == '\r' && !binary_out_ && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
            out += '\0';
        }
    }
}

}  // namespace host::ansi
