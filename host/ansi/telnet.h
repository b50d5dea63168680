// Telnet for one caller: the options a BBS terminal negotiates (ECHO, SGA,
// BINARY, NAWS, TTYPE), IAC escaping both ways, and CR NUL and CR LF. The
// input side is a state machine over single bytes with one fixed buffer for
// subnegotiations, so no byte sequence makes it allocate, loop or fail.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::ansi {

namespace telnet {
inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
inline constexpr uint8_t kSb = 250, kGa = 249, kEl = 248, kEc = 247, kAyt = 246, kAo = 245;
inline constexpr uint8_t kIp = 244, kBrk = 243, kDm = 242, kNop = 241, kSe = 240;
inline constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
inline constexpr uint8_t kTtypeIs = 0, kTtypeSend = 1;
}  // namespace telnet

// What the caller's bytes said besides the data.
class TelnetEvents {
  public:
    virtual ~TelnetEvents() = default;
    virtual void data(uint8_t byte) = 0;
    // IAC IP or IAC BRK: the caller pressed interrupt or break.
    virtual void interrupt() = 0;
    // NAWS: the caller's window, as sent (0 where the caller does not know).
    virtual void window_size(int columns, int rows) = 0;
    // TTYPE IS: the caller's terminal type, printable ASCII, at most 40 characters.
    virtual void terminal_type(std::string_view name) = 0;
};

class Telnet {
  public:
    // The longest subnegotiation kept; the rest of a longer one is dropped.
    static constexpr size_t kMaxSubnegotiation = 64;

    // The opening offers: we echo and suppress go-ahead, both sides binary,
    // and we ask for the window size and the terminal type.
    static std::string opening();

    // Takes the caller's bytes; answers to the caller's requests are appended
    // to reply (already escaped).
    void receive(const uint8_t* bytes, size_t n, TelnetEvents& events, std::string& reply);

    // Appends bytes as telnet carries them: IAC doubled, and a CR not
    // followed by LF sent as CR NUL while the caller has not agreed to binary.
    void send(std::string_view bytes, std::string& out) const;

    bool binary_out() const { return binary_out_; }

  private:
    enum class State : uint8_t { Data, Cr, Iac, Option, Sb, SbIac };
    void option(uint8_t verb, uint8_t opt, std::string& reply);
    void subnegotiation(TelnetEvents& events, std::string& reply);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::array<uint8_t, kMaxSubnegotiation> sb_{};
    size_t sb_len_ = 0;
    bool sb_overflow_ = false;
    bool binary_out_ = false;   // the caller agreed to DO BINARY: no CR NUL
    bool ttype_asked_ = false;  // SEND asked once per WILL TTYPE
    // Options we answered already, so a caller repeating itself is not
    // answered again (no negotiation loops).
    std::array<uint8_t, 256> answered_{};
};

}  // namespace host::ansi
