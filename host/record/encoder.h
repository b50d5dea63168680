// A video file through FFmpeg's libraries (libavformat, libavcodec):
//
//   .mkv   FFV1 in RGB (bgr0, no YUV step: every palette colour exact) + FLAC
//   .mp4   H.264 (libx264, 4:2:0, High profile, the level the size and rate
//          need) + AAC
//   .webm  VP9 (libvpx-vp9, 4:2:0) + Opus (libopus)
//   .gif   GIF, 640x480, pal8 with the PC's palette, no sound
//
// Every codec takes the speaker's 48 kHz as it is, so the samples are never
// resampled: FLAC holds them exactly, AAC and Opus get them as floats and
// 16-bit values of the same size. The same inputs give the same bytes on one
// machine: FFmpeg's bit-exact flags, fixed thread counts, the encoders'
// deterministic settings, no dates or random IDs in the containers.
//
// The pictures are converted (in bands, side by side) into one of a few frames
// in turn while a thread of the encoder's own encodes the one before and
// writes the packets, in the order they were made; the sound is encoded by
// the caller.
//
// The muxer writes into an unnamed temporary file beside the output (or in the
// temporary folder), since MP4 and Matroska go back to fill in sizes and
// indexes; the finished bytes then go through the project's one output path,
// so a file appears whole or not at all and a pipe or device gets them too.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/record/layout.h"

struct AVCodecContext;
struct AVPacket;
struct AVStream;

namespace host::video {

struct Job;

class Encoder {
  public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Opens the container and the encoders for path; pictures are width x
    // height (640x480 for a GIF) with presentation times in time_base. False
    // with a one-line error.
    bool open(const std::string& path, Format format, int width, int height, Rational time_base,
              std::string& error);

    // The next picture, shown at pts for duration (both in the time base):
    // the scaler's pixels (only its changed rows are converted again), or a
    // GIF frame. False with the error once anything failed.
    bool picture(const Scaler& scaled, int64_t pts, int64_t duration);
    bool picture(const GifFrame& frame, int64_t pts, int64_t duration);
    // The next samples of the sound (16-bit mono, 48 kHz), in order.
    bool sound(const int16_t* samples, size_t count);
    // Flushes the encoders, finishes the container and writes the file.
    bool finish(std::string& error);
    const std::string& error() const { return error_; }

  private:
    struct State;
    std::string message(const std::string& what, int code) const;
    bool fail(const std::string& what, int code = 0);
    // The encoder's thread's failure, told by the caller's next call.
    bool worker_fail(const std::string& what, int code = 0);
    // No failure on either side (taking the thread's error as its own).
    bool ok();
    // open(), step by step; each false with its error.
    bool open_container(const std::string& path, Format format);
    bool open_picture_encoder(Format format, int width, int height, Rational time_base);
    bool start_pictures(Format format, int width, int height);
    bool open_sound_encoder(Format format);
    bool write_header();
    // The caller's side: the next free frame, a job for the thread, waiting
    // until it has done them all; the sound's packets.
    size_t next_buffer();
    bool give(Job job);
    bool wait_for_worker();
    bool send_sound_frame(size_t count);
    bool drain_sound(bool flush);
    // The encoder's thread.
    void work();
    bool run(Job& job);
    bool drain_pictures(bool flush);
    bool repeat_packet(int64_t pts, int64_t duration);
    bool write_packet(AVPacket* packet, AVCodecContext* codec, AVStream* stream);

    std::unique_ptr<State> s_;
    std::string path_;
    std::string error_;
};

// The H.264 level (10 times it: 50 for 5.0) that pictures of width x height
// at frames_per_second need: the least whose frame size and macroblock rate
// hold them; 0 when none does.
int h264_level(int width, int height, double frames_per_second);

}  // namespace host::video
