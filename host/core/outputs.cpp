#include "host/core/outputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifdef QUAGMZ_HAVE_PNG
#include "media/png.h"
#endif
#include "media/wav.h"
#include "pc/timing.h"
#include "pc/vga_timing.h"
#include "util/atomic_file.h"

namespace host {
namespace {

// Writes a picture as PNG; false with the error.
bool save(const pc::Frame& frame, const std::string& path, std::string& error) {
#ifdef QUAGMZ_HAVE_PNG
    media::RgbImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.rgb = frame.rgb;
    return media::write_png(path, image, error);
#else
    // The web page's build, which has no files to write pictures to.
    (void)frame;
    error = path + ": this build writes no PNG files";
    return false;
#endif
}

// A sink of picture files, whose failures are told at the run's end.
class FileFrameSink : public FrameSink {
  public:
    bool finish(std::vector<std::string>& errors) override {
        errors.insert(errors.end(), errors_.begin(), errors_.end());
        return errors_.empty();
    }

  protected:
    // Each file is an output of its own, with its own line.
    void save_file(const pc::Frame& frame, const std::string& path) {
        std::string error;
        if (!save(frame, path, error)) errors_.push_back(error);
    }
    std::vector<std::string> errors_;
};

// --screenshot: the picture on show when the run ends.
class EndScreenshot final : public FileFrameSink {
  public:
    explicit EndScreenshot(std::string path) : path_(std::move(path)) {}
    bool wants(uint64_t, uint64_t) const override { return false; }
    void take(const pc::Frame&, uint64_t, uint64_t) override {}
    bool wants_last() const override { return true; }
    void take_last(const pc::Frame& picture) override { save_file(picture, path_); }

  private:
    std::string path_;
};

// --screenshot-at: the frame on show at each time; a time the run never
// reached gets the last picture.
class TimedScreenshots final : public FileFrameSink {
  public:
    explicit TimedScreenshots(std::vector<TimedScreenshot> shots) : pending_(std::move(shots)) {
        std::stable_sort(
            pending_.begin(), pending_.end(),
            [](const TimedScreenshot& a, const TimedScreenshot& b) { return a.ms < b.ms; });
    }
    bool wants(uint64_t, uint64_t next_ns) const override {
        return !pending_.empty() && due(pending_.front(), next_ns);
    }
    void take(const pc::Frame& picture, uint64_t, uint64_t next_ns) override {
        // Every screenshot whose moment falls within this frame's showing.
        while (!pending_.empty() && due(pending_.front(), next_ns)) {
            save_file(picture, pending_.front().path);
            pending_.erase(pending_.begin());
        }
    }
    bool wants_last() const override { return !pending_.empty(); }
    void take_last(const pc::Frame& picture) override {
        for (const TimedScreenshot& s : pending_) save_file(picture, s.path);
        pending_.clear();
    }

  private:
    static bool due(const TimedScreenshot& s, uint64_t next_ns) {
        return uint64_t{s.ms} * pc::timing::kNsPerMs < next_ns;
    }
    std::vector<TimedScreenshot> pending_;
};

// --record: every frame the monitor shows, into a folder made when it does
// not exist. The recording is one output: its first failure is its line, and
// no frame is written after it.
class Recording final : public FrameSink {
  public:
    explicit Recording(std::string dir) : dir_(std::move(dir)) {}
    bool wants(uint64_t, uint64_t) const override { return error_.empty(); }
    void take(const pc::Frame& picture, uint64_t, uint64_t) override {
        if (recorded_ == 0 && !util::make_folder(dir_, error_)) return;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png",
                      static_cast<unsigned long long>(++recorded_));
        save(picture, (std::filesystem::path(dir_) / name).string(), error_);
    }
    bool finish(std::vector<std::string>& errors) override {
        if (error_.empty()) return true;
        errors.push_back(error_);
        return false;
    }

  private:
    std::string dir_;
    std::string error_;
    uint64_t recorded_ = 0;
};

// --wav: the whole run's sound, written at its end.
class WavFile final : public SoundSink {
  public:
    explicit WavFile(std::string path) : path_(std::move(path)) {}
    void take(const std::vector<int16_t>& samples) override {
        samples_.insert(samples_.end(), samples.begin(), samples.end());
    }
    bool finish(std::vector<std::string>& errors) override {
        std::string error;
        if (media::write_wav(path_, samples_, pc::SpeakerSound::kSampleRate, error)) return true;
        errors.push_back(error);
        return false;
    }

  private:
    std::string path_;
    std::vector<int16_t> samples_;
};

}  // namespace

Outputs::Outputs(const Options& options) {
    if (!options.screenshot.empty())
        own_frame_sinks_.push_back(std::make_unique<EndScreenshot>(options.screenshot));
    if (!options.screenshots_at.empty())
        own_frame_sinks_.push_back(std::make_unique<TimedScreenshots>(options.screenshots_at));
    if (!options.record_dir.empty())
        own_frame_sinks_.push_back(std::make_unique<Recording>(options.record_dir));
    if (!options.wav.empty()) own_sound_sinks_.push_back(std::make_unique<WavFile>(options.wav));
    for (auto& s : own_frame_sinks_) frame_sinks_.push_back(s.get());
    for (auto& s : own_sound_sinks_) sound_sinks_.push_back(s.get());
}

void Outputs::own(std::unique_ptr<FrameSink> sink, SoundSink* sound) {
    frame_sinks_.push_back(sink.get());
    if (sound != nullptr) sound_sinks_.push_back(sound);
    own_frame_sinks_.push_back(std::move(sink));
}

void Outputs::add(SoundSink& sink) {
    if (sound_sinks_.empty() && unheard_) {
        // The speaker as it was last told, heard from the time sound was last taken.
        sound_ = pc::SpeakerSound();
        sound_.start_at(last_sound_ns_);
        sound_.change(
            pc::SpeakerChange{last_sound_ns_, last_change_.sounding, last_change_.divisor});
        unheard_ = false;
    }
    sound_sinks_.push_back(&sink);
}

void Outputs::remove(const FrameSink& sink) {
    std::erase(frame_sinks_, &sink);
}

void Outputs::remove(const SoundSink& sink) {
    std::erase(sound_sinks_, &sink);
}

void Outputs::sound(pc::Pc& m) {
    // The machine's list of changes is drained whether or not anyone listens,
    // so it never grows with the run.
    const std::vector<pc::SpeakerChange> changes = m.take_speaker_changes();
    last_sound_ns_ = m.clock.now_ns();
    if (sound_sinks_.empty()) {
        if (!changes.empty()) last_change_ = changes.back();
        unheard_ = true;
        return;
    }
    samples_.clear();
    for (const pc::SpeakerChange& c : changes) {
        sound_.render_until(c.time_ns, samples_);
        sound_.change(c);
    }
    sound_.render_until(m.clock.now_ns(), samples_);
    if (samples_.empty()) return;
    for (SoundSink* s : sound_sinks_) s->take(samples_);
}

void Outputs::frame(pc::Pc& m, uint64_t frame) {
    const uint64_t next_ns = pc::vga_timing::frame_start_ns(frame + 1);
    bool rendered = false;
    for (FrameSink* s : frame_sinks_) {
        if (!s->wants(frame, next_ns)) continue;
        if (!rendered) raster_.render(m.vga, frame);
        rendered = true;
        s->take_drawn(raster_.picture(), m.vga, frame, next_ns);
    }
    sound(m);
}

bool Outputs::finish(pc::Pc& m, std::vector<std::string>& errors) {
    if (finished_) return true;
    finished_ = true;
    bool rendered = false;
    for (FrameSink* s : frame_sinks_) {
        if (!s->wants_last()) continue;
        if (!rendered) raster_.render(m.vga, pc::vga_timing::frame_at(m.clock.now_ns()));
        rendered = true;
        s->take_last(raster_.picture());
    }
    sound(m);
    // Every sink writes what it kept, whatever another's failure.
    bool ok = true;
    for (SoundSink* s : sound_sinks_) ok = s->finish(errors) && ok;
    for (FrameSink* s : frame_sinks_) ok = s->finish(errors) && ok;
    return ok;
}

}  // namespace host
