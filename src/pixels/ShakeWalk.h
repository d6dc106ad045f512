// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shake's walk and replay, written once for every instruction set: each path's file
// includes this with its own `Isa` (how to move the draws on and mark the hits) and its own
// compiler flags. Everything here has internal linkage, so no path's code can stand in for
// another's at link time. Internal to src/pixels; ShakeStep.cpp says how the walk works.
#include <cstddef>
#include <cstdint>

#include "pixels/DrawWindow.h"
#include "pixels/PassMemory.h"
#include "pixels/PassPixels.h"

namespace fantaro::pass {
namespace {

constexpr std::size_t kWindow = CDrawWindow::kSize;
constexpr std::size_t kWords = kWindow / 64;

constexpr long long Lesser(long long a, long long b) { return a < b ? a : b; }
constexpr long long Greater(long long a, long long b) { return a < b ? b : a; }

constexpr std::uint16_t InverseMod65536(unsigned odd) {
    unsigned inverse = odd;  // Newton's iteration doubles the correct low bits each round
    for (int i = 0; i < 4; ++i) inverse = (inverse * (2u - odd * inverse)) & 0xffffu;
    return static_cast<std::uint16_t>(inverse);
}

// d % SHAKE == 0 for 15-bit d without a division. With SHAKE = 2^kShift * kOdd: for a power of
// two, the low bits are zero; otherwise v = d * kOdd^-1 mod 2^16 is at most 0xffff / kOdd exactly
// for multiples of kOdd, and for 6 an odd v is pushed over the limit through its top bit.
template <int SHAKE>
struct HitRule {
    static constexpr int kShift = SHAKE % 8 == 0 ? 3 : SHAKE % 4 == 0 ? 2 : SHAKE % 2 == 0 ? 1 : 0;
    static constexpr unsigned kOdd = static_cast<unsigned>(SHAKE) >> kShift;
    static constexpr std::uint16_t kInverse = InverseMod65536(kOdd);
    static constexpr std::uint16_t kLimit = static_cast<std::uint16_t>(0xffff / kOdd);
    static_assert(kOdd == 1 || kShift <= 1, "the top-bit trick needs 0xffff / kOdd below 2^15");

    static constexpr bool Hit(unsigned draw) {
        if constexpr (kOdd == 1) return (draw & ((1u << kShift) - 1)) == 0;
        unsigned product = (draw * kInverse) & 0xffffu;
        if constexpr (kShift == 1) product |= (product << 15) & 0xffffu;
        return product <= kLimit;
    }
    static constexpr bool Exact() {
        for (unsigned draw = 0; draw < 32768; ++draw) {
            if (Hit(draw) != (draw % SHAKE == 0)) return false;
        }
        return true;
    }
};
static_assert(HitRule<2>::Exact() && HitRule<3>::Exact() && HitRule<4>::Exact() && HitRule<5>::Exact());
static_assert(HitRule<6>::Exact() && HitRule<7>::Exact() && HitRule<8>::Exact() && HitRule<9>::Exact());

// (h & 0x7fff) % 15 for every 16-bit h, so that a state's high half indexes it directly.
// 15 = 3 * 5 serves both the row and the column choices of a move.
struct Mod15Table {
    std::uint8_t value[65536] = {};
    constexpr Mod15Table() {
        for (unsigned h = 0; h < 65536; ++h) value[h] = static_cast<std::uint8_t>((h & 0x7fffu) % 15u);
    }
};
constexpr Mod15Table kMod15{};

// A move is noted as an index into SourceOffsets: horizontal moves at [0, 225), vertical ones
// at [225, 450), each at (d3 % 15) * 15 + d4 % 15, d3 and d4 being the move's last two draws.
constexpr unsigned kVertical = 225;
using SourceOffsets = std::ptrdiff_t[2 * 15 * 15];

inline void MakeSourceOffsets(std::ptrdiff_t stride, std::ptrdiff_t ch, SourceOffsets& offsets) {
    for (int m3 = 0; m3 < 15; ++m3) {
        for (int m4 = 0; m4 < 15; ++m4) {
            offsets[m3 * 15 + m4] = (m3 % 3 - 1) * stride + (m4 % 5 - 2) * ch;
            offsets[kVertical + m3 * 15 + m4] = (m3 % 5 - 2) * stride + (m4 % 3 - 1) * ch;
        }
    }
}

// kVertical when the move is vertical: d2 % (SHAKE / 2) == 0.
template <int SHAKE>
inline unsigned VerticalIndex(unsigned d2) {
    constexpr unsigned half = SHAKE / 2;
    if constexpr (half == 1) {
        (void)d2;
        return kVertical;
    } else if constexpr (half == 2 || half == 4) {
        return (d2 & (half - 1)) == 0 ? kVertical : 0;
    } else {
        static_assert(half == 3);
        return kMod15.value[d2] % 3 == 0 ? kVertical : 0;  // d % 3 read off d % 15
    }
}

// The source-offset index of a hit whose first draw is draws[0].
template <int SHAKE>
inline std::uint16_t MoveIndex(const std::uint16_t* draws) {
    return static_cast<std::uint16_t>(VerticalIndex<SHAKE>(draws[1]) + kMod15.value[draws[2]] * 15u +
                                      kMod15.value[draws[3]]);
}

// The vector paths find MoveIndex for every entry of a word at once, without the table (which
// misses the first-level cache at nearly every hit): d % 15 for a 15-bit draw d is
// d - 15 * ((d * kMod15Magic) >> 19), and d % 3 == 0 exactly when d * kInverse3 mod 2^16 is at
// most kThirdLimit.
constexpr unsigned kMod15Magic = 0x8889;
constexpr unsigned kInverse3 = 0xaaab;
constexpr unsigned kThirdLimit = 0xffff / 3;
constexpr bool Mod15ByProductExact() {
    for (unsigned d = 0; d < 32768; ++d) {
        if (d - 15 * ((d * kMod15Magic) >> 19) != d % 15) return false;
        if ((((d * kInverse3) & 0xffffu) <= kThirdLimit) != (d % 3 == 0)) return false;
    }
    return true;
}
static_assert(Mod15ByProductExact());

// Moves noted by the walk and not yet made, column by column; each column's moves in row order,
// closed by a row no picture reaches. The columns of a group are adjacent.
struct PendingMoves {
    static constexpr int kMaxColumns = 64;
    static constexpr std::uint32_t kEnd = 0xffffffffu;

    explicit PendingMoves(const MoveStore& store) : row(store.row), move(store.move) {}

    std::uint32_t* row = nullptr;
    std::uint16_t* move = nullptr;
    std::ptrdiff_t start[kMaxColumns] = {};
    int columns = 0;          // columns with a start, the last one open
    std::ptrdiff_t count = 0; // entries used, column ends included
    long long firstColumn = 0;
};

// Makes the noted moves. Moves in the same column keep their row order. Across columns they go a
// band of kBand rows at a time, column i of the group taking rows below limit - 3 i: two moves
// that touch a common pixel are at most two columns and two rows apart, and this order sorts
// such a pair the way the column-by-column visit does, since three rows per column outweigh the
// two rows they can differ by.
template <int CH>
void Replay(PendingMoves& pending, unsigned char* data, long long rows, std::size_t ch, std::ptrdiff_t stride,
            const SourceOffsets& offsets) {
    // Tall bands: each column's run of moves ends in a mispredicted branch, so runs should be long.
    constexpr long long kBand = 192;
    const int columns = pending.columns;
    std::ptrdiff_t cursor[PendingMoves::kMaxColumns];
    long long lastRow = 0;
    for (int i = 0; i < columns; ++i) {
        cursor[i] = pending.start[i];
        const std::ptrdiff_t end = i + 1 < columns ? pending.start[i + 1] - 1 : pending.count - 1;
        if (end > cursor[i]) lastRow = Greater(lastRow, static_cast<long long>(pending.row[end - 1]) + 3 * i);
    }
    unsigned char* column0 = data + static_cast<std::size_t>(pending.firstColumn) * ch;
    // The bytes of a row that the group reads or writes: two pixels either side of its columns.
    const std::ptrdiff_t spanBegin = -2 * static_cast<std::ptrdiff_t>(ch);
    const std::ptrdiff_t spanEnd = static_cast<std::ptrdiff_t>((columns + 2) * ch);
    // Rows come into play in order, so the next band's lines can be asked for while this band
    // works: the moves are too sparse for the hardware to see the pattern. The requests are
    // spread over the band's columns: asked for all at once, they fill the line buffers and the
    // loop stalls until memory answers. (Inlined on purpose: a helper doing nothing but
    // prefetches counts as free of effects, and its calls get dropped.)
    long long fetched = 0;
    const auto fetchRows = [&](long long to) {
        for (; fetched < to; ++fetched) {
            const unsigned char* row = column0 + fetched * stride;
            for (std::ptrdiff_t b = spanBegin; b < spanEnd + 63; b += 64) {
                Prefetch(row + (b < spanEnd - 1 ? b : spanEnd - 1));
            }
        }
    };
    for (long long limit = kBand; limit <= lastRow + kBand; limit += kBand) {
        fetchRows(Lesser(limit + 2, rows));  // only the first band finds its own rows not asked for
        const long long to = Lesser(limit + kBand + 2, rows);
        const long long perColumn = (to - fetched + columns - 1) / columns;
        unsigned char* column = column0;
        for (int i = 0; i < columns; ++i, column += ch) {
            fetchRows(Lesser(fetched + perColumn, to));
            const long long below = limit - 3 * i;
            const std::uint32_t* row = pending.row + cursor[i];
            const std::uint16_t* move = pending.move + cursor[i];
            for (; *row < below; ++row, ++move) {
                unsigned char* dst = column + static_cast<std::ptrdiff_t>(*row) * stride;
                CopyPixel<CH>(dst, dst + offsets[*move], ch);
            }
            cursor[i] = row - pending.row;
        }
    }
    pending.columns = 0;
    pending.count = 0;
}

// Closes the open column at `end` (one past its last move) and opens column `column`, or, when
// the picture is done, makes every noted move. The moves noted so far may be made at any time:
// every later one comes after all of them in visiting order. Returns where the next move goes.
template <int CH>
[[gnu::noinline]] std::ptrdiff_t CloseColumn(PendingMoves& pending, std::ptrdiff_t end, long long column, bool done,
                                             unsigned char* data, long long rows, std::size_t ch,
                                             std::ptrdiff_t stride, const SourceOffsets& offsets) {
    pending.row[end++] = PendingMoves::kEnd;
    pending.count = end;
    const bool adjacent = column == pending.firstColumn + pending.columns;
    if (done || !adjacent || pending.columns == PendingMoves::kMaxColumns || end >= MoveStore::kCapacity) {
        Replay<CH>(pending, data, rows, ch, stride, offsets);
        pending.firstColumn = column;
    }
    if (!done) pending.start[pending.columns++] = pending.count;
    return pending.count;
}

// A pixel given by its column and a row that may run past the column's end, placed again by its
// index in visiting order. Kept out of line: the walk's loop needs its registers for the hits.
struct Place {
    long long column = 0;
    long long row = 0;
    long long index = 0;
};
[[gnu::noinline]] inline Place Locate(long long column, long long row, long long columnLength) {
    const long long index = (column - 2) * columnLength + (row - 2);
    return {2 + index / columnLength, 2 + index % columnLength, index};
}

// The picture as the walk sees it: interior pixels (two from every edge) in visiting order,
// column by column, top to bottom.
struct WalkGeometry {
    WalkGeometry(int rows, int cols, std::size_t ch)
        : stride(static_cast<std::ptrdiff_t>(static_cast<std::size_t>(cols) * ch)),
          columnLength(rows - 4),
          interior(static_cast<long long>(cols - 4) * (rows - 4)),
          lastRow(rows - 3) {}
    std::ptrdiff_t stride;
    long long columnLength;
    long long interior;  // pixels visited
    long long lastRow;
};

// Runs the shake and returns how many draws it made.
//
// Invariants of the walk, at every hit:
// - entries [0, kWindow) of the window hold the draws drawsBefore + entry, entry in [0, kWindow),
//   except the words already walked in this round, which hold the next window's;
// - every entry below firstUnused is used, every entry from firstUnused up to the hit is a miss;
// - the pixel whose first draw is entry e sits in row rowOrigin + e of `column`, as long as no
//   hit comes between: each hit takes three extra draws, so it lowers rowOrigin by 3.
template <class Isa, int CH, int SHAKE>
std::uint64_t ShakeWalk(unsigned char* data, int rows, int cols, std::size_t runtimeCh, std::uint32_t state) {
    const std::size_t ch = CH != 0 ? static_cast<std::size_t>(CH) : runtimeCh;
    const WalkGeometry pic(rows, cols, ch);
    SourceOffsets offsets;
    MakeSourceOffsets(pic.stride, static_cast<std::ptrdiff_t>(ch), offsets);
    PendingMoves pending(ThreadMoveStore());
    pending.firstColumn = 2;
    pending.columns = 1;

    CDrawWindow window;
    window.Start(state);
    const std::uint16_t* const high = window.High();
    alignas(64) std::uint64_t hitWords[kWords];
    for (std::size_t w = 0; w < kWords; ++w) hitWords[w] = Isa::template MarkHits<SHAKE>(high + 64 * w);

    long long column = 2;
    long long rowOrigin = 2;
    long long firstUnused = 0;
    std::uint64_t drawsBefore = 0;  // draws before the window's entry 0
    std::ptrdiff_t noted = 0;       // where the next move is noted
    for (;;) {
        for (std::size_t w = 0; w < kWords; ++w) {
            const auto wordStart = static_cast<long long>(64 * w);
            std::uint64_t hits = hitWords[w];
            // The last hit may have used this word's first draws (never more than three).
            if (firstUnused > wordStart) hits &= ~std::uint64_t{0} << (firstUnused - wordStart);
            // Most words lie inside one column with room in the store: no checks per hit, and
            // (on the vector paths) the moves of all 64 entries at once. A hit at entry k uses
            // entries up to k + 3, so the next one counting is the lowest from k + 4 on.
            if (rowOrigin + wordStart + 63 <= pic.lastRow && noted + 64 <= MoveStore::kCapacity) {
                if (hits != 0) {
                    alignas(64) std::uint16_t moves[64];
                    if constexpr (Isa::kWordMoves) Isa::template Moves64<SHAKE>(high + wordStart, moves);
                    std::uint32_t* rowOut = pending.row + noted;
                    std::uint16_t* moveOut = pending.move + noted;
                    long long rowBase = rowOrigin + wordStart;
                    int k = 0;
                    do {
                        k = CountTrailingZeros(hits);
                        *rowOut++ = static_cast<std::uint32_t>(rowBase + k);
                        if constexpr (Isa::kWordMoves) {
                            *moveOut++ = moves[k];
                        } else {
                            *moveOut++ = MoveIndex<SHAKE>(high + wordStart + k);
                        }
                        rowBase -= 3;
                        hits &= ~std::uint64_t{15} << k;
                    } while (hits != 0);
                    noted = rowOut - pending.row;
                    rowOrigin = rowBase - wordStart;
                    firstUnused = wordStart + k + 4;
                }
                hits = 0;
            }
            while (hits != 0) {
                const long long entry = wordStart + CountTrailingZeros(hits);
                long long row = rowOrigin + entry;
                if (FANTARO_UNLIKELY(row > pic.lastRow)) {
                    const Place place = Locate(column, row, pic.columnLength);
                    if (place.index >= pic.interior) {
                        CloseColumn<CH>(pending, noted, column, true, data, rows, ch, pic.stride, offsets);
                        // Pixels from the last hit on took one draw each, so the pixel one past
                        // the last (index `interior`) would have started at this entry minus the gap.
                        return drawsBefore + static_cast<std::uint64_t>(entry - (place.index - pic.interior));
                    }
                    column = place.column;
                    row = place.row;
                    rowOrigin = row - entry;
                    noted = CloseColumn<CH>(pending, noted, column, false, data, rows, ch, pic.stride, offsets);
                }
                // Entries past the window's end read its moved-on head: the draws that follow.
                pending.row[noted] = static_cast<std::uint32_t>(row);
                pending.move[noted] = MoveIndex<SHAKE>(high + entry);
                if (FANTARO_UNLIKELY(++noted == MoveStore::kCapacity)) {
                    noted = CloseColumn<CH>(pending, noted, column, false, data, rows, ch, pic.stride, offsets);
                }
                rowOrigin -= 3;
                firstUnused = entry + 4;
                hits &= (~std::uint64_t{0} << (entry - wordStart)) << 4;
            }
            window.template Advance64<Isa>(64 * w);
            hitWords[w] = Isa::template MarkHits<SHAKE>(high + 64 * w);
        }
        // The picture may end among the misses after the window's last hit: `at` is the first
        // entry past the window not yet used, and `index` the pixel it would start.
        const long long at = Greater(firstUnused, static_cast<long long>(kWindow));
        const long long index = (column - 2) * pic.columnLength + (rowOrigin + at - 2);
        if (index >= pic.interior) {
            CloseColumn<CH>(pending, noted, column, true, data, rows, ch, pic.stride, offsets);
            // As above: one draw per pixel back from `at` to the pixel one past the last.
            return drawsBefore + static_cast<std::uint64_t>(at - (index - pic.interior));
        }
        rowOrigin += static_cast<long long>(kWindow);
        firstUnused -= static_cast<long long>(kWindow);
        drawsBefore += kWindow;
    }
}

template <class Isa, int CH>
std::uint64_t ShakeFor(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state) {
    switch (shake) {
        case 2: return ShakeWalk<Isa, CH, 2>(data, rows, cols, ch, state);
        case 3: return ShakeWalk<Isa, CH, 3>(data, rows, cols, ch, state);
        case 4: return ShakeWalk<Isa, CH, 4>(data, rows, cols, ch, state);
        case 5: return ShakeWalk<Isa, CH, 5>(data, rows, cols, ch, state);
        case 6: return ShakeWalk<Isa, CH, 6>(data, rows, cols, ch, state);
        case 7: return ShakeWalk<Isa, CH, 7>(data, rows, cols, ch, state);
        case 8: return ShakeWalk<Isa, CH, 8>(data, rows, cols, ch, state);
        default: return ShakeWalk<Isa, CH, 9>(data, rows, cols, ch, state);
    }
}

// The shake on a picture of at least 5x5 with 2 <= shake <= 9; returns the draws it made.
template <class Isa>
std::uint64_t ShakeWith(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state) {
    switch (ch) {
        case 1: return ShakeFor<Isa, 1>(data, rows, cols, ch, shake, state);
        case 3: return ShakeFor<Isa, 3>(data, rows, cols, ch, shake, state);
        case 4: return ShakeFor<Isa, 4>(data, rows, cols, ch, shake, state);
        default: return ShakeFor<Isa, 0>(data, rows, cols, ch, shake, state);
    }
}

}  // namespace
}  // namespace fantaro::pass
