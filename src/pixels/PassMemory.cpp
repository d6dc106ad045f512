// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/PassMemory.h"

#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fantaro::pass {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

void AdviseHugePages(void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the range: advice never reaches memory that is not ours.
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void GatherIntoHugePages(void* p, std::size_t bytes) {
    AdviseHugePages(p, bytes);
#if defined(__linux__)
    // Pages already in use stay small until the system's background scan gets to them (a
    // 16 MB picture every ten seconds or so); Linux 6.1 and later can gather them now.
    constexpr int kCollapse = 25;  // MADV_COLLAPSE; older kernels refuse it, which is harmless
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, kCollapse);
#endif
#else
    (void)p;
    (void)bytes;
#endif
}

MoveStore& ThreadMoveStore() {
    constexpr std::size_t kEntries = static_cast<std::size_t>(MoveStore::kCapacity + MoveStore::kSlack);
    constexpr std::size_t kRowBytes = kEntries * sizeof(std::uint32_t);
    constexpr std::size_t kBytes = (kRowBytes + kEntries * sizeof(std::uint16_t) + kHugePage - 1) / kHugePage * kHugePage;
    thread_local std::unique_ptr<unsigned char, FreeDeleter> memory;
    thread_local MoveStore store;
    if (!memory) {
        memory.reset(static_cast<unsigned char*>(std::aligned_alloc(kHugePage, kBytes)));
        if (!memory) throw std::bad_alloc();
        AdviseHugePages(memory.get(), kBytes);
        store.row = reinterpret_cast<std::uint32_t*>(memory.get());
        store.move = reinterpret_cast<std::uint16_t*>(memory.get() + kRowBytes);
    }
    return store;
}

}  // namespace fantaro::pass
