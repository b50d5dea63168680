#include "media/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace media {
namespace {

constexpr size_t kWindow = 32768;  // the farthest a deflate match reaches back
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
// New bytes taken in before they are parsed: a tall picture is never held
// whole, and the memory touched for a small one stays small (in a process
// that writes one picture, every fresh page costs a fault).
constexpr size_t kChunk = size_t{1} << 14;
// Symbols gathered before they are coded, in one block or split into a
// few where codes fitted to each part cost less, header and all (see
// split()): the art came out 1-1.5% smaller so than in blocks of
// 8192 symbols each, and its text articles 0.2% smaller gathered 32768 at
// a time and split down to 256 than 16384 and 512.
constexpr size_t kBlockSymbols = size_t{1} << 15;
// 8192 chains: as small as the pieces allow without growing (every page a
// process touches first costs it a fault; the table is zeroed whole).
constexpr int kHashBits = 13;
// Bytes hashed to find a match: four (eight pixels of a 16-colour picture)
// find the short repeats between the rows' long ones; a match of three
// bytes is found at the named distances only.
constexpr size_t kHashBytes = 4;
// Hash-chain steps tried after the named distances.
constexpr int kChainDepth = 16;
// A second chain over sixteen bytes (two cells and more of a 16-colour
// picture) walked first: a cell picture's four-byte chains are long with
// near misses, and this one goes straight to the long repeats deep in them
// (a piece of art 3-5% smaller, where a four-byte chain 32 times as deep
// gained nothing).
constexpr size_t kLongBytes = 16;
constexpr int kLongDepth = 16;
// While the best match found is shorter than this, each chain is walked
// four times as deep: the short repeats of dithered art lie deep in them.
// The art 0.3-1% smaller, the text articles 0.1%, for 5% more
// instructions.
constexpr size_t kShortBelow = 16;
constexpr int kShortDepthTimes = 4;
// A match of three bytes is used only this near (its distance's extra bits
// would cost more than three literals).
constexpr uint32_t kFarAway = 4096;
// A match this long (deflate's longest) is taken without looking further.
constexpr size_t kNiceLength = kMaxMatch;
// Every match shorter than the longest is checked against the one a byte
// later (lazy matching), which is often longer where a run of cells starts,
// with chains as deep. Every position is hashed, those inside matches too:
// a later row's match often begins inside an earlier one's.
constexpr size_t kLazyBelow = kMaxMatch;
// Inside a run of one byte (a match at distance 1) longer than this
// twice over, only its first and last kInsertWithin positions are hashed:
// the run's other positions all hash alike, and its middle is found at
// distance 1 from wherever it is reached. The same files, 7% fewer
// instructions for a piece of art.
constexpr size_t kInsertWithin = 32;
constexpr int kLazyChainDepth = kChainDepth;
// Of two matches the one worth more is taken: two for each byte of its length,
// less one for each bit of its distance (whose extra bits grow with it), so
// a match a byte shorter from far nearer (a run of one colour against the
// row above) wins. The match a byte later is taken only if it is worth
// more than the literal it costs, some three more. The art came out 1-2%
// smaller so than by length alone, the text articles 0.5%.
constexpr int kWorthOfAByte = 2;
constexpr int kWorthOfALiteral = 3;

constexpr int kLitLenCodes = 286;
constexpr int kDistCodes = 30;
constexpr int kEndOfBlock = 256;
constexpr int kMaxBits = 15;
constexpr int kMaxCodeLengthBits = 7;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code lengths' own code lengths.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length 3..258 to its code's index (0..28 for symbols 257..285).
constexpr std::array<uint8_t, 259> kLengthCode = [] {
    std::array<uint8_t, 259> t{};
    for (int code = 0; code < 29; ++code) {
        const int last = code == 28 ? 258 : kLengthBase[code] + (1 << kLengthExtra[code]) - 1;
        for (int len = kLengthBase[code]; len <= last && len <= 258; ++len)
            t[len] = static_cast<uint8_t>(code);
    }
    t[258] = 28;  // 258 has a code of its own, not code 27's last extra value
    return t;
}();

int dist_code(uint32_t dist) {
    const uint32_t x = dist - 1;
    if (x < 4) return static_cast<int>(x);
    const int n = std::bit_width(x) - 1;  // the highest set bit: two codes per power of two
    return 2 * n + static_cast<int>((x >> (n - 1)) & 1);
}

// One symbol of a block: a literal byte (dist 0) or a match.
struct Symbol {
    uint16_t value = 0;  // the byte, or the match's length
    uint16_t dist = 0;
};

// Bits go out least significant first, as deflate packs them, through a
// small staging area so the output vector grows a few hundred bytes at a time.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // count is at most 32 (fewer than 32 bits are ever held between calls).
    void put(uint32_t bits, int count) {
        acc_ |= uint64_t{bits} << used_;
        used_ += count;
        if (used_ >= 32) {
            const auto word = static_cast<uint32_t>(acc_);
            static_assert(std::endian::native == std::endian::little, "the low byte first");
            std::memcpy(&staged_[staged_size_], &word, 4);
            staged_size_ += 4;
            acc_ >>= 32;
            used_ -= 32;
            if (staged_size_ == kStage) flush();
        }
    }
    // Pads to a byte boundary with zero bits and hands everything to out.
    std::vector<uint8_t>& align() {
        for (; used_ > 0; used_ = used_ > 8 ? used_ - 8 : 0) {
            staged_[staged_size_++] = static_cast<uint8_t>(acc_);
            acc_ >>= 8;
            if (staged_size_ == kStage) flush();
        }
        acc_ = 0;
        flush();
        return out_;
    }

  private:
    static constexpr size_t kStage = 512;  // a multiple of 4
    void flush() {
        out_.insert(out_.end(), staged_.data(), staged_.data() + staged_size_);
        staged_size_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int used_ = 0;
    std::array<uint8_t, kStage> staged_{};
    size_t staged_size_ = 0;
};

}  // namespace

// A Huffman code first, then the lengths past max_bits folded back in while
// keeping the code complete (the Kraft sum exactly one), the rarest symbols
// given the longest codes.
void huffman_code_lengths(std::span<const uint32_t> counts, int max_bits,
                          std::span<uint8_t> lengths) {
    const int symbols = static_cast<int>(
        std::min({counts.size(), lengths.size(), static_cast<size_t>(kLitLenCodes)}));
    std::fill(lengths.begin(), lengths.end(), uint8_t{0});
    std::array<uint16_t, kLitLenCodes> order{};
    int n = 0;
    for (int s = 0; s < symbols; ++s)
        if (counts[s] != 0) order[n++] = static_cast<uint16_t>(s);
    if (n < 2) {  // no tree to build: a lone symbol takes one bit
        if (n == 1) lengths[order[0]] = 1;
        return;
    }
    std::stable_sort(order.begin(), order.begin() + n,
                     [&](uint16_t a, uint16_t b) { return counts[a] < counts[b]; });
    // Two queues: the leaves in order of count, and the inner nodes, which are
    // made in order of weight; each step joins the two lightest.
    std::array<uint64_t, kLitLenCodes> inner_weight{};
    std::array<int, 2 * kLitLenCodes> parent{};  // leaves 0..n-1, inner nodes n..2n-2
    int leaf = 0, next_inner = 0;
    for (int made = 0; made < n - 1; ++made) {
        int picked[2];
        uint64_t weight = 0;
        for (int& p : picked) {
            const bool take_leaf =
                leaf < n && (next_inner >= made || counts[order[leaf]] <= inner_weight[next_inner]);
            if (take_leaf) {
                p = leaf;
                weight += counts[order[leaf++]];
            } else {
                p = n + next_inner;
                weight += inner_weight[next_inner++];
            }
        }
        inner_weight[made] = weight;
        parent[picked[0]] = parent[picked[1]] = n + made;
    }
    // Depths from the root (the last inner node) down.
    std::array<int, 2 * kLitLenCodes> depth{};
    depth[2 * n - 2] = 0;
    for (int node = 2 * n - 3; node >= 0; --node) depth[node] = depth[parent[node]] + 1;
    std::array<int, kMaxBits + 2> per_length{};  // codes of each length, the longest clamped
    for (int i = 0; i < n; ++i) ++per_length[std::min(depth[i], max_bits + 1)];
    per_length[max_bits] += per_length[max_bits + 1];
    per_length[max_bits + 1] = 0;
    uint64_t kraft = 0;  // in units of 2^-max_bits
    for (int len = 1; len <= max_bits; ++len)
        kraft += static_cast<uint64_t>(per_length[len]) << (max_bits - len);
    // Each step takes one code of the longest length out and splits a shorter
    // code in two, one more code in all and the sum one unit smaller.
    while (kraft > (uint64_t{1} << max_bits)) {
        --per_length[max_bits];
        for (int len = max_bits - 1; len > 0; --len) {
            if (per_length[len] != 0) {
                --per_length[len];
                per_length[len + 1] += 2;
                break;
            }
        }
        --kraft;
    }
    int at = 0;  // the rarest first, so they take the longest codes
    for (int len = max_bits; len > 0; --len)
        for (int k = 0; k < per_length[len]; ++k) lengths[order[at++]] = static_cast<uint8_t>(len);
}

namespace {

// The canonical codes for the lengths, bit-reversed for the LSB-first stream.
void canonical_codes(const uint8_t* lengths, int symbols, uint16_t* codes) {
    std::array<int, kMaxBits + 1> count{};
    for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
    count[0] = 0;
    std::array<uint32_t, kMaxBits + 2> next{};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        code = (code + static_cast<uint32_t>(count[len - 1])) << 1;
        next[len] = code;
    }
    for (int s = 0; s < symbols; ++s) {
        const int len = lengths[s];
        if (len == 0) {
            codes[s] = 0;
            continue;
        }
        const uint32_t c = next[len]++;
        uint32_t reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// Makes sure at least two counts are nonzero, which every code needs to be
// complete (a lone symbol would get a code of one bit and a gap).
void at_least_two(uint32_t* counts, int symbols) {
    int nonzero = 0;
    for (int s = 0; s < symbols; ++s) nonzero += counts[s] != 0;
    for (int s = 0; s < symbols && nonzero < 2; ++s)
        if (counts[s] == 0) counts[s] = 1, ++nonzero;
}

// A code-length symbol of a dynamic block's header, with its repeat count.
struct LengthRun {
    uint8_t symbol = 0;
    uint8_t extra = 0;
};

std::vector<LengthRun> run_lengths(const uint8_t* lengths, int count) {
    std::vector<LengthRun> runs;
    for (int i = 0; i < count;) {
        const uint8_t value = lengths[i];
        int run = 1;
        while (i + run < count && lengths[i + run] == value) ++run;
        i += run;
        if (value == 0) {
            while (run >= 11) {
                const int take = std::min(run, 138);
                runs.push_back({18, static_cast<uint8_t>(take - 11)});
                run -= take;
            }
            if (run >= 3) {
                runs.push_back({17, static_cast<uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            runs.push_back({value, 0});
            --run;
            while (run >= 3) {
                const int take = std::min(run, 6);
                runs.push_back({16, static_cast<uint8_t>(take - 3)});
                run -= take;
            }
        }
        for (; run > 0; --run) runs.push_back({value, 0});
    }
    return runs;
}

int extra_bits_of_run(uint8_t symbol) {
    return symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
}

// What a run of symbols holds: each code's count, and the length and
// distance extra bits (the same under any code).
struct Counts {
    std::array<uint32_t, kLitLenCodes> lit{};
    std::array<uint32_t, kDistCodes> dist{};
    uint64_t extra = 0;

    void add(const Symbol& s) {
        if (s.dist == 0) {
            ++lit[s.value];
            return;
        }
        const int lc = kLengthCode[s.value];
        const int dc = dist_code(s.dist);
        ++lit[257 + lc];
        ++dist[dc];
        extra += kLengthExtra[lc] + kDistExtra[dc];
    }
    Counts minus(const Counts& o) const {
        Counts d;
        for (int k = 0; k < kLitLenCodes; ++k) d.lit[k] = lit[k] - o.lit[k];
        for (int k = 0; k < kDistCodes; ++k) d.dist[k] = dist[k] - o.dist[k];
        d.extra = extra - o.extra;
        return d;
    }
};

// A dynamic block's codes for the counts (the end of block counted once),
// the header that lists them, and the block's size in bits.
struct DynamicCode {
    std::array<uint8_t, kLitLenCodes + kDistCodes> lengths{};  // then the distances'
    int hlit = 0, hdist = 0, hclen = 0;
    std::vector<LengthRun> runs;
    std::array<uint8_t, 19> cl_lengths{};
    uint64_t bits = 0;

    explicit DynamicCode(const Counts& c) {
        std::array<uint32_t, kLitLenCodes> lit_used = c.lit;
        lit_used[kEndOfBlock] = 1;
        std::array<uint32_t, kDistCodes> dist_used = c.dist;
        at_least_two(lit_used.data(), kLitLenCodes);
        at_least_two(dist_used.data(), kDistCodes);
        huffman_code_lengths(lit_used, kMaxBits, {lengths.data(), kLitLenCodes});
        uint8_t* dist_lengths = lengths.data() + kLitLenCodes;
        huffman_code_lengths(dist_used, kMaxBits, {dist_lengths, kDistCodes});
        hlit = kLitLenCodes;
        while (hlit > 257 && lengths[hlit - 1] == 0) --hlit;
        hdist = kDistCodes;
        while (hdist > 1 && dist_lengths[hdist - 1] == 0) --hdist;
        std::array<uint8_t, kLitLenCodes + kDistCodes> listed{};
        std::copy_n(lengths.begin(), hlit, listed.begin());
        std::copy_n(dist_lengths, hdist, listed.begin() + hlit);
        runs = run_lengths(listed.data(), hlit + hdist);
        std::array<uint32_t, 19> cl_count{};
        for (const LengthRun& r : runs) ++cl_count[r.symbol];
        at_least_two(cl_count.data(), 19);
        huffman_code_lengths(cl_count, kMaxCodeLengthBits, cl_lengths);
        hclen = 19;
        while (hclen > 4 && cl_lengths[kCodeLengthOrder[hclen - 1]] == 0) --hclen;
        bits = 3 + 5 + 5 + 4 + 3 * static_cast<uint64_t>(hclen) + c.extra;
        for (const LengthRun& r : runs)
            bits += cl_lengths[r.symbol] + (r.symbol >= 16 ? extra_bits_of_run(r.symbol) : 0);
        for (int s = 0; s < kLitLenCodes; ++s)
            bits += uint64_t{s == kEndOfBlock ? 1 : c.lit[s]} * lengths[s];
        for (int d = 0; d < kDistCodes; ++d) bits += uint64_t{c.dist[d]} * dist_lengths[d];
    }
};

// log2(x) in 1/16 bits for x of 1 or more, in integers (the same on any
// machine): the highest bit, then the next four from a table.
uint32_t log2_sixteenths(uint32_t x) {
    static constexpr std::array<uint8_t, 16> kFraction = {0, 1,  3,  4,  5,  6,  7,  8,
                                                          9, 10, 11, 12, 13, 14, 15, 15};
    const int whole = std::bit_width(x) - 1;
    const uint32_t next = whole >= 4 ? (x >> (whole - 4)) & 15 : (x << (4 - whole)) & 15;
    return static_cast<uint32_t>(whole) * 16 + kFraction[next];
}

// About what a dynamic block of the counts costs, in 1/16 bits: each
// symbol at its share's bits, and a code length of some four bits for
// each code used. Made to compare splits by, cheaply; the block written
// is sized exactly.
uint64_t estimate_sixteenths(const Counts& c) {
    const auto part = [](const uint32_t* counts, int n) {
        uint64_t total = 0, sum = 0;
        int used = 0;
        for (int k = 0; k < n; ++k) total += counts[k];
        if (total == 0) return uint64_t{0};
        const uint32_t whole = log2_sixteenths(static_cast<uint32_t>(total));
        for (int k = 0; k < n; ++k) {
            if (counts[k] == 0) continue;
            ++used;
            sum += uint64_t{counts[k]} * (whole - log2_sixteenths(counts[k]));
        }
        return sum + uint64_t{static_cast<uint32_t>(used)} * 4 * 16;
    };
    return part(c.lit.data(), kLitLenCodes) + part(c.dist.data(), kDistCodes) + c.extra * 16 +
           (3 + 14 + 19 * 3) * 16;
}

// Blocks are split no finer than this many symbols, and only where the two
// blocks, headers and all, come out smaller than the one.
constexpr size_t kMinSplitSymbols = 256;
// Where a run of symbols may be split, in sixteenths, and how many times
// over: the art up to 0.7% smaller than at eighths (LOGO now under
// optipng -o7's file; the corpus piece 0.4% larger), where places every 64
// symbols cost the coder, which runs alone, twice the time for little more.
constexpr int kSplitParts = 16;
constexpr int kSplitDepth = 6;

// What a match is worth in the parse's choices (see kWorthOfAByte).
int match_worth(size_t length, uint32_t dist) {
    return static_cast<int>(length) * kWorthOfAByte - static_cast<int>(std::bit_width(dist));
}

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How far a and b agree, up to limit bytes.
size_t match_length(const uint8_t* a, const uint8_t* b, size_t limit) {
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        const uint64_t diff = load64(a + n) ^ load64(b + n);
        if (diff != 0) return n + static_cast<size_t>(std::countr_zero(diff)) / 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// The zlib stream's check value (RFC 1950), sixteen bytes a step where SSE2
// is there: a is the sum of the bytes, b the sum of the a's, both modulo
// 65521, reduced often enough that 32 bits never overflow.
uint32_t adler32_update(uint32_t adler, const uint8_t* p, size_t n) {
    constexpr uint32_t kBase = 65521;
    uint64_t a = adler & 0xFFFF, b = adler >> 16;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights_low = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i weights_high = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    while (n >= 16) {
        const size_t blocks = std::min<size_t>(n / 16, 5552 / 16);
        __m128i sums = zero, prefix = zero, weighted = zero;
        for (size_t k = 0; k < blocks; ++k, p += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            prefix = _mm_add_epi32(prefix, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(x, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weights_low));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weights_high));
        }
        const auto total = [](__m128i v) {
            alignas(16) uint32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
            return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        };
        b += 16 * blocks * a + 16 * total(prefix) + total(weighted);
        a += total(sums);
        a %= kBase;
        b %= kBase;
        n -= blocks * 16;
    }
#endif
    while (n > 0) {
        const size_t run = std::min<size_t>(n, 5552);
        for (size_t k = 0; k < run; ++k) {
            a += p[k];
            b += a;
        }
        p += run;
        n -= run;
        a %= kBase;
        b %= kBase;
    }
    return static_cast<uint32_t>(b << 16 | a);
}

}  // namespace

struct ZlibEncoder::State {
    explicit State(std::vector<uint8_t>& out) : bits(out) {}

    BitWriter bits;
    std::vector<uint32_t> repeats;
    // For each repeat distance r, bit i of same[k] says buffer[i] equals
    // buffer[i - r]: worked out for a whole chunk at once, so a match at
    // those distances is measured by counting bits, not bytes.
    std::vector<std::vector<uint64_t>> same;
    // buffer holds the window behind the parse position and the bytes not
    // yet parsed; base is the stream position of buffer[0]. Only its first
    // filled bytes are ever read.
    static constexpr size_t kBufferSize = kWindow + kChunk + kMaxMatch;
    std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    size_t filled = 0, parsed = 0, hashed = 0;
    uint64_t base = 0;
    // Where the pending block's bytes begin in the stream.
    uint64_t block_start = 0;
    // The hash chains: head holds the stream position (its low 32 bits) last
    // seen for each hash of kHashBytes bytes, prev for each position within
    // the window the distance back to the one before it with the same hash
    // (0: none within the window), two bytes an entry so it touches half the
    // memory. A stale entry only costs a comparison, since every candidate is
    // checked against the bytes. prev is read only at positions that were
    // hashed, so it starts unset.
    std::vector<uint32_t> head = std::vector<uint32_t>(size_t{1} << kHashBits);
    std::unique_ptr<uint16_t[]> prev = std::make_unique_for_overwrite<uint16_t[]>(kWindow);
    // The same for kLongBytes bytes, hashed up to hashed_long.
    std::vector<uint32_t> head_long = std::vector<uint32_t>(size_t{1} << kHashBits);
    std::unique_ptr<uint16_t[]> prev_long = std::make_unique_for_overwrite<uint16_t[]>(kWindow);
    size_t hashed_long = 0;
    // The last two distances used that are not among the repeats (0: none).
    uint32_t recent[2] = {0, 0};
    std::vector<Symbol> symbols;
    uint32_t adler = 1;
    bool finished = false;
    // A band's stream has no zlib header or check value; one that is not
    // the last ends on a byte boundary instead of with the final block.
    bool zlib_framing = true;
    // A band keeps its symbols for code_bands() rather than coding them.
    bool keeps_symbols = false;

    // The hash of the kHashBytes bytes at p, which must be buffered; read as
    // one word where eight bytes are.
    uint32_t hash_at(size_t i) const {
        uint64_t v = 0;
        if (i + 8 <= filled) {
            v = load64(&buffer[i]) & (~uint64_t{0} >> (64 - 8 * kHashBytes));
        } else {
            std::memcpy(&v, &buffer[i], kHashBytes);
        }
        return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
    }

    // The hash of the kLongBytes bytes at i, which must be buffered.
    uint32_t hash_long_at(size_t i) const {
        static_assert(kLongBytes == 16, "two words");
        const uint64_t a = load64(&buffer[i]), b = load64(&buffer[i + 8]);
        return static_cast<uint32_t>(((a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full)) >>
                                     (64 - kHashBits));
    }
    // Hashes the positions from hashed_long up to (not including) end.
    void insert_long_upto(size_t end) {
        end = std::min(end, filled >= kLongBytes ? filled - kLongBytes + 1 : 0);
        for (; hashed_long < end; ++hashed_long) {
            const auto pos = static_cast<uint32_t>(base + hashed_long);
            uint32_t& h = head_long[hash_long_at(hashed_long)];
            const uint32_t back = pos - h;
            prev_long[pos & (kWindow - 1)] = static_cast<uint16_t>(back < kWindow ? back : 0);
            h = pos;
        }
    }
    // Hashes the positions from hashed up to (not including) end, in both
    // chains.
    void insert_upto(size_t end) {
        insert_long_upto(end);
        end = std::min(end, filled >= kHashBytes ? filled - kHashBytes + 1 : 0);
        for (; hashed < end; ++hashed) {
            const auto pos = static_cast<uint32_t>(base + hashed);
            uint32_t& h = head[hash_at(hashed)];
            const uint32_t back = pos - h;
            prev[pos & (kWindow - 1)] = static_cast<uint16_t>(back < kWindow ? back : 0);
            h = pos;
        }
    }

    struct Match {
        size_t length = 0;
        uint32_t dist = 0;
    };

    Match find(size_t i, int depth = kChainDepth) const {
        Match best;
        const size_t limit = std::min(kMaxMatch, filled - i);
        if (limit < kMinMatch) return best;
        const uint8_t* here = &buffer[i];
        const size_t reach = std::min(i, kWindow);
        size_t best_len = kMinMatch - 1;
        // Of two matches as long, the nearer costs fewer extra bits; a
        // three-byte match from far away costs more bits than its literals.
        const auto take = [&](size_t len, uint32_t dist) {
            if (len < kMinMatch || (len == kMinMatch && dist > kFarAway)) return;
            const int worth = match_worth(len, dist), best_worth = match_worth(best_len, best.dist);
            if (best.dist == 0 || worth > best_worth || (worth == best_worth && len > best_len))
                best_len = len, best.dist = dist;
        };
        const auto consider = [&](uint32_t dist) {
            if (dist == 0 || dist > reach || dist == best.dist) return;
            const uint8_t* there = here - dist;
            if (best_len >= kMinMatch && dist > best.dist) {
                // Only a longer match can win from farther away.
                if (best_len >= limit || there[best_len] != here[best_len]) return;
            } else if (there[best_len - 1] != here[best_len - 1]) {
                return;
            }
            take(match_length(here, there, limit), dist);
        };
        for (size_t k = 0; k < repeats.size(); ++k)
            if (repeats[k] <= reach) take(same_run(same[k], i, limit), repeats[k]);
        for (uint32_t d : recent) consider(d);
        // Walks a chain from its newest entry, nearest first.
        const auto walk = [&](uint32_t candidate, const uint16_t* links, int steps) {
            const auto pos = static_cast<uint32_t>(base + i);
            uint32_t dist = pos - candidate;
            for (int step = 0; step < steps * kShortDepthTimes && dist != 0 && dist <= reach;
                 ++step) {
                if (step >= steps && best_len >= kShortBelow) break;
                consider(dist);
                if (best_len >= kNiceLength || best_len >= limit) break;
                const uint16_t back = links[candidate & (kWindow - 1)];
                if (back == 0) break;
                candidate -= back;
                const uint32_t farther = pos - candidate;
                if (farther <= dist) break;  // the chain went stale
                dist = farther;
            }
        };
        if (best_len < kNiceLength && best_len < limit && i + kLongBytes <= filled)
            walk(head_long[hash_long_at(i)], prev_long.get(), kLongDepth);
        if (best_len < kNiceLength && best_len < limit && i + kHashBytes <= filled)
            walk(head[hash_at(i)], prev.get(), depth);
        if (best.dist != 0) best.length = best_len;
        return best;
    }

    // How many bytes from i on are set in mask, up to limit (which stays
    // within the bytes buffered).
    static size_t same_run(const std::vector<uint64_t>& mask, size_t i, size_t limit) {
        size_t w = i / 64;
        const unsigned b = i % 64;
        size_t n = static_cast<size_t>(std::countr_one(mask[w] >> b));
        if (n < 64 - b) return std::min(n, limit);
        n = 64 - b;
        while (n < limit) {
            const auto more = static_cast<size_t>(std::countr_one(mask[++w]));
            n += more;
            if (more < 64) break;
        }
        return std::min(n, limit);
    }

    // Fills in same[] for the words holding positions from..filled.
    void mark_repeats(size_t from) {
        const size_t words = (filled + 63) / 64;
        for (size_t k = 0; k < repeats.size(); ++k) {
            const size_t r = repeats[k];
            std::vector<uint64_t>& mask = same[k];
            for (size_t w = from / 64; w < words; ++w) {
                const size_t start = w * 64;
                uint64_t bits = 0;
                if (start >= r && start + 64 <= filled) {
                    const uint8_t* here = &buffer[start];
                    const uint8_t* there = here - r;
#if defined(__SSE2__)
                    for (int q = 0; q < 4; ++q) {
                        const __m128i a =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + 16 * q));
                        const __m128i c =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(there + 16 * q));
                        const auto eq =
                            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, c)));
                        bits |= uint64_t{eq} << (16 * q);
                    }
#else
                    for (int j = 0; j < 64; ++j) bits |= uint64_t{here[j] == there[j]} << j;
#endif
                } else {
                    for (size_t j = 0; j < 64; ++j) {
                        const size_t at = start + j;
                        if (at >= r && at < filled && buffer[at] == buffer[at - r])
                            bits |= uint64_t{1} << j;
                    }
                }
                mask[w] = bits;
            }
        }
    }

    // Takes the distances (1 to 32768) at which the input tends to repeat,
    // each once.
    void add_repeats(std::span<const uint32_t> distances) {
        for (uint32_t r : distances) {
            if (r >= 1 && r <= kWindow &&
                std::find(repeats.begin(), repeats.end(), r) == repeats.end()) {
                repeats.push_back(r);
                same.emplace_back(kBufferSize / 64 + 1);
            }
        }
    }

    void literal(size_t i) {
        symbols.push_back({buffer[i], 0});
    }

    void match(const Match& m) {
        symbols.push_back({static_cast<uint16_t>(m.length), static_cast<uint16_t>(m.dist)});
        if (m.dist != recent[0] && m.dist != recent[1] &&
            std::find(repeats.begin(), repeats.end(), m.dist) == repeats.end())
            recent[1] = recent[0], recent[0] = m.dist;
    }

    // Parses buffer[parsed, stop) (a match may run on to filled) into symbols.
    void parse(size_t stop) {
        size_t i = parsed;
        Match current = find(i);
        while (i < stop) {
            if (current.length < kMinMatch) {
                insert_upto(i + 1);
                literal(i++);
                current = find(i);
                continue;
            }
            if (current.length < kLazyBelow && i + 1 < stop) {
                insert_upto(i + 1);
                const Match next = find(i + 1, kLazyChainDepth);
                if (next.length >= kMinMatch &&
                    match_worth(next.length, next.dist) >
                        match_worth(current.length, current.dist) + kWorthOfALiteral - 1) {
                    literal(i++);
                    current = next;
                    continue;
                }
            }
            match(current);
            const size_t end = i + current.length;
            if (current.dist == 1 && current.length > 2 * kInsertWithin) {
                insert_upto(i + kInsertWithin);
                hashed = std::max(hashed, end - kInsertWithin);
                hashed_long = std::max(hashed_long, end - kInsertWithin);
            }
            insert_upto(end);
            i = end;
            current = find(i);
        }
        parsed = i;
    }

    // Writes the symbols, split into blocks where codes of their own for
    // each part cost less than one code for all (each split made at the
    // best of the sixteenths, a few times over), then forgets them. raw is what
    // they stand for, or null when those bytes are no longer buffered (then
    // no block is stored).
    void blocks(const uint8_t* raw, size_t raw_size, bool last) {
        split(symbols.data(), symbols.size(), raw, raw_size, last, kSplitDepth);
        symbols.clear();
    }

    void split(const Symbol* first, size_t count, const uint8_t* raw, size_t raw_size, bool last,
               int depth) {
        if (depth > 0 && count >= 2 * kMinSplitSymbols) {
            std::array<Counts, kSplitParts + 1> upto{};  // the counts of the first k sixteenths
            std::array<size_t, kSplitParts + 1> at{};
            for (int k = 1; k <= kSplitParts; ++k) {
                at[k] = count * static_cast<size_t>(k) / kSplitParts;
                upto[k] = upto[k - 1];
                for (size_t j = at[k - 1]; j < at[k]; ++j) upto[k].add(first[j]);
            }
            const uint64_t whole = estimate_sixteenths(upto[kSplitParts]);
            uint64_t best = whole;
            int best_k = 0;
            for (int k = 1; k < kSplitParts; ++k) {
                const uint64_t parts = estimate_sixteenths(upto[k]) +
                                       estimate_sixteenths(upto[kSplitParts].minus(upto[k]));
                if (parts < best) best = parts, best_k = k;
            }
            // The split the estimate found is made only if it saves in
            // exact bits too.
            if (best_k != 0 && DynamicCode(upto[best_k]).bits +
                                       DynamicCode(upto[kSplitParts].minus(upto[best_k])).bits >=
                                   DynamicCode(upto[kSplitParts]).bits)
                best_k = 0;
            if (best_k != 0) {
                // The bytes each part stands for, for a stored block.
                size_t left_bytes = 0;
                for (size_t j = 0; j < at[best_k]; ++j)
                    left_bytes += first[j].dist == 0 ? 1 : first[j].value;
                split(first, at[best_k], raw, raw != nullptr ? left_bytes : 0, false, depth - 1);
                split(first + at[best_k], count - at[best_k],
                      raw != nullptr ? raw + left_bytes : nullptr,
                      raw != nullptr ? raw_size - left_bytes : 0, last, depth - 1);
                return;
            }
        }
        block(first, count, raw, raw_size, last);
    }

    // Writes the symbols as one block, in whichever of the three block kinds
    // is shortest.
    void block(const Symbol* first, size_t count, const uint8_t* raw, size_t raw_size, bool last) {
        Counts counts;
        for (size_t j = 0; j < count; ++j) counts.add(first[j]);
        std::array<uint32_t, kLitLenCodes>& lit_count = counts.lit;
        std::array<uint32_t, kDistCodes>& dist_count = counts.dist;
        lit_count[kEndOfBlock] = 1;

        // The fixed code's cost.
        std::array<uint8_t, 288> fixed_lit{};
        for (int s = 0; s < 288; ++s) fixed_lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        uint64_t fixed_bits = 3 + counts.extra;
        for (int s = 0; s < kLitLenCodes; ++s) fixed_bits += uint64_t{lit_count[s]} * fixed_lit[s];
        for (int d = 0; d < kDistCodes; ++d) fixed_bits += uint64_t{dist_count[d]} * 5;

        // The dynamic code's.
        const DynamicCode code(counts);
        const uint64_t dynamic_bits = code.bits;

        // Stored: each piece of at most 65535 bytes costs a header and the
        // padding to a byte (at most 7 bits, counted as 7).
        const uint64_t pieces = std::max<uint64_t>(1, (raw_size + 65534) / 65535);
        const uint64_t stored_bits = pieces * (3 + 7 + 32) + uint64_t{raw_size} * 8;

        if (raw != nullptr && stored_bits < fixed_bits && stored_bits < dynamic_bits) {
            size_t at = 0;
            for (uint64_t p = 0; p < pieces; ++p) {
                const size_t size = std::min<size_t>(65535, raw_size - at);
                bits.put(last && p + 1 == pieces ? 1 : 0, 1);
                bits.put(0, 2);
                std::vector<uint8_t>& out = bits.align();
                const uint8_t header[4] = {
                    static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                    static_cast<uint8_t>(~size), static_cast<uint8_t>(~size >> 8)};
                out.insert(out.end(), header, header + 4);
                out.insert(out.end(), raw + at, raw + at + size);
                at += size;
            }
        } else if (fixed_bits <= dynamic_bits) {
            bits.put(last ? 1 : 0, 1);
            bits.put(1, 2);
            std::array<uint8_t, kDistCodes> fixed_dist{};
            fixed_dist.fill(5);
            std::array<uint16_t, 288> lit_codes{};
            std::array<uint16_t, kDistCodes> dist_codes{};
            canonical_codes(fixed_lit.data(), 288, lit_codes.data());
            canonical_codes(fixed_dist.data(), kDistCodes, dist_codes.data());
            put_symbols(first, count, lit_codes.data(), fixed_lit.data(), dist_codes.data(),
                        fixed_dist.data());
        } else {
            bits.put(last ? 1 : 0, 1);
            bits.put(2, 2);
            bits.put(static_cast<uint32_t>(code.hlit - 257), 5);
            bits.put(static_cast<uint32_t>(code.hdist - 1), 5);
            bits.put(static_cast<uint32_t>(code.hclen - 4), 4);
            for (int k = 0; k < code.hclen; ++k) bits.put(code.cl_lengths[kCodeLengthOrder[k]], 3);
            std::array<uint16_t, 19> cl_codes{};
            canonical_codes(code.cl_lengths.data(), 19, cl_codes.data());
            for (const LengthRun& r : code.runs) {
                bits.put(cl_codes[r.symbol], code.cl_lengths[r.symbol]);
                if (r.symbol >= 16) bits.put(r.extra, extra_bits_of_run(r.symbol));
            }
            const uint8_t* dist_lengths = code.lengths.data() + kLitLenCodes;
            std::array<uint16_t, kLitLenCodes> lit_codes{};
            std::array<uint16_t, kDistCodes> dist_codes{};
            canonical_codes(code.lengths.data(), kLitLenCodes, lit_codes.data());
            canonical_codes(dist_lengths, kDistCodes, dist_codes.data());
            put_symbols(first, count, lit_codes.data(), code.lengths.data(), dist_codes.data(),
                        dist_lengths);
        }
    }

    void put_symbols(const Symbol* first, size_t count, const uint16_t* lit_codes,
                     const uint8_t* lit_lengths, const uint16_t* dist_codes,
                     const uint8_t* dist_lengths) {
        for (const Symbol& s : std::span(first, count)) {
            if (s.dist == 0) {
                bits.put(lit_codes[s.value], lit_lengths[s.value]);
                continue;
            }
            // Each code with its extra bits in one put: at most 15 + 13 bits.
            const int lc = kLengthCode[s.value];
            bits.put(lit_codes[257 + lc] | uint32_t(s.value - kLengthBase[lc])
                                               << lit_lengths[257 + lc],
                     lit_lengths[257 + lc] + kLengthExtra[lc]);
            const int dc = dist_code(s.dist);
            bits.put(dist_codes[dc] | uint32_t(s.dist - kDistBase[dc]) << dist_lengths[dc],
                     dist_lengths[dc] + kDistExtra[dc]);
        }
        bits.put(lit_codes[kEndOfBlock], lit_lengths[kEndOfBlock]);
    }

    // Parses what is buffered (all of it at the end, else all but a longest
    // match's worth, so no match is cut short), codes the pending block when
    // it is full or the stream ends, and keeps only the window behind the
    // parse position.
    void compress(bool last) {
        mark_repeats(parsed);
        parse(last ? filled : filled - kMaxMatch);
        if (!keeps_symbols && (last || symbols.size() >= kBlockSymbols)) {
            const uint64_t end = base + parsed;
            const bool buffered = block_start >= base;
            blocks(buffered ? &buffer[block_start - base] : nullptr,
                   static_cast<size_t>(end - block_start), last);
            block_start = end;
        }
        const size_t keep_from = parsed > kWindow ? parsed - kWindow : 0;
        std::memmove(buffer.get(), buffer.get() + keep_from, filled - keep_from);
        filled -= keep_from;
        parsed -= keep_from;
        hashed -= std::min(hashed, keep_from);
        hashed_long -= std::min(hashed_long, keep_from);
        base += keep_from;
    }
};

ZlibEncoder::ZlibEncoder(std::vector<uint8_t>& out, std::span<const uint32_t> repeats)
    : state_(std::make_unique<State>(out)) {
    state_->add_repeats(repeats);
    // CMF: deflate with a 32 KiB window; FLG: its check bits, "maximum
    // compression", no dictionary.
    out.push_back(0x78);
    out.push_back(0xDA);
}

namespace {
std::vector<uint8_t> no_output;  // never written: a band codes nothing
}  // namespace

ZlibEncoder::ZlibEncoder(std::span<const uint32_t> repeats, const Band&)
    : state_(std::make_unique<State>(no_output)) {
    State& s = *state_;
    s.add_repeats(repeats);
    s.zlib_framing = false;
    s.keeps_symbols = true;
}

void ZlibEncoder::code_bands(std::vector<uint8_t>& out, std::span<ZlibEncoder* const> bands) {
    // A coder of its own, fed each band's symbols in turn; its buffers and
    // chains are never touched.
    State coder(out);
    for (ZlibEncoder* band : bands) {
        std::vector<Symbol>& symbols = band->state_->symbols;
        for (size_t at = 0; at < symbols.size();) {
            const size_t take = std::min(symbols.size() - at, kBlockSymbols - coder.symbols.size());
            coder.symbols.insert(coder.symbols.end(), symbols.begin() + at,
                                 symbols.begin() + at + take);
            at += take;
            if (coder.symbols.size() == kBlockSymbols) coder.blocks(nullptr, 0, false);
        }
        std::vector<Symbol>().swap(symbols);
    }
    coder.blocks(nullptr, 0, true);
    coder.bits.align();
}

void ZlibEncoder::prime(const uint8_t* data, size_t size) {
    State& s = *state_;
    // Only the window behind the band's first byte is kept: parsed already
    // (nothing is coded for it) and hashed by the band's first parse, so
    // matches reach into it as into bytes the band had written itself.
    if (size >= kWindow) {
        s.base += s.filled + size - kWindow;
        data += size - kWindow;
        size = kWindow;
        s.filled = s.hashed = s.hashed_long = 0;
    } else if (s.filled + size > kWindow) {
        const size_t drop = s.filled + size - kWindow;
        std::memmove(s.buffer.get(), s.buffer.get() + drop, s.filled - drop);
        s.filled -= drop;
        s.hashed -= std::min(s.hashed, drop);
        s.hashed_long -= std::min(s.hashed_long, drop);
        s.base += drop;
    }
    if (size > 0) std::memcpy(&s.buffer[s.filled], data, size);
    s.filled += size;
    s.parsed = s.filled;
    s.block_start = s.base + s.filled;
}

ZlibEncoder::~ZlibEncoder() = default;

uint32_t ZlibEncoder::check() const {
    return state_->adler;
}

void ZlibEncoder::write(const uint8_t* data, size_t size) {
    State& s = *state_;
    s.adler = adler32_update(s.adler, data, size);
    while (size > 0) {
        const size_t take = std::min(size, State::kBufferSize - s.filled);
        std::memcpy(&s.buffer[s.filled], data, take);
        s.filled += take;
        data += take;
        size -= take;
        if (s.filled == State::kBufferSize) s.compress(false);
    }
}

void ZlibEncoder::finish() {
    State& s = *state_;
    if (s.finished) return;
    s.finished = true;
    s.compress(true);
    if (s.keeps_symbols) return;
    std::vector<uint8_t>& out = s.bits.align();
    if (!s.zlib_framing) return;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(s.adler >> shift));
}

}  // namespace media
