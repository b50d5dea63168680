// What a run gives out, in every host: the pictures the monitor shows and the
// speaker's sound. Outputs is their one owner. At each frame it renders the
// picture once if any sink wants it, turns the speaker's changes into samples
// if any sink wants sound, and fans both out; what no sink wants is dropped.
// The sinks are the files the options ask for (screenshots, --record, --wav,
// and --video, which the recorder adds), and a host's own (the window's audio
// device, its recordings).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/options.h"
#include "pc/pc.h"
#include "pc/raster.h"
#include "pc/speaker_sound.h"

namespace host {

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // Whether the picture of frame number frame, on show until next_ns, is wanted.
    virtual bool wants(uint64_t frame, uint64_t next_ns) const = 0;
    virtual void take(const pc::Frame& picture, uint64_t frame, uint64_t next_ns) = 0;
    // take() with the adapter the picture was drawn from, for a sink that
    // keeps more than its pixels (a GIF keeps the DAC as its palette).
    virtual void take_drawn(const pc::Frame& picture, const pc::Vga&, uint64_t frame,
                            uint64_t next_ns) {
        take(picture, frame, next_ns);
    }
    // At the end of the run, with the picture on show then, if wants_last().
    virtual bool wants_last() const { return false; }
    virtual void take_last(const pc::Frame&) {}
    // After the run: writes what was kept. False with a one-line error for
    // each output that failed.
    virtual bool finish(std::vector<std::string>& /*errors*/) { return true; }
};

class SoundSink {
  public:
    virtual ~SoundSink() = default;
    // The next samples of the speaker, 16-bit mono at SpeakerSound::kSampleRate.
    virtual void take(const std::vector<int16_t>& samples) = 0;
    virtual bool finish(std::vector<std::string>& /*errors*/) { return true; }
};

class Outputs {
  public:
    // The file outputs the options ask for, but for a video (own).
    explicit Outputs(const Options& options);
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // A host's own sinks; they must outlive the run, or be removed before
    // they go. A sound sink added during the run hears the speaker from the
    // last time sound was taken; its first sample is samples_rendered().
    void add(FrameSink& sink) { frame_sinks_.push_back(&sink); }
    void add(SoundSink& sink);
    void remove(const FrameSink& sink);
    void remove(const SoundSink& sink);
    // A file output the outputs keep until they go, with its sound side (or
    // none): the --video recording.
    void own(std::unique_ptr<FrameSink> sink, SoundSink* sound);
    // The number of speaker samples the sound sinks were given so far.
    uint64_t samples_rendered() const { return sound_.samples_rendered(); }

    // A frame's picture starts (HostLink::frame).
    void frame(pc::Pc& m, uint64_t frame);
    // The speaker's sound up to now, to the sound sinks.
    void sound(pc::Pc& m);
    // After the run: the last picture, the rest of the sound, the files
    // written. False with one line for each output that failed.
    bool finish(pc::Pc& m, std::vector<std::string>& errors);

  private:
    std::vector<std::unique_ptr<FrameSink>> own_frame_sinks_;
    std::vector<std::unique_ptr<SoundSink>> own_sound_sinks_;
    std::vector<FrameSink*> frame_sinks_;
    std::vector<SoundSink*> sound_sinks_;
    // The pictures, drawn again only where their source changed (a video or
    // a recording takes every frame).
    pc::FrameRaster raster_;
    pc::SpeakerSound sound_;
    std::vector<int16_t> samples_;
    // While no one listens the speaker's changes are dropped, its last state
    // and time kept for a sink that comes later.
    bool unheard_ = false;
    pc::SpeakerChange last_change_;
    uint64_t last_sound_ns_ = 0;
    bool finished_ = false;
};

}  // namespace host
