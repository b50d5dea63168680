// A zlib stream (RFC 1950 around RFC 1951's deflate) written by our own
// encoder, made for pictures of character cells: at every position it tries
// the distances the caller names (the row above, the cell row above), the
// last two distances used, and a short hash chain, and codes each block with
// Huffman codes made from its own symbols' counts. Any bytes come out right;
// those pictures come out small, and fast.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace media {

class ZlibEncoder {
  public:
    // The compressed stream is appended to out. repeats are distances (1 to
    // 32768; others are ignored) at which the input tends to repeat itself.
    explicit ZlibEncoder(std::vector<uint8_t>& out, std::span<const uint32_t> repeats = {});
    ~ZlibEncoder();
    ZlibEncoder(const ZlibEncoder&) = delete;
    ZlibEncoder& operator=(const ZlibEncoder&) = delete;

    void write(const uint8_t* data, size_t size);
    // Ends the stream; nothing may be written after it.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Code lengths (in lengths, one per count) of a Huffman code for the counts
// with no code longer than max_bits (at most 15): complete, the rarer symbol
// never the shorter code, no code for a count of zero (a lone counted symbol
// gets one bit). Takes at most 286 symbols.
void huffman_code_lengths(std::span<const uint32_t> counts, int max_bits,
                          std::span<uint8_t> lengths);

}  // namespace media
