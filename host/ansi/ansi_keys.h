// The caller's keys: the bytes a BBS terminal sends (ANSI cursor and editing
// keys, CSI and SS3 forms, plain characters, CP437 or UTF-8) as the PC's
// keystrokes. A state machine over single bytes with a fixed parameter
// buffer: no sequence makes it allocate or wait for ever.
#pragma once
#include <cstdint>
#include <optional>

#include "host/core/keys.h"

namespace host::ansi {

class KeyDecoder {
  public:
    // A lone Esc is the Esc key when nothing follows within this long.
    static constexpr uint64_t kEscWaitNs = 100'000'000;
    // The longest parameter run of a CSI sequence kept; a longer one is dropped whole.
    static constexpr int kMaxParams = 8;

    explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}
    void set_utf8(bool on) { utf8_ = on, utf8_left_ = 0; }

    // The keys one byte completes: none, one, or two (Esc and a key that
    // does not continue a sequence).
    struct Keys {
        KeyStroke key[2];
        int count = 0;
        void add(const std::optional<KeyStroke>& k) {
            if (k) key[count++] = *k;
        }
    };
    // Takes a byte that came at now_ns.
    Keys take(uint8_t b, uint64_t now_ns);
    // A pending Esc whose wait ran out by now_ns is the Esc key.
    std::optional<KeyStroke> flush(uint64_t now_ns);
    // When flush must be called, or 0 when nothing is pending.
    uint64_t deadline_ns() const { return state_ == State::Esc ? esc_at_ + kEscWaitNs : 0; }

  private:
    enum class State : uint8_t { Ground, Esc, Csi, Ss3 };
    std::optional<KeyStroke> plain(uint8_t b);
    std::optional<KeyStroke> csi_final(uint8_t b);

    bool utf8_;
    State state_ = State::Ground;
    uint64_t esc_at_ = 0;
    int params_[kMaxParams] = {};
    int nparams_ = 0;
    bool overlong_ = false;
    bool last_cr_ = false;
    uint32_t utf8_code_ = 0;
    int utf8_left_ = 0;
};

}  // namespace host::ansi
