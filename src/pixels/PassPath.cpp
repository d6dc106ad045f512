// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/PassPath.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/Simd.h"

namespace fantaro {

namespace {

// Indexed by the enum's value, so the order must follow PassPath: Plain, Sse2, Avx2, Avx512;
// PassPathNamed matches names against these same strings.
constexpr const char* kNames[] = {"plain", "sse2", "avx2", "avx512"};

// The wide paths live in their own files, built with their instruction sets where the compiler
// is asked for x86-64 (see CMakeLists.txt); FANTARO_PASS_WIDE says they were.
#if FANTARO_SSE2 && defined(FANTARO_PASS_WIDE)
constexpr bool kBuiltWide = true;
#else
constexpr bool kBuiltWide = false;
#endif

// Tries the widest first and returns the first one the processor can run; Plain can always run, so
// it is the fallback.
PassPath Widest() {
    for (PassPath path : {PassPath::Avx512, PassPath::Avx2, PassPath::Sse2}) {
        if (CanRunPassPath(path)) return path;
    }
    return PassPath::Plain;
}

PassPath Initial() {
    const PassPath widest = Widest();
    // A named path that cannot run here, or a name that matches none, is reported on standard
    // error, and the widest path is used instead.
    if (const char* forced = std::getenv("FANTARO_PASS_PATH")) {
        const auto path = PassPathNamed(forced);
        if (path && CanRunPassPath(*path)) return *path;
        std::fprintf(stderr, "FANTARO_PASS_PATH=%s: %s; the pass runs on %s\n", forced,
                     path ? "this processor cannot run it" : "not plain, sse2, avx2 or avx512",
                     PassPathName(widest));
    }
    return widest;
}

std::atomic<PassPath>& Active() {
    // A function-local static, so Initial, and with it the reading of the variable, runs once, on
    // the first call from any thread.
    static std::atomic<PassPath> active{Initial()};
    return active;
}

}  // namespace

const char* PassPathName(PassPath path) { return kNames[static_cast<int>(path)]; }

std::optional<PassPath> PassPathNamed(std::string_view name) {
    for (PassPath path : kPassPaths) {
        if (name == PassPathName(path)) return path;
    }
    return std::nullopt;
}

bool CanRunPassPath(PassPath path) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();  // callers may run before the run-time library's own start-up has
#endif
    switch (path) {
        case PassPath::Plain: return true;
        case PassPath::Sse2: return FANTARO_SSE2 != 0;
        case PassPath::Avx2:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            // The wide paths also need BMI and BMI2, and they only count when the wide files were
            // built.
            return kBuiltWide && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2");
#else
            return false;
#endif
        case PassPath::Avx512:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            return kBuiltWide && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
                   __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
            return false;
#endif
    }
    // Reached only for a value outside the enum.
    return false;
}

// Relaxed ordering: only the choice itself is read, and nothing else is published alongside it.
PassPath ActivePassPath() { return Active().load(std::memory_order_relaxed); }

bool SetPassPath(PassPath path) {
    if (!CanRunPassPath(path)) return false;
    // Stored only after the check, so the active path is always one that can run here.
    Active().store(path, std::memory_order_relaxed);
    return true;
}

}  // namespace fantaro
