// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which instruction set the animation pass runs on. Every path gives the same pixels and draws;
// the choice is made once from the processor's features, and tests and benchmarks may force one.
#include <optional>
#include <string_view>

namespace fantaro {

enum class PassPath { Plain, Sse2, Avx2, Avx512 };

inline constexpr PassPath kPassPaths[] = {PassPath::Plain, PassPath::Sse2, PassPath::Avx2, PassPath::Avx512};

[[nodiscard]] const char* PassPathName(PassPath path);
[[nodiscard]] std::optional<PassPath> PassPathNamed(std::string_view name);

// Whether this build has the path and this processor (and system) can run it.
[[nodiscard]] bool CanRunPassPath(PassPath path);

// The path in use: the widest one that can run, unless FANTARO_PASS_PATH (plain, sse2, avx2,
// avx512; read once, at the first pass) or SetPassPath chose another.
[[nodiscard]] PassPath ActivePassPath();

// Forces a path; refused (false, nothing changed) when it cannot run here.
bool SetPassPath(PassPath path);

}  // namespace fantaro
