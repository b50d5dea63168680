#include "media/wav.h"

#include <cstdio>

#include "util/atomic_file.h"

namespace media {
namespace {

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

void put_tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

bool write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t sample_rate,
               std::string& error) {
    constexpr uint32_t kHeaderBytes = 44;
    if (samples.size() > (UINT32_MAX - kHeaderBytes) / 2) {
        error = "cannot write " + path + ": too many samples for a WAVE file";
        return false;
    }
    const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + data_bytes);
    put_tag(out, "RIFF");
    put_u32(out, kHeaderBytes - 8 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);  // size of the format chunk
    put_u16(out, 1);   // PCM
    put_u16(out, 1);   // channels
    put_u32(out, sample_rate);
    put_u32(out, sample_rate * 2);  // bytes per second
    put_u16(out, 2);                // bytes per sample frame
    put_u16(out, 16);               // bits per sample
    put_tag(out, "data");
    put_u32(out, data_bytes);
    for (const int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
    return util::write_file_atomically(path, out, error);
}

}  // namespace media
