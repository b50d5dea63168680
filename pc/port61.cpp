#include "pc/port61.h"

namespace pc {

uint8_t Port61::in() const {
    const bool out2 = pit_.channel2_output(ns_to_pit_ticks(clock_.now_ns()));
    const bool refresh = (clock_.now_ns() / kRefreshPeriodNs) & 1;
    return static_cast<uint8_t>((value_ & kWritable) | (refresh ? kRefreshToggle : 0) |
                                (out2 ? kTimer2Output : 0));
}

void Port61::out(uint8_t value) {
    const bool was = speaker_sounding();
    value_ = value;
    if (speaker_sounding() != was) speaker_changed();
}

void Port61::beep(uint16_t divisor, uint64_t duration_ns) {
    changes_.push_back(SpeakerChange{clock_.now_ns(), true, divisor});
    clock_.advance(duration_ns);
    speaker_changed();
}

void Port61::speaker_changed() {
    changes_.push_back(SpeakerChange{clock_.now_ns(), speaker_sounding(), pit_.channel(2).reload});
}

std::vector<SpeakerChange> Port61::take_changes() {
    std::vector<SpeakerChange> out;
    out.swap(changes_);
    return out;
}

}  // namespace pc
