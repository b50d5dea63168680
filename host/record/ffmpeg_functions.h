// The FFmpeg functions the video encoder calls, loaded with libavformat,
// libavcodec and libavutil when the first video starts (see
// loaded_library.h). Calls go through ff::lib under the functions' own
// names: ff::lib.avcodec_open2(...).
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <string>

#include "host/core/loaded_library.h"

// clang-format off
#define QUAGMZ_FFMPEG_FUNCTIONS(X) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_dict_set_int) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_frame_unref) \
    X(av_free) \
    X(av_freep) \
    X(av_interleaved_write_frame) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_move_ref) \
    X(av_packet_ref) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_encoder) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_free_context) \
    X(avcodec_get_name) \
    X(avcodec_open2) \
    X(avcodec_parameters_from_context) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avformat_alloc_output_context2) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_write_header) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(avio_flush)
// clang-format on

namespace host::ff {

struct Functions {
    QUAGMZ_FFMPEG_FUNCTIONS(QUAGMZ_LOADED_POINTER)
};

// Filled in by load(); empty before.
extern Functions lib;

// Loads FFmpeg's libraries and fills lib, once for the process: true when
// every function was found, else false with why (one line) on every call.
bool load(std::string& why);

}  // namespace host::ff
