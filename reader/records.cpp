#include "reader/records.h"

namespace reader {

IndexRecord IndexRecord::make(std::string_view name, uint32_t offset, uint16_t length) {
    IndexRecord r;
    r.NameLength = static_cast<uint8_t>(name.size() > 12 ? 12 : name.size());
    for (uint8_t i = 0; i < r.NameLength; ++i) r.NameChars[i] = name[i];
    for (int i = 0; i < 4; ++i) r.OffsetBytes[i] = static_cast<uint8_t>(offset >> (8 * i));
    r.LengthBytes[0] = static_cast<uint8_t>(length);
    r.LengthBytes[1] = static_cast<uint8_t>(length >> 8);
    return r;
}

}  // namespace reader
