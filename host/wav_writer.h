// WAVE files of the speaker's sound: 16-bit PCM, one channel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Writes samples as a RIFF/WAVE file. The file appears whole or not at all: it
// is written beside path and renamed over it. On failure sets error to one
// line naming the file.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t sample_rate,
               std::string& error);

}  // namespace host
