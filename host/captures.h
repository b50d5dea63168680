// What a run leaves behind as pictures and sound: screenshots at the end or at
// given times, every displayed frame, and the speaker's sound as a WAV.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/machine.h"
#include "pc/raster.h"
#include "pc/speaker_sound.h"

namespace host {

class Captures {
  public:
    explicit Captures(const Options& options);

    // A frame's picture starts (HostLink::frame).
    void on_frame(pc::Machine& m, uint64_t frame);
    // After the run: the end screenshot, the timed ones whose time never came
    // (they show the last frame), and the WAV. False with a one-line error.
    bool finish(pc::Machine& m, std::string& error);

  private:
    bool save(const pc::Frame& frame, const std::string& path);
    void take_sound(pc::Machine& m, uint64_t until_ns);

    std::string screenshot_;
    std::vector<TimedScreenshot> pending_;  // sorted by time
    std::string record_dir_;
    std::string wav_;
    uint64_t recorded_ = 0;
    pc::Frame frame_;
    pc::SpeakerSound sound_;
    std::vector<int16_t> samples_;
    std::string error_;
};

}  // namespace host
