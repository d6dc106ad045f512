// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small pieces shared by the steps of the animation pass. Internal to src/pixels. Internal
// linkage too: files built for different instruction sets include this, and must not share
// one another's copies.
#include <cstddef>
#include <cstdint>
#include <cstring>

// A branch the walk almost never takes; a hint only.
#if defined(__GNUC__)
#define FANTARO_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)
#else
#define FANTARO_UNLIKELY(condition) (condition)
#endif

namespace fantaro::pass {
namespace {

// Copies one pixel of ch bytes. CH is the channel count when known at compile time, 0 when
// only known at run time. dst may be src itself, so everything is read before it is written.
template <int CH>
inline void CopyPixel(unsigned char* dst, const unsigned char* src, std::size_t ch) {
    if constexpr (CH == 0) {
        std::memmove(dst, src, ch);
    } else if constexpr (CH == 1) {
        *dst = *src;
    } else if constexpr (CH == 3) {
        std::uint16_t head;
        std::memcpy(&head, src, 2);
        const unsigned char tail = src[2];
        std::memcpy(dst, &head, 2);
        dst[2] = tail;
    } else {
        static_assert(CH == 4);
        std::uint32_t pixel;
        std::memcpy(&pixel, src, 4);
        std::memcpy(dst, &pixel, 4);
    }
}

// A hint only: asks for the cache line holding p.
inline void Prefetch(const unsigned char* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

inline int CountTrailingZeros(std::uint64_t v) {
#if defined(__GNUC__)
    return __builtin_ctzll(v);
#else
    int n = 0;
    while ((v & 1u) == 0) {
        v >>= 1;
        ++n;
    }
    return n;
#endif
}

}  // namespace
}  // namespace fantaro::pass
