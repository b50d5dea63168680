// The ANSI display's host: one caller, reached over a socket or standard
// input and output, shown the PC's text page (and the intro's picture as
// symbols) by ANSI escapes, its keys typed into the PC, the emulated clock
// held to real time (core's pacing).
//
// The session, and how it ends:
// - Input is read in pieces of at most kReadBytes, through telnet's state
//   machine when telnet is spoken and the key decoder's: nothing a caller
//   sends makes either allocate.
// - Output waits in one buffer; the caller's link takes it as fast as it
//   can (or at --baud's pace). The intro's picture is drawn only when the
//   link has carried the last one (the newest frame, never a queue); text
//   changes are always sent, and a caller who stops reading while more than
//   kMaxUnsent bytes wait, or for kStallNs with anything waiting, is ended.
// - The caller's time (a drop file's, --time-left) and the idle timeout
//   end the session, each with a warning on the bottom row a minute before;
//   end of input, a failed write, SIGHUP or SIGTERM end it at once.
// - One line on standard error at the end: who, how long, why, the bytes.
#pragma once
#include <termios.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "host/ansi/ansi_keys.h"
#include "host/ansi/ansi_output.h"
#include "host/ansi/door_files.h"
#include "host/ansi/telnet.h"
#include "host/core/host.h"
#include "host/core/options.h"
#include "host/core/outputs.h"
#include "host/core/pacing.h"
#include "host/core/viewport.h"

namespace host::ansi {

class AnsiHost final : public Host, private PacedHost, private TelnetEvents {
  public:
    static constexpr size_t kReadBytes = 4096;
    static constexpr size_t kMaxUnsent = 256 * 1024;
    static constexpr uint64_t kStallNs = 15'000'000'000;
    static constexpr uint64_t kWarningLeadNs = 60'000'000'000;
    static constexpr uint64_t kWarningShownNs = 10'000'000'000;
    // At most this many pictures of the intro a second, however fast the link.
    static constexpr uint64_t kGraphicsPeriodNs = 1'000'000'000 / 35;
    // The session's own ceilings, whoever started it (inetd and a board set
    // none): address space about fifteen times a session's peak (under 9 MB),
    // and CPU time a thousand times a session paging for an hour uses;
    // SIGXCPU at the soft limit ends the session with its log line.
    static constexpr uint64_t kMaxAddressSpace = 128ull << 20;
    static constexpr uint64_t kMaxCpuSeconds = 600;

    AnsiHost(const Options& options, KeyScript& script, Outputs& outputs)
        : Host(script), options_(options.ansi), outputs_(outputs), pacing_(*this, script) {}
    ~AnsiHost() override { restore(); }

    void begin(pc::Pc& m) override;
    void key_wait(pc::Pc& m, pc::KeyWait why) override { pacing_.key_wait(m, why); }
    void wait_until(pc::Pc& m, uint64_t t_ns) override { pacing_.sleep_until(m, t_ns); }
    void frame(pc::Pc& m, uint64_t frame) override {
        script_.check_frame(frame);
        outputs_.frame(m, frame);
        present_paced(m);
    }
    void finish(pc::Pc& m, int status) override;
    // DOS's standard output is on the PC's screen, which the caller sees.
    void standard_output(pc::Pc&, uint8_t) override {}

  private:
    // PacedHost
    void wait_events(pc::Pc& m, int64_t timeout_ns) override;
    uint64_t show_while_waiting(pc::Pc& m, pc::KeyWait why) override;
    // TelnetEvents
    void data(uint8_t byte) override;
    void interrupt() override;
    void window_size(int columns, int rows) override;
    void terminal_type(std::string_view name) override;

    void open_link();
    static void set_ceilings();
    void present(pc::Pc& m);
    void present_paced(pc::Pc& m);
    View view() const;
    int last_row() const { return std::min(rows_, pc::kTextRows) - 1; }
    void send(std::string_view bytes);
    void write_some();
    void read_some(pc::Pc& m);
    void check_session(pc::Pc& m);
    void warn(const std::string& text);
    [[noreturn]] void end(const char* why, int status);
    void restore();
    uint64_t now() const { return pacing_.real_now(); }

    AnsiOptions options_;
    Outputs& outputs_;
    Pacing pacing_;
    pc::Pc* machine_ = nullptr;  // for the keys telnet's events deliver

    std::optional<DoorSession> door_;
    int in_fd_ = 0, out_fd_ = 1;
    bool telnet_on_ = false;
    Telnet telnet_;
    KeyDecoder keys_;
    TextEncoder text_;
    MosaicEncoder mosaic_;
    bool intro_shown_ = true;
    AnsiCaps caps_;
    termios saved_{};
    bool tty_modes_set_ = false;
    int wake_read_ = -1, wake_write_ = -1;

    std::string raw_, out_, reply_;
    size_t out_at_ = 0;  // bytes of out_ already written
    uint64_t last_write_ns_ = 0;
    uint64_t bytes_in_ = 0, bytes_out_ = 0;
    uint64_t baud_credit_at_ns_ = 0;

    int columns_ = pc::kTextColumns, rows_ = pc::kTextRows;
    // The part of the text page in view (core's viewport, at the caller's top
    // left); on a caller smaller than the page, the hint on its last row.
    Viewport viewport_;
    bool hint_pending_ = false;
    bool graphics_shown_ = false, graphics_pending_ = false, clear_pending_ = true;
    bool skip_key_due_ = false;
    uint64_t next_graphics_ns_ = 0;
    pc::Frame frame_;

    uint64_t end_ns_ = kNeverNs, last_key_ns_ = 0;
    bool time_warned_ = false, idle_warned_ = false;
    uint64_t warning_until_ns_ = 0;
    bool finished_ = false;
    const char* end_reason_ = "the program ended";
};

}  // namespace host::ansi
