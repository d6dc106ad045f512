// The shake step of the animation pass.
//
// The draws of the shake do not depend on the pixels, only on which draws hit: a pixel uses one
// draw, or four when its first draw is a multiple of the strength. So the draws come a window at
// a time, a bit per draw marks the multiples, and the walk hops from hit to hit, counting the
// misses in between as pixels that stay. Each word of 64 draws is moved on to the next window
// right after it is walked: vector work that runs alongside the walk's scalar work.
//
// Visiting a column touches a cache line and a page per row, so the walk only notes its moves;
// they are made a band of rows at a time across a group of columns, in an order that keeps every
// pair of moves that touch a common pixel in visiting order (see Replay).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pixels/AnimationPass.h"
#include "pixels/PassPixels.h"
#include "platform/Random.h"
#include "platform/Simd.h"

namespace fantaro {

namespace {

using pass::CopyPixel;
using pass::CountTrailingZeros;
using pass::Prefetch;

constexpr std::size_t kWindow = CDrawWindow::kSize;
constexpr std::size_t kWords = kWindow / 64;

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

    static constexpr bool Hit(unsigned d) {
        if constexpr (kOdd == 1) return (d & ((1u << kShift) - 1)) == 0;
        unsigned v = (d * kInverse) & 0xffffu;
        if constexpr (kShift == 1) v |= (v << 15) & 0xffffu;
        return v <= kLimit;
    }
    static constexpr bool Exact() {
        for (unsigned d = 0; d < 32768; ++d) {
            if (Hit(d) != (d % SHAKE == 0)) return false;
        }
        return true;
    }
};
static_assert(HitRule<2>::Exact() && HitRule<3>::Exact() && HitRule<4>::Exact() && HitRule<5>::Exact());
static_assert(HitRule<6>::Exact() && HitRule<7>::Exact() && HitRule<8>::Exact() && HitRule<9>::Exact());

// Bit k set when the draw of entry k of `high` hits, for 64 entries.
template <int SHAKE>
inline std::uint64_t MarkHits(const std::uint16_t* high) {
    using Rule = HitRule<SHAKE>;
#if FANTARO_SSE2
    // Lanes of all ones where a draw misses (or, for powers of two, where it hits).
    const auto lanes = [](const std::uint16_t* p) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (Rule::kOdd == 1) {
            return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16((1 << Rule::kShift) - 1)),
                                   _mm_setzero_si128());
        } else {
            __m128i m = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi16(0x7fff)),
                                        _mm_set1_epi16(static_cast<short>(Rule::kInverse)));
            if constexpr (Rule::kShift == 1) m = _mm_or_si128(m, _mm_slli_epi16(m, 15));
            const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
            return _mm_cmpgt_epi16(_mm_xor_si128(m, bias),
                                   _mm_set1_epi16(static_cast<short>(Rule::kLimit ^ 0x8000)));
        }
    };
    std::uint64_t word = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint16_t* p = high + 16 * k;
        const auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes(p), lanes(p + 8))));
        word |= static_cast<std::uint64_t>(m) << (16 * k);
    }
    return Rule::kOdd == 1 ? word : ~word;
#else
    std::uint64_t word = 0;
    for (unsigned k = 0; k < 64; ++k) word |= static_cast<std::uint64_t>(Rule::Hit(high[k] & 0x7fffu)) << k;
    return word;
#endif
}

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
// at [225, 450), each at (d3 % 15) * 15 + d4 % 15.
using SourceOffsets = std::ptrdiff_t[2 * 15 * 15];

void MakeSourceOffsets(std::ptrdiff_t stride, std::ptrdiff_t ch, SourceOffsets& offsets) {
    for (int m3 = 0; m3 < 15; ++m3) {
        for (int m4 = 0; m4 < 15; ++m4) {
            offsets[m3 * 15 + m4] = (m3 % 3 - 1) * stride + (m4 % 5 - 2) * ch;
            offsets[225 + m3 * 15 + m4] = (m3 % 5 - 2) * stride + (m4 % 3 - 1) * ch;
        }
    }
}

// d % 3 == 0 read off d % 15.
constexpr std::uint16_t kVerticalByMod15[15] = {225, 0, 0, 225, 0, 0, 225, 0, 0, 225, 0, 0, 225, 0, 0};

// 225 when the move is vertical: d2 % (SHAKE / 2) == 0.
template <int SHAKE>
inline unsigned VerticalIndex(unsigned d2) {
    constexpr unsigned h = SHAKE / 2;
    if constexpr (h == 1) {
        (void)d2;
        return 225;
    } else if constexpr (h == 2 || h == 4) {
        return (d2 & (h - 1)) == 0 ? 225 : 0;
    } else {
        static_assert(h == 3);
        return kVerticalByMod15[kMod15.value[d2]];
    }
}

// Moves noted by the walk and not yet made, column by column; each column's moves in row order,
// closed by a row no picture reaches.
struct PendingMoves {
    static constexpr int kCapacity = 8192;
    static constexpr int kMaxColumns = 64;
    static constexpr std::uint32_t kEnd = 0xffffffffu;

    std::uint32_t row[kCapacity + kMaxColumns] = {};
    std::uint16_t move[kCapacity + kMaxColumns] = {};
    int start[kMaxColumns] = {};
    int columns = 0;   // columns with a start, the last one open
    int count = 0;     // entries used, column ends included
    long long firstX = 0;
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
    int cursor[PendingMoves::kMaxColumns];
    long long lastRow = 0;
    for (int i = 0; i < columns; ++i) {
        cursor[i] = pending.start[i];
        const int end = i + 1 < columns ? pending.start[i + 1] - 1 : pending.count - 1;
        if (end > cursor[i]) lastRow = std::max(lastRow, static_cast<long long>(pending.row[end - 1]) + 3 * i);
    }
    unsigned char* column0 = data + static_cast<std::size_t>(pending.firstX) * ch;
    // The bytes of a row that the group reads or writes: two pixels either side of its columns.
    const std::ptrdiff_t spanBegin = -2 * static_cast<std::ptrdiff_t>(ch);
    const std::ptrdiff_t spanEnd = static_cast<std::ptrdiff_t>((columns + 2) * ch);
    // Rows come into play in order, so the next band's lines can be asked for while this band
    // works: the moves are too sparse for the hardware to see the pattern. (Written out here: a
    // helper doing nothing but prefetches counts as free of effects, and its calls get dropped.)
    long long fetched = 0;
    for (long long limit = kBand; limit <= lastRow + kBand; limit += kBand) {
        for (const long long to = std::min(limit + kBand + 2, rows); fetched < to; ++fetched) {
            const unsigned char* row = column0 + fetched * stride;
            for (std::ptrdiff_t b = spanBegin; b < spanEnd + 63; b += 64) Prefetch(row + std::min(b, spanEnd - 1));
        }
        unsigned char* column = column0;
        for (int i = 0; i < columns; ++i, column += ch) {
            const long long below = limit - 3 * i;
            const std::uint32_t* row = pending.row + cursor[i];
            const std::uint16_t* move = pending.move + cursor[i];
            for (; *row < below; ++row, ++move) {
                unsigned char* dst = column + static_cast<std::ptrdiff_t>(*row) * stride;
                CopyPixel<CH>(dst, dst + offsets[*move], ch);
            }
            cursor[i] = static_cast<int>(row - pending.row);
        }
    }
    pending.columns = 0;
    pending.count = 0;
}

// Closes the open column at `end` (one past its last move) and opens column x, or, when the
// picture is done, makes every noted move. The moves noted so far may be made at any time: every
// later one comes after all of them in visiting order. Returns where the next move goes.
template <int CH>
[[gnu::noinline]] std::ptrdiff_t CloseColumn(PendingMoves& pending, std::ptrdiff_t end, long long x, bool done,
                                             unsigned char* data, long long rows, std::size_t ch,
                                             std::ptrdiff_t stride, const SourceOffsets& offsets) {
    pending.row[end++] = PendingMoves::kEnd;
    pending.count = static_cast<int>(end);
    const bool adjacent = x == pending.firstX + pending.columns;
    if (done || !adjacent || pending.columns == PendingMoves::kMaxColumns || end >= PendingMoves::kCapacity) {
        Replay<CH>(pending, data, rows, ch, stride, offsets);
        pending.firstX = x;
    }
    if (!done) pending.start[pending.columns++] = pending.count;
    return pending.count;
}

// A pixel given by its column and a row that may run past the column's end, placed again by its
// index in visiting order. Kept out of line: the walk's loop needs its registers for the hits.
struct Place {
    long long x = 0;
    long long y = 0;
    long long index = 0;
};
[[gnu::noinline]] Place Locate(long long x, long long y, long long colLen) {
    const long long index = (x - 2) * colLen + (y - 2);
    return {2 + index / colLen, 2 + index % colLen, index};
}

// Runs the shake and returns how many draws it made.
template <int CH, int SHAKE>
std::uint64_t ShakeWalk(unsigned char* data, int rows, int cols, std::size_t runtimeCh, std::uint32_t state) {
    const std::size_t ch = CH != 0 ? static_cast<std::size_t>(CH) : runtimeCh;
    const auto stride = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(cols) * ch);
    const long long colLen = rows - 4;
    const long long total = static_cast<long long>(cols - 4) * colLen;
    const long long yEnd = rows - 3;
    SourceOffsets offsets;
    MakeSourceOffsets(stride, static_cast<std::ptrdiff_t>(ch), offsets);
    PendingMoves pending;
    pending.firstX = 2;
    pending.columns = 1;

    CDrawWindow window;
    window.Start(state);
    const std::uint16_t* const high = window.High();
    alignas(16) std::uint64_t bits[kWords];
    for (std::size_t w = 0; w < kWords; ++w) bits[w] = MarkHits<SHAKE>(high + 64 * w);

    // Between two hits, the pixel whose first draw is entry q sits in row k + q of column x.
    long long x = 2;
    long long k = 2;
    long long next = 0;      // first entry not yet used
    std::uint64_t base = 0;  // draws before the window
    std::ptrdiff_t out = 0;  // where the next move is noted
    for (;;) {
        for (std::size_t w = 0; w < kWords; ++w) {
            const auto first = static_cast<long long>(64 * w);
            std::uint64_t cur = bits[w];
            // The last hit may have used this word's first draws (never more than three).
            if (next > first) cur &= ~std::uint64_t{0} << (next - first);
            while (cur != 0) {
                const auto t = static_cast<unsigned>(CountTrailingZeros(cur));
                const long long q = first + t;
                long long y = k + q;
                if (__builtin_expect(y > yEnd, 0)) {
                    const Place place = Locate(x, y, colLen);
                    if (place.index >= total) {
                        CloseColumn<CH>(pending, out, x, true, data, rows, ch, stride, offsets);
                        return base + static_cast<std::uint64_t>(q - (place.index - total));
                    }
                    x = place.x;
                    y = place.y;
                    k = y - q;
                    out = CloseColumn<CH>(pending, out, x, false, data, rows, ch, stride, offsets);
                }
                // Entries past the window's end read its moved-on head: the draws that follow.
                const std::uint16_t* d = high + q;
                pending.row[out] = static_cast<std::uint32_t>(y);
                pending.move[out] = static_cast<std::uint16_t>(VerticalIndex<SHAKE>(d[1]) +
                                                               kMod15.value[d[2]] * 15u + kMod15.value[d[3]]);
                if (__builtin_expect(++out == PendingMoves::kCapacity, 0)) {
                    out = CloseColumn<CH>(pending, out, x, false, data, rows, ch, stride, offsets);
                }
                k -= 3;
                next = q + 4;
                cur &= (~std::uint64_t{0} << t) << 4;
            }
            window.Advance64(64 * w);
            bits[w] = MarkHits<SHAKE>(high + 64 * w);
        }
        // The picture may end among the misses after the window's last hit.
        const long long at = std::max(next, static_cast<long long>(kWindow));
        const long long now = (x - 2) * colLen + (k + at - 2);
        if (now >= total) {
            CloseColumn<CH>(pending, out, x, true, data, rows, ch, stride, offsets);
            return base + static_cast<std::uint64_t>(at - (now - total));
        }
        k += static_cast<long long>(kWindow);
        next -= static_cast<long long>(kWindow);
        base += kWindow;
    }
}

template <int CH>
std::uint64_t ShakeFor(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state) {
    switch (shake) {
        case 2: return ShakeWalk<CH, 2>(data, rows, cols, ch, state);
        case 3: return ShakeWalk<CH, 3>(data, rows, cols, ch, state);
        case 4: return ShakeWalk<CH, 4>(data, rows, cols, ch, state);
        case 5: return ShakeWalk<CH, 5>(data, rows, cols, ch, state);
        case 6: return ShakeWalk<CH, 6>(data, rows, cols, ch, state);
        case 7: return ShakeWalk<CH, 7>(data, rows, cols, ch, state);
        case 8: return ShakeWalk<CH, 8>(data, rows, cols, ch, state);
        default: return ShakeWalk<CH, 9>(data, rows, cols, ch, state);
    }
}

}  // namespace

void ShakeStep(cv::Mat& image, int shake, CRandom& rng) {
    // Below 2 the divisors would be 0 or 1; the panel never goes there, so neither do we.
    if (shake >= 10 || shake < 2 || image.data == nullptr) return;
    const int rows = image.rows;
    const int cols = image.cols;
    if (rows < 5 || cols < 5) return;
    const auto ch = static_cast<std::size_t>(image.channels());
    const std::uint32_t start = rng.State();
    std::uint64_t draws = 0;
    switch (ch) {
        case 1: draws = ShakeFor<1>(image.data, rows, cols, ch, shake, start); break;
        case 3: draws = ShakeFor<3>(image.data, rows, cols, ch, shake, start); break;
        case 4: draws = ShakeFor<4>(image.data, rows, cols, ch, shake, start); break;
        default: draws = ShakeFor<0>(image.data, rows, cols, ch, shake, start); break;
    }
    rng.Skip(draws);
}

}  // namespace fantaro
