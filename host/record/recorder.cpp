/*
 * Turns a run's displayed frames and speaker samples into one video file. The run's thread wraps
 * each wanted picture or block of sound in an Item and queues it; the encoder's thread takes Items
 * out in the same order. A picture is held back until the next one, or the end, tells how long it
 * was on show, and only then scaled or converted and encoded. One mutex guards the queue, its
 * picture count, the spare pictures, the done flag and the encoder's error. Ending the clip queues
 * a last Item, after which nothing more is accepted.
 */
#include "host/record/recorder.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "host/record/encoder.h"
#include "pc/timing.h"

namespace host {

namespace {
std::optional<uint64_t> to_ns(const VideoOptions& o) {
    if (!o.to_ms) return std::nullopt;
    return uint64_t{*o.to_ms} * pc::timing::kNsPerMs;
}
}  // namespace

// A path with no known format still needs some format to build the timeline, so Mkv stands in
// until the body sets the error. The queue limit is at least 1, since with 0 the first picture
// would wait forever in push().
VideoFile::VideoFile(const VideoOptions& options, uint64_t from_ns, uint64_t first_sample,
                     size_t queue_pictures)
    : options_(options),
      format_(video::format_of(options.path).value_or(video::Format::Mkv)),
      timeline_(options.fps, from_ns, to_ns(options), format_ == video::Format::Gif),
      next_sample_(first_sample),
      queue_limit_(std::max<size_t>(queue_pictures, 1)) {
    if (!video::format_of(options.path)) {
        open_error_ =
            "cannot write " + options.path + ": not a video file (.mkv, .mp4, .webm or .gif)";
        return;
    }
    if (const auto t = to_ns(options)) end_sample_ = video::sample_at_or_after(*t);
    const bool gif = format_ == video::Format::Gif;
    const int w = gif ? video::kGifWidth : options.width;
    const int h = gif ? video::kGifHeight : options.height;
    encoder_ = std::make_unique<video::Encoder>();
    if (!encoder_->open(options.path, format_, w, h, timeline_.time_base(), open_error_)) return;
    if (!gif) scaler_ = std::make_unique<video::Scaler>(w, h);
    // Started last, when the encoder and scaler are in place. A joinable thread therefore means
    // the file was opened, which end() and done() rely on.
    thread_ = std::thread([this] { run(); });
}

VideoFile::~VideoFile() {
    // Gone without finish(): the run did not end as a run does, and the clip is dropped.
    end(!finished_);
    // The thread works on this object's members, so it must be over before they are destroyed.
    if (thread_.joinable()) thread_.join();
}

bool VideoFile::wants(uint64_t frame, uint64_t next_ns) const {
    return !failed() && !ended_ && timeline_.wants(frame, next_ns);
}

void VideoFile::take_drawn(const pc::Frame& picture, const pc::Vga& vga, uint64_t frame,
                           uint64_t next_ns) {
    if (failed() || ended_) return;
    Item item;
    timeline_.slots_of(frame, next_ns, item.slots);
    if (item.slots.empty()) return;
    if (!started_) {
        started_ = true;
        first_sample_ = video::sample_at_or_after(*timeline_.start_ns());
    }
    {
        // A picture the encoder is done with holds this one: no fresh memory each frame.
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            item.picture = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    item.picture = picture;
    // The palette is copied now, as the program may change the DAC before the encoder's thread
    // gets to this picture.
    if (format_ == video::Format::Gif) item.dac = vga.dac;
    push(std::move(item));
}

void VideoFile::take_samples(const std::vector<int16_t>& samples) {
    // Samples are counted even when they are dropped, so a later block still knows its place in
    // the run. With first_sample_ 1000, a block of 480 beginning at 960 gives lo 1000 and hi 1440,
    // and its offsets 40 to 480 are kept.
    const uint64_t begin = next_sample_;
    next_sample_ += samples.size();
    if (!started_ || ended_ || failed()) return;
    const uint64_t lo = std::max(begin, first_sample_), hi = std::min(next_sample_, end_sample_);
    if (lo >= hi) return;
    Item item;
    item.samples.assign(samples.begin() + static_cast<ptrdiff_t>(lo - begin),
                        samples.begin() + static_cast<ptrdiff_t>(hi - begin));
    push(std::move(item));
}

// Only pictures count against the limit and wait; sound and the end go in however full the queue
// is.
void VideoFile::push(Item item) {
    std::unique_lock lock(mutex_);
    if (!item.slots.empty()) {
        // A full queue holds the run until the encoder catches up.
        changed_.wait(lock, [this] { return queued_pictures_ < queue_limit_ || done_; });
        ++queued_pictures_;
    }
    queue_.push_back(std::move(item));
    changed_.notify_all();
}

void VideoFile::end(bool abandon) {
    if (ended_) return;
    ended_ = true;
    // Without a thread nobody would empty the queue.
    if (!thread_.joinable()) return;
    Item item;
    item.end = true;
    item.abandon = abandon;
    // The clip ends with the last sample of its sound, or at --video-to.
    item.end_ns = video::samples_end_ns(next_sample_);
    if (const auto t = timeline_.to_ns()) item.end_ns = std::min(item.end_ns, *t);
    push(std::move(item));
}

bool VideoFile::done() const {
    if (!thread_.joinable()) return true;
    std::lock_guard lock(mutex_);
    return done_;
}

bool VideoFile::finish(std::vector<std::string>& errors) {
    // The errors are given once: a later call adds no line and returns true.
    if (finished_) return true;
    finished_ = true;
    end();
    if (thread_.joinable()) thread_.join();
    if (failed()) {
        errors.push_back(open_error_);
        return false;
    }
    if (!started_) {
        errors.push_back("cannot write " + options_.path +
                         ": no frame was shown between the video's start (" +
                         std::to_string(options_.from_ms) + " ms) and the run's end");
        return false;
    }
    // Read without the lock, as the thread that writes it has been joined.
    if (!error_.empty()) {
        errors.push_back(error_);
        return false;
    }
    return true;
}

void VideoFile::run() {
    bool encoded = false;
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty(); });
            item = std::move(queue_.front());
            queue_.pop_front();
            // Counted out before it is encoded, so the run can queue another picture meanwhile.
            if (!item.slots.empty()) --queued_pictures_;
            changed_.notify_all();
        }
        if (item.end) {
            if (held_ && !item.abandon) {
                encode_held(std::nullopt, item.end_ns);
                encoded = true;
            }
            std::string error;
            // A clip with no frame leaves no file (the run's thread says why).
            if (encoded && !item.abandon && !encoder_->finish(error)) {
                std::lock_guard lock(mutex_);
                error_ = error;
            }
            // The encoder is gone before done_ is set, so whoever sees done() return true finds
            // the file no longer in use.
            encoder_.reset();
            std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
            return;
        }
        if (!item.slots.empty()) {
            if (held_) {
                encode_held(item.slots.front().pts, item.slots.front().time_ns);
                encoded = true;
            }
            held_ = std::move(item);
        } else if (!item.samples.empty()) {
            // Sound is passed on at once while the picture is still held, so the encoder can get
            // samples ahead of the picture they belong to.
            encoder_->sound(item.samples.data(), item.samples.size());
        }
    }
}

// Slots at or after until_ns are dropped first: with slots at 0, 20 and 40 ms and an end at 30 ms,
// the third goes and the second lasts until the end.
void VideoFile::encode_held(std::optional<int64_t> next_pts, uint64_t until_ns) {
    Item held = std::move(*held_);
    held_.reset();
    std::vector<video::Slot>& slots = held.slots;
    while (!slots.empty() && slots.back().time_ns >= until_ns) slots.pop_back();
    if (slots.empty()) return;
    if (!next_pts) {
        // The clip's end in its own time base, rounded to the nearest.
        const video::Rational tb = timeline_.time_base();
        const double seconds =
            static_cast<double>(until_ns - *timeline_.start_ns()) / pc::timing::kNsPerSecond;
        // In the time base 1796/125875, a clip of 2 s ends at 2 * 125875 / 1796 = 140.17, so at
        // 140.
        next_pts = std::llround(seconds * tb.den / tb.num);
    }
    const bool gif = format_ == video::Format::Gif;
    if (gif) {
        // A picture the same as the last, with the same palette, is the same GIF frame.
        if (held.picture.rgb != gif_source_.rgb || held.dac != gif_dac_) {
            gif_.convert(held.picture, held.dac, gif_frame_);
            // Moved only after convert() has read it, and kept to compare with the next picture.
            gif_source_ = std::move(held.picture);
            gif_dac_ = held.dac;
        }
    } else {
        scaler_->scale(held.picture);
        std::lock_guard lock(mutex_);
        // Handed back for take_drawn() to reuse, under the lock because that runs on the other
        // thread. The check bounds the pool at one more than the queue limit.
        if (spare_.size() <= queue_limit_) spare_.push_back(std::move(held.picture));
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        const int64_t until = i + 1 < slots.size() ? slots[i + 1].pts : *next_pts;
        // Slots at 10 and 11 with the next picture at 13 last 1 and 2 units. The minimum of 1
        // covers an end that rounds to the last slot's own time.
        const int64_t duration = std::max<int64_t>(until - slots[i].pts, 1);
        if (gif) {
            encoder_->picture(gif_frame_, slots[i].pts, duration);
        } else {
            encoder_->picture(*scaler_, slots[i].pts, duration);
        }
    }
}

std::string dated_video_path(const std::string& folder, video::Format format) {
    namespace fs = std::filesystem;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string("qmz-video-") + stamp;
    for (int n = 1;; ++n) {
        const std::string name =
            base + (n > 1 ? "-" + std::to_string(n) : std::string()) + video::extension(format);
        const fs::path p = fs::path(folder) / name;
        std::error_code ec;
        // The error code keeps exists() from throwing; a folder that cannot be examined counts as
        // a free name. At 1000 the name is returned even if taken, which ends the loop.
        if (!fs::exists(p, ec) || n >= 1000) return p.string();
    }
}

void add_video_file(const Options& options, Outputs& outputs) {
    if (options.video.path.empty()) return;
    // A few pictures ahead of the encoder: enough to keep it busy.
    constexpr size_t kQueuedPictures = 8;
    // The first sample is number 0, so this must be added before any sound is rendered.
    auto video = std::make_unique<VideoFile>(
        options.video, uint64_t{options.video.from_ms} * pc::timing::kNsPerMs, 0, kQueuedPictures);
    // Taken before the move empties the pointer; the sound side is a member of the VideoFile,
    // whose address stays the same when ownership passes on.
    SoundSink* sound = &video->sound();
    outputs.own(std::move(video), sound);
}

}  // namespace host
