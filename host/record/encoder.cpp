#include "host/record/encoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>

#include "host/record/ffmpeg_functions.h"
#include "pc/speaker_sound.h"
#include "util/atomic_file.h"

namespace host::video {
namespace {

// Threads each encoder runs with: fixed, since x264's and libvpx's output
// depends on the count (and the same count gives the same bytes). FFV1's
// slices are coded apart, whatever the count: a thread for each.
constexpr int kEncoderThreads = 8;
constexpr int kFfv1Slices = 16;
// Pictures converted ahead of the encoder: the next is made while the
// encoder's thread encodes the last.
constexpr size_t kPictureBuffers = 3;
// A picture is converted in this many bands side by side (the same bytes).
constexpr int kConvertBands = 4;
// x264: its fastest preset (the showcase's 30 s at 1600x1200 in under 10 s
// on a busy 15-core machine, see bench/video_speed.sh; superfast took twice
// as long), tuned for PSNR (no psychovisual noise on flat palette colours),
// at a quality that keeps luma well above 40 dB.
constexpr const char* kX264Preset = "ultrafast";
constexpr int kX264Crf = 18;
// libvpx: its real-time mode at its fastest; "good" at any speed took
// several times as long for little gain on these pictures.
constexpr int kVp9CpuUsed = 8;
constexpr int kVp9Crf = 30;
constexpr int64_t kAacBitRate = 128000;
constexpr int64_t kOpusBitRate = 96000;

// A few threads that run the bands of one piece of work beside the caller.
class Bands {
  public:
    explicit Bands(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Bands() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    // f(0) ... f(count - 1), on the threads and the caller; returns when all are done.
    void run(int count, const std::function<void(int)>& f) {
        std::unique_lock lock(m_);
        f_ = &f;
        next_ = 0;
        count_ = left_ = count;
        start_.notify_all();
        while (next_ < count_) take(lock);
        done_.wait(lock, [this] { return left_ == 0; });
        count_ = 0;
    }

  private:
    void take(std::unique_lock<std::mutex>& lock) {
        const int i = next_++;
        const std::function<void(int)>& f = *f_;
        lock.unlock();
        f(i);
        lock.lock();
        if (--left_ == 0) done_.notify_all();
    }
    void work() {
        std::unique_lock lock(m_);
        for (;;) {
            start_.wait(lock, [this] { return stop_ || next_ < count_; });
            if (stop_) return;
            take(lock);
        }
    }
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable start_, done_;
    const std::function<void(int)>* f_ = nullptr;
    int count_ = 0, next_ = 0, left_ = 0;
    bool stop_ = false;
};

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff::lib.av_strerror(code, text, sizeof text);
    return text;
}

AVRational av(Rational r) {
    return AVRational{r.num, r.den};
}

// The unnamed file the muxer writes into: beside the output where that folder
// takes one (the same disk), else in the temporary folder. Never left behind.
int open_temporary(const std::filesystem::path& target, int& err) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    folders.push_back(target.has_parent_path() ? target.parent_path() : fs::path("."));
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (!ec) folders.push_back(tmp);
    err = 0;
    for (const fs::path& folder : folders) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (err == 0) err = errno;
    }
    return -1;
}

int write_to_fd(void* opaque, uint8_t* data, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        done += static_cast<int>(n);
    }
    return size;
}

int64_t seek_fd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// The picture encoder's settings for the format: its pixel format, colours
// and key frames in v, the rest as the options avcodec_open2 takes. rate:
// pictures a second.
AVDictionary* picture_settings(AVCodecContext& v, Format format, double rate) {
    AVDictionary* options = nullptr;
    switch (format) {
        case Format::Mkv:
            v.pix_fmt = AV_PIX_FMT_0RGB32;  // bgr0 in memory on a little-endian host
            // Every frame a key frame, standing alone: a picture the same
            // as the last is that one's packet again, not encoded again.
            v.gop_size = 1;
            ff::lib.av_dict_set(&options, "level", "3", 0);
            ff::lib.av_dict_set(&options, "coder", "range_def", 0);
            ff::lib.av_dict_set_int(&options, "slices", kFfv1Slices, 0);
            ff::lib.av_dict_set(&options, "slicecrc", "1", 0);
            break;
        case Format::Mp4:
        case Format::WebM:
            v.pix_fmt = AV_PIX_FMT_YUV420P;
            v.colorspace = AVCOL_SPC_BT709;
            v.color_primaries = AVCOL_PRI_BT709;
            v.color_trc = AVCOL_TRC_BT709;
            v.color_range = AVCOL_RANGE_MPEG;
            if (format == Format::Mp4) {
                v.profile = FF_PROFILE_H264_HIGH;
                v.level = h264_level(v.width, v.height, rate);
                ff::lib.av_dict_set(&options, "preset", kX264Preset, 0);
                ff::lib.av_dict_set(&options, "tune", "psnr", 0);
                // The High profile's 8x8 transforms, which ultrafast leaves
                // out (CABAC stays off: it took half as long again).
                ff::lib.av_dict_set(&options, "x264-params", "8x8dct=1", 0);
                ff::lib.av_dict_set(&options, "profile", "high", 0);
                ff::lib.av_dict_set_int(&options, "crf", kX264Crf, 0);
            } else {
                v.bit_rate = 0;  // constant quality
                ff::lib.av_dict_set(&options, "deadline", "realtime", 0);
                ff::lib.av_dict_set_int(&options, "cpu-used", kVp9CpuUsed, 0);
                ff::lib.av_dict_set_int(&options, "row-mt", 1, 0);
                ff::lib.av_dict_set_int(&options, "crf", kVp9Crf, 0);
                ff::lib.av_dict_set_int(&options, "tile-columns", 2, 0);
            }
            break;
        case Format::Gif:
            v.pix_fmt = AV_PIX_FMT_PAL8;
            break;
    }
    return options;
}

}  // namespace

int h264_level(int width, int height, double frames_per_second) {
    // H.264's Table A-1: level, most macroblocks a second, most a frame.
    static const struct {
        int level;
        double mbps;
        int frame_mbs;
    } kLevels[] = {
        {10, 1485, 99},        {11, 3000, 396},       {12, 6000, 396},       {13, 11880, 396},
        {20, 11880, 396},      {21, 19800, 792},      {22, 20250, 1620},     {30, 40500, 1620},
        {31, 108000, 3600},    {32, 216000, 5120},    {40, 245760, 8192},    {41, 245760, 8192},
        {42, 522240, 8704},    {50, 589824, 22080},   {51, 983040, 36864},   {52, 2073600, 36864},
        {60, 4177920, 139264}, {61, 8355840, 139264}, {62, 16711680, 139264}};
    const int mbs = ((width + 15) / 16) * ((height + 15) / 16);
    // A side may be at most sqrt(8 * frame size) macroblocks.
    const int side = std::max((width + 15) / 16, (height + 15) / 16);
    for (const auto& l : kLevels) {
        if (mbs <= l.frame_mbs && mbs * frames_per_second <= l.mbps &&
            int64_t{side} * side <= int64_t{8} * l.frame_mbs)
            return l.level;
    }
    return 0;
}

// What the encoder's thread is given to do, in order: the muxer gets its
// packets in the order they were made, as from one thread.
struct Job {
    enum Kind { Picture, Repeat, Packet, Flush } kind = Picture;
    size_t buffer = 0;  // Picture: which
    int64_t pts = 0, duration = 0;
    AVPacket* packet = nullptr;  // Packet: a sound packet, owned
};

struct Encoder::State {
    Format format = Format::Mkv;
    int fd = -1;
    AVFormatContext* container = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    // The pictures, in turn; each knows which picture it holds, so only the
    // rows changed since are converted again.
    struct Buffer {
        AVFrame* frame = nullptr;
        uint64_t holds = 0;  // the number of the picture it holds (0: black)
        bool busy = false;   // with the encoder's thread
    };
    std::array<Buffer, kPictureBuffers> buffers;
    size_t next_buffer = 0;
    uint64_t pictures = 0;              // pictures given so far
    std::vector<uint64_t> row_changed;  // per row: the picture that last changed it
    std::vector<uint8_t> stale;         // per row: to convert into this buffer
    bool sent_picture = false;
    std::unique_ptr<Bands> bands;
    AVFrame* samples = nullptr;
    AVPacket* packet = nullptr;            // the encoder's thread's
    AVPacket* sound_packet = nullptr;      // the caller's
    std::map<int64_t, int64_t> durations;  // a picture's pts: how long it is shown
    AVPacket* last_packet = nullptr;       // FFV1: the last picture's, for one the same
    std::vector<int16_t> pending;          // samples not yet a whole audio frame
    int64_t samples_sent = 0;
    bool header_written = false;
    bool trailer_written = false;

    // The encoder's thread: the picture encoder and the muxer.
    std::thread worker;
    std::mutex m;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool stop = false;
    bool running = false;  // a job taken from jobs, not yet done
    bool failed = false;
    std::string worker_error;

    // Ends the thread once it has done its jobs; abandon: without doing them.
    void stop_worker(bool abandon) {
        if (!worker.joinable()) return;
        {
            std::lock_guard lock(m);
            stop = true;
            if (abandon) failed = true;
        }
        changed.notify_all();
        worker.join();
        for (Job& j : jobs) ff::lib.av_packet_free(&j.packet);
        jobs.clear();
    }

    ~State() {
        stop_worker(true);
        // A file given up after its header (a full disk, say) still has its
        // trailer written into the temporary file that is thrown away: some
        // muxers (GIF's) free what they hold only there.
        if (header_written && !trailer_written) ff::lib.av_write_trailer(container);
        ff::lib.av_packet_free(&last_packet);
        ff::lib.av_packet_free(&packet);
        ff::lib.av_packet_free(&sound_packet);
        ff::lib.av_frame_free(&samples);
        for (Buffer& b : buffers) ff::lib.av_frame_free(&b.frame);
        ff::lib.avcodec_free_context(&audio);
        ff::lib.avcodec_free_context(&video);
        if (container != nullptr) ff::lib.avformat_free_context(container);
        if (io != nullptr) {
            ff::lib.av_freep(&io->buffer);
            ff::lib.avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
    }
};

Encoder::Encoder() = default;
Encoder::~Encoder() = default;

std::string Encoder::message(const std::string& what, int code) const {
    return "cannot write " + path_ + ": " + what + (code != 0 ? ": " + av_message(code) : "");
}

bool Encoder::fail(const std::string& what, int code) {
    if (error_.empty()) error_ = message(what, code);
    return false;
}

bool Encoder::worker_fail(const std::string& what, int code) {
    std::lock_guard lock(s_->m);
    if (s_->worker_error.empty()) s_->worker_error = message(what, code);
    return false;
}

bool Encoder::ok() {
    if (!s_) return false;
    if (error_.empty()) {
        std::lock_guard lock(s_->m);
        if (s_->failed) error_ = s_->worker_error;
    }
    return error_.empty();
}

bool Encoder::open(const std::string& path, Format format, int width, int height,
                   Rational time_base, std::string& error) {
    path_ = path;
    error_.clear();
    // FFmpeg is loaded with the first video, not at every start.
    if (std::string why; !ff::load(why)) {
        fail(why);
        error = error_;
        return false;
    }
    s_ = std::make_unique<State>();
    s_->format = format;
    // Each failure is told once, by the line this returns; nothing is printed meanwhile.
    ff::lib.av_log_set_level(AV_LOG_QUIET);
    const bool ok = open_container(path, format) &&
                    open_picture_encoder(format, width, height, time_base) &&
                    start_pictures(format, width, height) &&
                    (format == Format::Gif || open_sound_encoder(format)) && write_header();
    if (!ok) {
        error = error_;
        s_.reset();
        return false;
    }
    s_->worker = std::thread([this] { work(); });
    return true;
}

// The unnamed temporary file and the muxer that writes into it.
bool Encoder::open_container(const std::string& path, Format format) {
    int err = 0;
    s_->fd = open_temporary(path, err);
    if (s_->fd < 0) return fail(std::string("no temporary file: ") + std::strerror(err));

    const char* muxer = format == Format::Mkv    ? "matroska"
                        : format == Format::Mp4  ? "mp4"
                        : format == Format::WebM ? "webm"
                                                 : "gif";
    int r = ff::lib.avformat_alloc_output_context2(&s_->container, nullptr, muxer, nullptr);
    if (r < 0) return fail(std::string("no ") + muxer + " muxer", r);
    s_->container->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(ff::lib.av_malloc(kBufferSize));
    if (buffer == nullptr) return fail("out of memory");
    s_->io =
        ff::lib.avio_alloc_context(buffer, kBufferSize, 1, &s_->fd, nullptr, write_to_fd, seek_fd);
    if (s_->io == nullptr) {
        ff::lib.av_free(buffer);
        return fail("out of memory");
    }
    s_->container->pb = s_->io;
    return true;
}

// The picture's encoder and its stream.
bool Encoder::open_picture_encoder(Format format, int width, int height, Rational time_base) {
    const AVCodecID video_id = format == Format::Mkv    ? AV_CODEC_ID_FFV1
                               : format == Format::Mp4  ? AV_CODEC_ID_H264
                               : format == Format::WebM ? AV_CODEC_ID_VP9
                                                        : AV_CODEC_ID_GIF;
    const char* video_name = format == Format::Mp4    ? "libx264"
                             : format == Format::WebM ? "libvpx-vp9"
                                                      : nullptr;
    const AVCodec* vc = video_name != nullptr ? ff::lib.avcodec_find_encoder_by_name(video_name)
                                              : ff::lib.avcodec_find_encoder(video_id);
    if (vc == nullptr)
        return fail(std::string("FFmpeg has no ") +
                    (video_name != nullptr ? video_name : ff::lib.avcodec_get_name(video_id)) +
                    " encoder");
    AVCodecContext* v = s_->video = ff::lib.avcodec_alloc_context3(vc);
    if (v == nullptr) return fail("out of memory");
    v->width = width;
    v->height = height;
    v->time_base = av(time_base);
    v->framerate = AVRational{time_base.den, time_base.num};
    v->sample_aspect_ratio = AVRational{1, 1};
    v->thread_count = format == Format::Mkv ? kFfv1Slices : kEncoderThreads;
    v->flags |= AV_CODEC_FLAG_BITEXACT;
    if (s_->container->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const double rate = static_cast<double>(time_base.den) / time_base.num;
    // A key frame every two seconds, where a player or editor can start.
    v->gop_size = std::max(1, static_cast<int>(std::lround(rate * 2)));
    AVDictionary* options = picture_settings(*v, format, rate);
    int r = ff::lib.avcodec_open2(v, vc, &options);
    ff::lib.av_dict_free(&options);
    if (r < 0) return fail(std::string("cannot start the ") + vc->name + " encoder", r);
    s_->video_stream = ff::lib.avformat_new_stream(s_->container, nullptr);
    if (s_->video_stream == nullptr) return fail("out of memory");
    s_->video_stream->time_base = v->time_base;
    s_->video_stream->avg_frame_rate = v->framerate;
    r = ff::lib.avcodec_parameters_from_context(s_->video_stream->codecpar, v);
    if (r < 0) return fail("cannot set up the picture", r);
    return true;
}

// The frames the pictures are converted into, black to start with, and the packets.
bool Encoder::start_pictures(Format format, int width, int height) {
    const AVCodecContext* v = s_->video;
    s_->packet = ff::lib.av_packet_alloc();
    s_->sound_packet = ff::lib.av_packet_alloc();
    s_->last_packet = ff::lib.av_packet_alloc();
    if (s_->packet == nullptr || s_->sound_packet == nullptr || s_->last_packet == nullptr)
        return fail("out of memory");
    for (State::Buffer& b : s_->buffers) {
        AVFrame* f = b.frame = ff::lib.av_frame_alloc();
        if (f == nullptr) return fail("out of memory");
        f->format = v->pix_fmt;
        f->width = width;
        f->height = height;
        const int r = ff::lib.av_frame_get_buffer(f, 0);
        if (r < 0) return fail("out of memory", r);
        // Black to start with: a picture's rows are converted only where they change.
        if (format == Format::Gif) {
            std::memset(f->data[0], 0, size_t(f->linesize[0]) * height);
            std::memset(f->data[1], 0, AVPALETTE_SIZE);
        } else if (v->pix_fmt == AV_PIX_FMT_YUV420P) {
            std::memset(f->data[0], 16, size_t(f->linesize[0]) * height);
            std::memset(f->data[1], 128, size_t(f->linesize[1]) * height / 2);
            std::memset(f->data[2], 128, size_t(f->linesize[2]) * height / 2);
        } else {
            std::memset(f->data[0], 0, size_t(f->linesize[0]) * height);
        }
    }
    s_->row_changed.assign(size_t(height), 0);
    s_->stale.assign(size_t(height), 0);
    if (format != Format::Gif) s_->bands = std::make_unique<Bands>(kConvertBands - 1);
    return true;
}

// The sound's encoder and its stream (a GIF has none).
bool Encoder::open_sound_encoder(Format format) {
    const AVCodecID audio_id = format == Format::Mkv   ? AV_CODEC_ID_FLAC
                               : format == Format::Mp4 ? AV_CODEC_ID_AAC
                                                       : AV_CODEC_ID_OPUS;
    const AVCodec* ac = format == Format::WebM ? ff::lib.avcodec_find_encoder_by_name("libopus")
                                               : ff::lib.avcodec_find_encoder(audio_id);
    if (ac == nullptr)
        return fail(std::string("FFmpeg has no ") + ff::lib.avcodec_get_name(audio_id) +
                    " encoder");
    AVCodecContext* a = s_->audio = ff::lib.avcodec_alloc_context3(ac);
    if (a == nullptr) return fail("out of memory");
    a->sample_rate = static_cast<int>(pc::SpeakerSound::kSampleRate);
    a->time_base = AVRational{1, a->sample_rate};
    ff::lib.av_channel_layout_default(&a->ch_layout, 1);
    a->sample_fmt = format == Format::Mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    if (format == Format::Mp4) a->bit_rate = kAacBitRate;
    if (format == Format::WebM) a->bit_rate = kOpusBitRate;
    a->flags |= AV_CODEC_FLAG_BITEXACT;
    a->thread_count = 1;
    if (s_->container->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = ff::lib.avcodec_open2(a, ac, nullptr);
    if (r < 0) return fail(std::string("cannot start the ") + ac->name + " encoder", r);
    s_->audio_stream = ff::lib.avformat_new_stream(s_->container, nullptr);
    if (s_->audio_stream == nullptr) return fail("out of memory");
    s_->audio_stream->time_base = a->time_base;
    r = ff::lib.avcodec_parameters_from_context(s_->audio_stream->codecpar, a);
    if (r < 0) return fail("cannot set up the sound", r);
    s_->samples = ff::lib.av_frame_alloc();
    if (s_->samples == nullptr) return fail("out of memory");
    return true;
}

bool Encoder::write_header() {
    const int r = ff::lib.avformat_write_header(s_->container, nullptr);
    if (r < 0) return fail("cannot start the file", r);
    s_->header_written = true;
    return true;
}

void Encoder::work() {
    for (;;) {
        Job job;
        bool skip = false;
        {
            std::unique_lock lock(s_->m);
            s_->changed.wait(lock, [this] { return s_->stop || !s_->jobs.empty(); });
            if (s_->jobs.empty()) return;
            job = s_->jobs.front();
            s_->jobs.pop_front();
            s_->running = true;
            skip = s_->failed;
        }
        const bool ok = skip || run(job);
        ff::lib.av_packet_free(&job.packet);
        std::lock_guard lock(s_->m);
        s_->running = false;
        if (job.kind == Job::Picture) s_->buffers[job.buffer].busy = false;
        if (!ok) s_->failed = true;
        s_->changed.notify_all();
    }
}

bool Encoder::run(Job& job) {
    switch (job.kind) {
        case Job::Picture: {
            AVFrame* f = s_->buffers[job.buffer].frame;
            f->pts = job.pts;
            s_->durations[job.pts] = job.duration;
            const int r = ff::lib.avcodec_send_frame(s_->video, f);
            if (r < 0) return worker_fail("cannot encode", r);
            return drain_pictures(false);
        }
        case Job::Repeat:
            return repeat_packet(job.pts, job.duration);
        case Job::Packet:
            return write_packet(job.packet, s_->audio, s_->audio_stream);
        case Job::Flush:
            return drain_pictures(true);
    }
    return true;
}

bool Encoder::give(Job job) {
    std::lock_guard lock(s_->m);
    if (s_->failed) {
        ff::lib.av_packet_free(&job.packet);
        return false;
    }
    if (job.kind == Job::Picture) s_->buffers[job.buffer].busy = true;
    s_->jobs.push_back(job);
    s_->changed.notify_all();
    return true;
}

bool Encoder::wait_for_worker() {
    std::unique_lock lock(s_->m);
    s_->changed.wait(lock, [this] { return s_->failed || (s_->jobs.empty() && !s_->running); });
    return !s_->failed;
}

bool Encoder::write_packet(AVPacket* p, AVCodecContext* c, AVStream* st) {
    ff::lib.av_packet_rescale_ts(p, c->time_base, st->time_base);
    p->stream_index = st->index;
    const int w = ff::lib.av_interleaved_write_frame(s_->container, p);
    return w < 0 ? worker_fail("cannot write", w) : true;
}

bool Encoder::drain_pictures(bool flush) {
    AVCodecContext* c = s_->video;
    if (flush) {
        const int r = ff::lib.avcodec_send_frame(c, nullptr);
        if (r < 0 && r != AVERROR_EOF) return worker_fail("cannot finish the encoding", r);
    }
    for (;;) {
        const int r = ff::lib.avcodec_receive_packet(c, s_->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return worker_fail("cannot encode", r);
        const auto d = s_->durations.find(s_->packet->pts);
        if (d != s_->durations.end()) {
            s_->packet->duration = d->second;
            s_->durations.erase(d);
        }
        if (s_->format == Format::Mkv) {
            ff::lib.av_packet_unref(s_->last_packet);
            const int k = ff::lib.av_packet_ref(s_->last_packet, s_->packet);
            if (k < 0) return worker_fail("out of memory", k);
        }
        if (!write_packet(s_->packet, c, s_->video_stream)) return false;
    }
}

bool Encoder::drain_sound(bool flush) {
    AVCodecContext* c = s_->audio;
    if (flush) {
        const int r = ff::lib.avcodec_send_frame(c, nullptr);
        if (r < 0 && r != AVERROR_EOF) return fail("cannot finish the encoding", r);
    }
    for (;;) {
        const int r = ff::lib.avcodec_receive_packet(c, s_->sound_packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail("cannot encode", r);
        Job job{Job::Packet};
        job.packet = ff::lib.av_packet_alloc();
        if (job.packet == nullptr) return fail("out of memory");
        ff::lib.av_packet_move_ref(job.packet, s_->sound_packet);
        if (!give(job)) return ok();
    }
}

size_t Encoder::next_buffer() {
    const size_t b = s_->next_buffer;
    s_->next_buffer = (b + 1) % kPictureBuffers;
    std::unique_lock lock(s_->m);
    s_->changed.wait(lock, [&] { return s_->failed || !s_->buffers[b].busy; });
    return b;
}

bool Encoder::picture(const Scaler& scaled, int64_t pts, int64_t duration) {
    if (!ok()) return false;
    const std::vector<uint8_t>& changed = scaled.changed_rows();
    const int w = scaled.width(), h = scaled.height();
    const uint64_t n = ++s_->pictures;
    bool any = false;
    for (int y = 0; y < h; ++y) {
        if (!changed[y]) continue;
        s_->row_changed[y] = n;
        any = true;
    }
    duration = std::max<int64_t>(duration, 1);
    // FFV1: a picture the same as the last is that one's packet again.
    if (s_->format == Format::Mkv && s_->sent_picture && !any) {
        Job job{Job::Repeat};
        job.pts = pts;
        job.duration = duration;
        return give(job) || ok();
    }
    const size_t b = next_buffer();
    if (!ok()) return false;
    State::Buffer& buffer = s_->buffers[b];
    // A frame the encoder still holds is copied first (none of FFmpeg's do).
    const int r = ff::lib.av_frame_make_writable(buffer.frame);
    if (r < 0) return fail("out of memory", r);
    AVFrame* f = buffer.frame;
    // The rows changed since the picture this buffer holds.
    for (int y = 0; y < h; ++y) s_->stale[y] = s_->row_changed[y] > buffer.holds;
    const uint32_t* pixels = scaled.pixels().data();
    const bool yuv = f->format == AV_PIX_FMT_YUV420P;
    s_->bands->run(kConvertBands, [&](int i) {
        const int y0 = h * i / kConvertBands & ~1, y1 = h * (i + 1) / kConvertBands & ~1;
        if (yuv) {
            to_yuv420_rows(
                pixels, w, y0, y1, s_->stale, scaled.source_rows(),
                Planes{f->data[0], f->data[1], f->data[2], f->linesize[0], f->linesize[1]});
            return;
        }
        for (int y = y0; y < y1; ++y) {
            if (!s_->stale[y]) continue;
            std::memcpy(f->data[0] + size_t(y) * f->linesize[0], pixels + size_t(y) * w,
                        size_t(w) * 4);
        }
    });
    buffer.holds = n;
    s_->sent_picture = true;
    Job job{Job::Picture};
    job.buffer = b;
    job.pts = pts;
    job.duration = duration;
    return give(job) || ok();
}

bool Encoder::repeat_packet(int64_t pts, int64_t duration) {
    AVPacket* p = s_->packet;
    const int r = ff::lib.av_packet_ref(p, s_->last_packet);
    if (r < 0) return worker_fail("out of memory", r);
    p->pts = p->dts = pts;
    p->duration = duration;
    return write_packet(p, s_->video, s_->video_stream);
}

bool Encoder::picture(const GifFrame& frame, int64_t pts, int64_t duration) {
    if (!ok()) return false;
    const size_t b = next_buffer();
    if (!ok()) return false;
    AVFrame* f = s_->buffers[b].frame;
    const int r = ff::lib.av_frame_make_writable(f);
    if (r < 0) return fail("out of memory", r);
    for (int y = 0; y < kGifHeight; ++y)
        std::memcpy(f->data[0] + size_t(y) * f->linesize[0],
                    frame.pixels.data() + size_t(y) * kGifWidth, kGifWidth);
    std::memcpy(f->data[1], frame.palette.data(), AVPALETTE_SIZE);
    Job job{Job::Picture};
    job.buffer = b;
    job.pts = pts;
    job.duration = std::max<int64_t>(duration, 1);
    return give(job) || ok();
}

bool Encoder::send_sound_frame(size_t count) {
    AVCodecContext* a = s_->audio;
    AVFrame* f = s_->samples;
    ff::lib.av_frame_unref(f);
    f->nb_samples = static_cast<int>(count);
    f->format = a->sample_fmt;
    f->sample_rate = a->sample_rate;
    int r = ff::lib.av_channel_layout_copy(&f->ch_layout, &a->ch_layout);
    if (r >= 0) r = ff::lib.av_frame_get_buffer(f, 0);
    if (r < 0) return fail("out of memory", r);
    const int16_t* in = s_->pending.data();
    if (a->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        auto* out = reinterpret_cast<float*>(f->data[0]);
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
    } else {
        std::memcpy(f->data[0], in, count * sizeof(int16_t));
    }
    f->pts = s_->samples_sent;
    s_->samples_sent += static_cast<int64_t>(count);
    s_->pending.erase(s_->pending.begin(), s_->pending.begin() + static_cast<ptrdiff_t>(count));
    r = ff::lib.avcodec_send_frame(a, f);
    if (r < 0) return fail("cannot encode the sound", r);
    return drain_sound(false);
}

bool Encoder::sound(const int16_t* samples, size_t count) {
    if (!ok()) return false;
    if (s_->audio == nullptr) return true;  // a GIF is silent
    s_->pending.insert(s_->pending.end(), samples, samples + count);
    const size_t frame =
        static_cast<size_t>(s_->audio->frame_size > 0 ? s_->audio->frame_size : 4096);
    while (s_->pending.size() >= frame)
        if (!send_sound_frame(frame)) return false;
    return true;
}

bool Encoder::finish(std::string& error) {
    const bool ok = [&] {
        if (!this->ok()) return false;
        if (s_->audio != nullptr && !s_->pending.empty()) {
            // The last, shorter frame; an encoder that takes only whole ones gets silence after it.
            const size_t frame = static_cast<size_t>(std::max(s_->audio->frame_size, 1));
            if (!(s_->audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
                s_->pending.resize((s_->pending.size() + frame - 1) / frame * frame, 0);
            while (!s_->pending.empty())
                if (!send_sound_frame(std::min(frame, s_->pending.size()))) return false;
        }
        if (!give(Job{Job::Flush})) return this->ok();
        if (s_->audio != nullptr && !drain_sound(true)) return false;
        if (!wait_for_worker() || !this->ok()) return this->ok();
        s_->stop_worker(false);
        int r = ff::lib.av_write_trailer(s_->container);
        s_->trailer_written = true;
        if (r < 0) return fail("cannot finish the file", r);
        ff::lib.avio_flush(s_->io);
        if (s_->io->error < 0) return fail("cannot write", s_->io->error);
        struct stat st {};
        if (::fstat(s_->fd, &st) != 0) return fail(std::strerror(errno));
        const size_t size = static_cast<size_t>(st.st_size);
        void* bytes = nullptr;
        if (size > 0) {
            bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, s_->fd, 0);
            if (bytes == MAP_FAILED) return fail(std::strerror(errno));
        }
        std::string write_error;
        const bool written = util::write_file_atomically(
            path_, std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size), write_error);
        if (bytes != nullptr) ::munmap(bytes, size);
        if (!written) error_ = write_error;
        return written;
    }();
    if (!ok) error = error_.empty() ? "cannot write " + path_ : error_;
    // The encoder's thread reaches the state through s_: it ends before
    // reset() empties s_ (which it does before the state is destroyed).
    s_->stop_worker(true);
    s_.reset();
    return ok;
}

}  // namespace host::video
