#pragma once
// The shake's walk a word of 64 draws at a time, for paths that can compute the moves of a
// whole word in vector registers and pick out the hits (Isa::NoteWord). Same draws, same moves,
// same order as ShakeWalk in ShakeWalk.h, without a branch per hit. Internal to src/canvas.
#include "canvas/ShakeWalk.h"

namespace fantaro::pass {
namespace {

// Which marked draws start a pixel. A hit takes the three draws after it, so a marked draw
// among them is not a pixel's first draw: scanning up, take a mark, skip three, and so on.
// Done a byte at a time from tables, with `skip` (0..3) the draws still to pass over; the
// chain from byte to byte is one shift and one mask, the byte's taken marks a look-up off it.
struct SettleTables {
    // Nibble s of carry[b]: 4 * the skip left after byte b when s draws were to be skipped first.
    std::uint16_t carry[256] = {};
    // taken[64 * 4 * s + b]: the marks of byte b taken when s draws were to be skipped first.
    std::uint8_t taken[4 * 256] = {};
    constexpr SettleTables() {
        for (unsigned skipIn = 0; skipIn < 4; ++skipIn) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                unsigned skip = skipIn;
                unsigned marks = 0;
                for (unsigned bit = 0; bit < 8; ++bit) {
                    if (skip > 0) {
                        --skip;
                    } else if (byte >> bit & 1u) {
                        marks |= 1u << bit;
                        skip = 3;
                    }
                }
                carry[byte] = static_cast<std::uint16_t>(carry[byte] | (4 * skip) << (4 * skipIn));
                taken[256 * skipIn + byte] = static_cast<std::uint8_t>(marks);
            }
        }
    }
};
constexpr SettleTables kSettle{};

// The marks of `hits` that start a pixel; skip4 is 4 * the draws to skip, in and out.
inline std::uint64_t Settle(std::uint64_t hits, unsigned& skip4) {
    std::uint64_t taken = 0;
    unsigned skip = skip4;
    for (unsigned shift = 0; shift < 64; shift += 8) {
        const auto byte = static_cast<unsigned>(hits >> shift) & 0xffu;
        taken |= static_cast<std::uint64_t>(kSettle.taken[64 * skip + byte]) << shift;
        skip = (kSettle.carry[byte] >> skip) & 0xfu;
    }
    skip4 = skip;
    return taken;
}

// Runs the shake and returns how many draws it made.
//
// Invariants, at the start of each word (wordStart = 64 w):
// - the window holds draws as in ShakeWalk; hitWords[w] marks the draws of word w;
// - skip4 / 4 of the word's first draws belong to the last hit before it;
// - the pixel whose first draw is entry e of this word sits in row rowOrigin + e of `column` as
//   long as no hit comes between; the j-th pixel that moves in the word (from 0) therefore sits
//   in row rowOrigin + e_j - 3 j, and these rows rise with j.
template <class Isa, int CH, int SHAKE>
std::uint64_t ShakeWordWalk(unsigned char* data, int rows, int cols, std::size_t runtimeCh, std::uint32_t state) {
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
    unsigned skip4 = 0;
    std::uint64_t drawsBefore = 0;  // draws before the window's entry 0
    std::ptrdiff_t noted = 0;       // where the next move is noted
    for (;;) {
        for (std::size_t w = 0; w < kWords; ++w) {
            const auto wordStart = static_cast<long long>(64 * w);
            std::uint64_t taken = Settle(hitWords[w], skip4);
            if (taken != 0) {
                const int count = __builtin_popcountll(taken);
                const long long lastEntry = wordStart + 63 - __builtin_clzll(taken);
                // The rows rise, so the last one tells whether the word stays in the column; the
                // vector stores may write up to 16 entries past the last move (the store's slack).
                if (rowOrigin + lastEntry - 3 * (count - 1) <= pic.lastRow && noted + 64 <= MoveStore::kCapacity) {
                    Isa::template NoteWord<SHAKE>(high + wordStart, taken,
                                                  static_cast<std::uint32_t>(rowOrigin + wordStart),
                                                  pending.row + noted, pending.move + noted);
                    noted += count;
                    rowOrigin -= 3 * count;
                    taken = 0;
                }
            }
            // The word that crosses into the next column, or fills the store: one hit at a time.
            while (taken != 0) {
                const long long entry = wordStart + __builtin_ctzll(taken);
                taken &= taken - 1;
                long long row = rowOrigin + entry;
                if (FANTARO_UNLIKELY(row > pic.lastRow)) {
                    const Place place = Locate(column, row, pic.columnLength);
                    if (place.index >= pic.interior) {
                        CloseColumn<CH>(pending, noted, column, true, data, rows, ch, pic.stride, offsets);
                        // As in ShakeWalk: one draw per pixel back to the pixel one past the last.
                        return drawsBefore + static_cast<std::uint64_t>(entry - (place.index - pic.interior));
                    }
                    column = place.column;
                    row = place.row;
                    rowOrigin = row - entry;
                    noted = CloseColumn<CH>(pending, noted, column, false, data, rows, ch, pic.stride, offsets);
                }
                pending.row[noted] = static_cast<std::uint32_t>(row);
                pending.move[noted] = MoveIndex<SHAKE>(high + entry);
                if (FANTARO_UNLIKELY(++noted == MoveStore::kCapacity)) {
                    noted = CloseColumn<CH>(pending, noted, column, false, data, rows, ch, pic.stride, offsets);
                }
                rowOrigin -= 3;
            }
            window.template Advance64<Isa>(64 * w);
            hitWords[w] = Isa::template MarkHits<SHAKE>(high + 64 * w);
        }
        // As in ShakeWalk: `at`, the first entry past the window not yet used, and the pixel it
        // would start; the last hit used skip4 / 4 of the next window's draws.
        const long long at = static_cast<long long>(kWindow + skip4 / 4);
        const long long index = (column - 2) * pic.columnLength + (rowOrigin + at - 2);
        if (index >= pic.interior) {
            CloseColumn<CH>(pending, noted, column, true, data, rows, ch, pic.stride, offsets);
            return drawsBefore + static_cast<std::uint64_t>(at - (index - pic.interior));
        }
        rowOrigin += static_cast<long long>(kWindow);
        drawsBefore += kWindow;
    }
}

}  // namespace
}  // namespace fantaro::pass
