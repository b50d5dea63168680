#include "tools/build/crunch/encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "reader/crunch.h"
#include "util/atomic_file.h"
#include "util/input_file.h"

namespace crunch {

namespace {

using namespace reader::crunch_code;

constexpr int kMaxRunCells = 256;

// The stream as a sequence of pieces: fixed bytes (colour codes, new rows)
// and runs of one cell repeated, whose encoding is chosen later.
struct Piece {
    std::vector<uint8_t> fixed;
    uint8_t ch = 0;
    int count = 0;  // 0 for a fixed piece
};

uint8_t cell_char(PageView page, int row, int col) {
    return page[row * kRowBytes + col * 2];
}
uint8_t cell_attr(PageView page, int row, int col) {
    return page[row * kRowBytes + col * 2 + 1];
}

// Colour codes that turn attribute from into to, one per field that differs.
void append_attr_change(std::vector<uint8_t>& out, uint8_t from, uint8_t to) {
    if ((from & 0x0F) != (to & 0x0F)) out.push_back(to & 0x0F);
    if ((from & 0x70) != (to & 0x70)) out.push_back(kFirstBackground + ((to >> 4) & 7));
    if ((from & 0x80) != (to & 0x80)) out.push_back(kBlink);
}

std::vector<Piece> split_page(PageView page) {
    std::vector<Piece> pieces;
    int last_row = -1;
    for (int row = 0; row < kRows; ++row) {
        if (row_extent(page, row + 1) > 0) last_row = row;
    }
    uint8_t attr = 0;
    for (int row = 0; row <= last_row; ++row) {
        if (row > 0) pieces.push_back({{kNewRow}, 0, 0});
        const int extent = row_extent(page, row + 1);
        bool run_open = false;
        for (int col = 0; col < extent; ++col) {
            const uint8_t ch = cell_char(page, row, col);
            const uint8_t at = cell_attr(page, row, col);
            if (at != attr) {
                Piece change;
                append_attr_change(change.fixed, attr, at);
                pieces.push_back(std::move(change));
                attr = at;
                run_open = false;
            }
            if (run_open && pieces.back().ch == ch) {
                ++pieces.back().count;
            } else {
                pieces.push_back({{}, ch, 1});
                run_open = true;
            }
        }
    }
    return pieces;
}

// How a run is written: `literals` cells as plain characters, then the rest
// in `codes` run codes.
struct RunSplit {
    int literals;
    int codes;
};

int run_code_bytes(uint8_t ch) {
    return ch == ' ' ? 2 : 3;
}

int split_bytes(uint8_t ch, RunSplit s) {
    return s.literals + s.codes * run_code_bytes(ch);
}

// Every way of writing the run, in order of more literals first; the caller
// picks by length.
template <typename Visit>
void for_each_split(const Piece& run, Visit visit) {
    const int max_literals = run.ch >= kFirstChar ? run.count : 0;
    for (int literals = max_literals; literals >= 0; --literals) {
        const int rest = run.count - literals;
        if (rest == 0) {
            if (visit(RunSplit{literals, 0})) return;
            continue;
        }
        const int fewest = (rest + kMaxRunCells - 1) / kMaxRunCells;
        for (int codes = fewest; codes <= rest; ++codes) {
            if (visit(RunSplit{literals, codes})) return;
        }
    }
}

// Reachable lengths of one run as intervals of bytes above its shortest.
struct RunOptions {
    int shortest = 0;
    int literal_extra = -1;  // extra bytes of the all-literal form, -1 if none
    std::vector<std::pair<int, int>> extras;
};

RunOptions run_options(const Piece& run) {
    std::vector<bool> reachable(run.count * 3 + 1, false);
    for_each_split(run, [&](RunSplit s) {
        reachable[split_bytes(run.ch, s)] = true;
        return false;
    });
    RunOptions options;
    options.shortest =
        static_cast<int>(std::find(reachable.begin(), reachable.end(), true) - reachable.begin());
    for (int len = options.shortest; len < static_cast<int>(reachable.size()); ++len) {
        if (!reachable[len]) continue;
        const int extra = len - options.shortest;
        if (!options.extras.empty() && options.extras.back().second == extra - 1) {
            options.extras.back().second = extra;
        } else {
            options.extras.emplace_back(extra, extra);
        }
    }
    if (run.ch >= kFirstChar) options.literal_extra = run.count - options.shortest;
    return options;
}

void append_run(std::vector<uint8_t>& out, const Piece& run, int bytes) {
    RunSplit chosen{-1, -1};
    for_each_split(run, [&](RunSplit s) {
        if (split_bytes(run.ch, s) != bytes) return false;
        chosen = s;
        return true;
    });
    out.insert(out.end(), chosen.literals, run.ch);
    const int rest = run.count - chosen.literals;
    for (int i = 0; i < chosen.codes; ++i) {
        const int cells = rest / chosen.codes + (i < rest % chosen.codes ? 1 : 0);
        if (run.ch == ' ') {
            out.push_back(kSpaces);
            out.push_back(static_cast<uint8_t>(cells - 1));
        } else {
            out.push_back(kRepeat);
            out.push_back(static_cast<uint8_t>(cells - 1));
            out.push_back(run.ch);
        }
    }
}

struct Plan {
    std::vector<Piece> pieces;
    std::vector<RunOptions> options;  // per piece; empty for fixed pieces
    size_t shortest = 0;
    size_t longest = 0;
};

Plan make_plan(PageView page) {
    Plan plan;
    plan.pieces = split_page(page);
    plan.options.resize(plan.pieces.size());
    for (size_t i = 0; i < plan.pieces.size(); ++i) {
        const Piece& p = plan.pieces[i];
        if (p.count == 0) {
            plan.shortest += p.fixed.size();
            plan.longest += p.fixed.size();
            continue;
        }
        plan.options[i] = run_options(p);
        plan.shortest += plan.options[i].shortest;
        plan.longest += plan.options[i].shortest + plan.options[i].extras.back().second;
    }
    return plan;
}

using Intervals = std::vector<std::pair<int, int>>;

// The sums a + b for a in one set and b in the other, as sorted disjoint
// intervals. Sums of runs' options merge into few intervals, so this stays
// small however long the page.
Intervals add_sets(const Intervals& x, const Intervals& y) {
    Intervals sums;
    for (auto [a0, a1] : x) {
        for (auto [b0, b1] : y) sums.emplace_back(a0 + b0, a1 + b1);
    }
    std::sort(sums.begin(), sums.end());
    Intervals merged;
    for (auto [lo, hi] : sums) {
        if (!merged.empty() && lo <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, hi);
        } else {
            merged.emplace_back(lo, hi);
        }
    }
    return merged;
}

bool contains(const Intervals& set, int value) {
    return std::any_of(set.begin(), set.end(),
                       [&](auto iv) { return iv.first <= value && value <= iv.second; });
}

// Chooses each run's extra bytes so that they add up to exactly `extra`;
// returns false when no choice does.
bool distribute(const Plan& plan, int extra, std::vector<int>& chosen) {
    const size_t n = plan.pieces.size();
    // reach[i]: the extra bytes the pieces from i on can take together.
    std::vector<Intervals> reach(n + 1);
    reach[n] = {{0, 0}};
    for (size_t i = n; i-- > 0;) {
        reach[i] = plan.pieces[i].count == 0 ? reach[i + 1]
                                             : add_sets(plan.options[i].extras, reach[i + 1]);
    }
    if (!contains(reach[0], extra)) return false;
    // Walk forward: write a run out as literals where that still fits, else
    // keep it shortest, else take the least extra that keeps the rest solvable.
    chosen.assign(n, 0);
    int left = extra;
    for (size_t i = 0; i < n && left > 0; ++i) {
        if (plan.pieces[i].count == 0) continue;
        const RunOptions& o = plan.options[i];
        auto fits = [&](int d) { return d >= 0 && d <= left && contains(reach[i + 1], left - d); };
        int pick = -1;
        if (o.literal_extra > 0 && fits(o.literal_extra)) {
            pick = o.literal_extra;
        } else if (fits(0)) {
            pick = 0;
        } else {
            // The least d in an option interval with left - d in reach[i + 1].
            for (auto [lo, hi] : o.extras) {
                for (auto [r0, r1] : reach[i + 1]) {
                    const int d = std::max(lo, left - r1);
                    if (d <= std::min(hi, left - r0) && (pick < 0 || d < pick)) pick = d;
                }
            }
        }
        chosen[i] = pick;
        left -= pick;
    }
    return true;
}

std::vector<uint8_t> emit(const Plan& plan, const std::vector<int>& extras) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < plan.pieces.size(); ++i) {
        const Piece& p = plan.pieces[i];
        if (p.count == 0) {
            out.insert(out.end(), p.fixed.begin(), p.fixed.end());
        } else {
            append_run(out, p, plan.options[i].shortest + extras[i]);
        }
    }
    return out;
}

}  // namespace

bool cell_written(PageView page, int column, int row) {
    return cell_char(page, row - 1, column - 1) != 0 || cell_attr(page, row - 1, column - 1) != 0;
}

int row_extent(PageView page, int row) {
    for (int col = kColumns; col >= 1; --col) {
        if (cell_written(page, col, row)) return col;
    }
    return 0;
}

std::vector<uint8_t> crunch_page(PageView page) {
    const Plan plan = make_plan(page);
    return emit(plan, std::vector<int>(plan.pieces.size(), 0));
}

std::vector<uint8_t> crunch_page(PageView page, size_t target) {
    const Plan plan = make_plan(page);
    if (plan.shortest > target) {
        throw CrunchError("the shortest encoding is " + std::to_string(plan.shortest) +
                          " bytes, longer than the target of " + std::to_string(target));
    }
    std::vector<int> extras;
    if (target > plan.longest ||
        !distribute(plan, static_cast<int>(target - plan.shortest), extras)) {
        throw CrunchError("no equivalent encoding is exactly " + std::to_string(target) +
                          " bytes long (encodings run from " + std::to_string(plan.shortest) +
                          " to " + std::to_string(plan.longest) + " bytes)");
    }
    return emit(plan, extras);
}

size_t shortest_length(PageView page) {
    return make_plan(page).shortest;
}

size_t longest_length(PageView page) {
    return make_plan(page).longest;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    // Far above a page's 4000 bytes, so a wrong file is still named by its size.
    constexpr util::InputKind kPageFile{"a page of cells", 1u << 20};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!util::read_input_file(path, kPageFile, bytes, error)) throw CrunchError(error);
    return bytes;
}

Page read_page_file(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    if (bytes.size() != kPageBytes) {
        throw CrunchError(path.string() + ": is " + std::to_string(bytes.size()) +
                          " bytes, expected " + std::to_string(kPageBytes) +
                          " (80x25 cells of character and attribute)");
    }
    Page page;
    std::copy(bytes.begin(), bytes.end(), page.begin());
    return page;
}

void write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::string error;
    if (!util::write_file_atomically(path, bytes, error)) throw CrunchError(error);
}

}  // namespace crunch
