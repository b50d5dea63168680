// A zlib stream (RFC 1950 around RFC 1951's deflate) written by our own
// encoder, made for pictures of character cells: a lazy parse that at every
// position tries the distances the caller names (the byte before, the row
// above, the cell row above), the last two distances used, and two hash
// chains (over sixteen bytes and over four), then splits its symbols into
// blocks where codes of their own cost less, each coded with Huffman codes
// made from its symbols' counts. Any bytes come out right, the same on any
// machine; those pictures come out small, and fast.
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

    // One band of a stream cut into bands that are parsed apart, side by
    // side, then coded as one: the band keeps the symbols it parses, and
    // code_bands() writes them all, in order, in blocks that run across the
    // cuts, so a cut costs no block of its own. Before its first write,
    // prime() gives it the bytes just ahead of it in the whole stream.
    struct Band {};
    ZlibEncoder(std::span<const uint32_t> repeats, const Band& band);
    // The raw deflate blocks of the finished bands' symbols, appended to out
    // (without the zlib header and check value, which the caller writes
    // around them, the check made of each band's check() with
    // adler32_combine). A band's symbols are at most four bytes a byte it
    // was given, and are let go here.
    static void code_bands(std::vector<uint8_t>& out, std::span<ZlibEncoder* const> bands);
    ~ZlibEncoder();
    ZlibEncoder(const ZlibEncoder&) = delete;
    ZlibEncoder& operator=(const ZlibEncoder&) = delete;

    // A band's bytes ahead of it, which its matches may reach back into
    // (the last 32 KiB given count); only before the first write.
    void prime(const uint8_t* data, size_t size);
    void write(const uint8_t* data, size_t size);
    // Ends the stream (or parses the rest of the band); nothing may be
    // written after it.
    void finish();
    // The adler32 of the bytes written so far (not those before a band).
    uint32_t check() const;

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
