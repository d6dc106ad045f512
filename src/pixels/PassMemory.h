// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory the shake keeps between passes. Internal to src/pixels.
#include <cstddef>
#include <cstdint>

namespace fantaro::pass {

// The moves the walk notes before they are made, for one thread, allocated at its first pass
// and kept: a row and a source-offset index per move.
struct MoveStore {
    static constexpr std::ptrdiff_t kCapacity = std::ptrdiff_t{1} << 18;
    // Room past kCapacity for column ends and for vector stores that run past the last move.
    static constexpr std::ptrdiff_t kSlack = 256;
    std::uint32_t* row = nullptr;
    std::uint16_t* move = nullptr;
};
[[nodiscard]] MoveStore& ThreadMoveStore();

// Asks the system to back [p, p + bytes) with huge pages where it can (fewer TLB misses when a
// walk over columns touches a page per row); a hint only, ignored where unsupported.
void AdviseHugePages(void* p, std::size_t bytes);
// The same, and where the system can, moves the range's pages that are in use into huge pages
// at once (a copy of the range: call it once per buffer, not per pass).
void GatherIntoHugePages(void* p, std::size_t bytes);

}  // namespace fantaro::pass
