// A crunched stream and its length in: the decoder must read only the stream
// and write only the page.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "reader/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t asked = static_cast<uint16_t>(data[0] | (data[1] << 8));
    // The stream lives in its own heap block, so a read past it is caught.
    const std::vector<uint8_t> stream(data + 2, data + size);
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(asked, stream.size()));

    // One machine for all inputs (building one per input costs more than the
    // run); the runtime and the reader start fresh each time.
    static pc::Pc m;
    pc::Runtime rt(m);
    auto r = std::make_unique<reader::Reader>(m, rt);
    r->ScreenBase = rt.get_mem(reader::kRenderPageBytes);
    uint8_t* after = m.mem.span(r->ScreenBase + reader::kPageBytes, 8);
    for (int i = 0; i < 8; ++i) after[i] = 0xA5;
    if (length > 0) r->Uncrunch(stream.data(), r->ScreenBase, length);
    for (int i = 0; i < 8; ++i)
        if (after[i] != 0xA5) std::abort();
    return 0;
}
