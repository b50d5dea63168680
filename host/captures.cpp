#include "host/captures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "media/png.h"
#include "media/wav.h"
#include "pc/timing.h"
#include "pc/vga_timing.h"

namespace host {

Captures::Captures(const Options& options)
    : screenshot_(options.screenshot),
      pending_(options.screenshots_at),
      record_dir_(options.record_dir),
      wav_(options.wav) {
    std::stable_sort(
        pending_.begin(), pending_.end(),
        [](const TimedScreenshot& a, const TimedScreenshot& b) { return a.ms < b.ms; });
}

bool Captures::save(const pc::Frame& frame, const std::string& path) {
    media::RgbImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.rgb = frame.rgb;
    std::string error;
    if (media::write_png(path, image, error)) return true;
    if (error_.empty()) error_ = error;
    return false;
}

void Captures::take_sound(pc::Machine& m, uint64_t until_ns) {
    if (wav_.empty()) return;
    for (const pc::SpeakerChange& c : m.take_speaker_changes()) {
        sound_.render_until(c.time_ns, samples_);
        sound_.change(c);
    }
    sound_.render_until(until_ns, samples_);
}

void Captures::on_frame(pc::Machine& m, uint64_t frame) {
    const uint64_t next_start = pc::vga_timing::frame_start_ns(frame + 1);
    const bool timed =
        !pending_.empty() && uint64_t{pending_.front().ms} * pc::timing::kNsPerMs < next_start;
    if (record_dir_.empty() && !timed) return;
    pc::render_frame(m.vga, frame, frame_);
    if (!record_dir_.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png",
                      static_cast<unsigned long long>(++recorded_));
        save(frame_, (std::filesystem::path(record_dir_) / name).string());
    }
    // Every timed screenshot whose moment falls within this frame's showing.
    while (!pending_.empty() && uint64_t{pending_.front().ms} * pc::timing::kNsPerMs < next_start) {
        save(frame_, pending_.front().path);
        pending_.erase(pending_.begin());
    }
    take_sound(m, m.clock.now_ns());
}

bool Captures::finish(pc::Machine& m, std::string& error) {
    const uint64_t now = m.clock.now_ns();
    if (!screenshot_.empty() || !pending_.empty()) {
        pc::render_frame(m.vga, pc::vga_timing::frame_at(now), frame_);
        if (!screenshot_.empty()) save(frame_, screenshot_);
        for (const TimedScreenshot& s : pending_) save(frame_, s.path);
        pending_.clear();
    }
    if (!wav_.empty()) {
        take_sound(m, now);
        if (!media::write_wav(wav_, samples_, pc::SpeakerSound::kSampleRate, error)) return false;
    }
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

}  // namespace host
