// A video of the run: one more sink of the run's outputs, built when FFmpeg's
// libraries were found. It takes every displayed frame (or, with a display
// rate, the frame on show at each refresh) between its start and its end and
// the speaker's samples of the same stretch, and hands them to an encoder on
// a thread of its own through a queue, so the PC runs on while pictures are
// scaled and encoded. When the queue is full the PC waits for the encoder:
// the clip never drops a frame, and the run's emulated time is the same.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/options.h"
#include "host/core/outputs.h"
#include "host/record/layout.h"

namespace host {
namespace video {
class Encoder;
}

class VideoFile final : public FrameSink {
  public:
    // A clip of the run from from_ns (emulated time) to options.to_ms, into
    // options.path. first_sample: the number of the first speaker sample it
    // will be given (Outputs::samples_rendered() when it is added).
    // queue_pictures: how many pictures may wait for the encoder.
    VideoFile(const VideoOptions& options, uint64_t from_ns, uint64_t first_sample,
              size_t queue_pictures);
    ~VideoFile() override;
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // The sound side, to be added to the outputs beside the pictures.
    SoundSink& sound() { return sound_; }
    // The number of the next sample it will be given, when it is known only
    // once the sound side is added (before any sample comes).
    void set_next_sample(uint64_t n) { next_sample_ = n; }
    const std::string& path() const { return options_.path; }
    // The file could not be started (its error is finish()'s line).
    bool failed() const { return !open_error_.empty(); }
    const std::string& open_error() const { return open_error_; }

    bool wants(uint64_t frame, uint64_t next_ns) const override;
    void take(const pc::Frame&, uint64_t, uint64_t) override {}
    void take_drawn(const pc::Frame& picture, const pc::Vga& vga, uint64_t frame,
                    uint64_t next_ns) override;
    // Ends the clip with the sound given so far and writes the file; false
    // with its one line. Waits for the encoder.
    bool finish(std::vector<std::string>& errors) override;

    // Ends the clip without waiting: the encoder finishes on its own thread,
    // and done() says when it has (finish() then returns at once).
    void end() { end(false); }
    bool done() const;

  private:
    class Sound final : public SoundSink {
      public:
        explicit Sound(VideoFile& file) : file_(file) {}
        void take(const std::vector<int16_t>& samples) override { file_.take_samples(samples); }

      private:
        VideoFile& file_;
    };
    struct Item {
        bool end = false;
        bool abandon = false;  // with end: the run stopped; no file
        pc::Frame picture;
        std::array<pc::Rgb6, 256> dac{};
        std::vector<video::Slot> slots;
        std::vector<int16_t> samples;
        uint64_t end_ns = 0;
    };

    void end(bool abandon);
    void take_samples(const std::vector<int16_t>& samples);
    void push(Item item);
    void run();  // the encoder's thread
    // The held picture, each of its slots shown until the next (the first of
    // the next picture, at next_pts) or until_ns.
    void encode_held(std::optional<int64_t> next_pts, uint64_t until_ns);

    VideoOptions options_;
    video::Format format_;
    video::Timeline timeline_;
    Sound sound_{*this};
    std::string open_error_;
    uint64_t next_sample_;              // the number of the next sample given
    uint64_t first_sample_ = 0;         // the clip's first, once it started
    uint64_t end_sample_ = UINT64_MAX;  // one past its last (--video-to)
    bool started_ = false, ended_ = false;

    // Between the run's thread and the encoder's.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    size_t queued_pictures_ = 0;
    size_t queue_limit_;
    bool done_ = false;
    std::string error_;             // the encoder's, once done
    std::vector<pc::Frame> spare_;  // pictures done with, for the next ones' bytes

    // The encoder's thread alone.
    std::unique_ptr<video::Encoder> encoder_;
    std::unique_ptr<video::Scaler> scaler_;
    video::GifPictures gif_;
    video::GifFrame gif_frame_;
    pc::Frame gif_source_;  // the picture gif_frame_ shows
    std::array<pc::Rgb6, 256> gif_dac_{};
    std::optional<Item>
        held_;  // the last picture, encoded once the next one (or the end) says how long it shows
    std::thread thread_;
    bool finished_ = false;
};

// The file the window's Ctrl+Alt+F5 records into: qmz-video-YYYYMMDD-HHMMSS
// (local time) with format's extension in folder, -2, -3 ... added when taken.
std::string dated_video_path(const std::string& folder, video::Format format);

// The --video recording the options ask for (none without one), owned by outputs.
void add_video_file(const Options& options, Outputs& outputs);

}  // namespace host
