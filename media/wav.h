// WAVE files of the speaker's sound: 16-bit PCM, one channel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace media {

// Writes samples as a RIFF/WAVE file through util::write_file_atomically: a
// regular file appears whole or not at all, a device or FIFO is written in
// place. On failure sets error to one line naming the file.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t sample_rate,
               std::string& error);

}  // namespace media
