// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fantaro {

class History;

// The history file (docs/history-format.md): a header, then self-delimiting records, each with
// its CRC-32, so that a reader stops cleanly at the first torn or damaged one.
inline constexpr const char* kHistoryExtension = ".fnth";
inline constexpr const char* kHistoryMimeType = "application/x-fantaro-history";
inline constexpr std::uint32_t kHistoryVersion = 1;
inline constexpr std::size_t kHistoryHeaderSize = 16;

// Whether these first bytes of a file (at least the header's) are a history file's.
[[nodiscard]] bool IsHistoryFile(const unsigned char* head, std::size_t size);
// Same, for a file by path (false when it cannot be read).
[[nodiscard]] bool IsHistoryFile(const std::string& path);

// Writes the header, then records, through a sink that appends bytes (a ReplaceFile, a journal's
// file) and answers empty or the reason it could not.
class HistoryWriter {
public:
    using Sink = std::function<std::string(const void* data, std::size_t size)>;
    explicit HistoryWriter(Sink sink) : m_sink(std::move(sink)) {}
    [[nodiscard]] std::string Header();
    [[nodiscard]] std::string Append(std::uint8_t type, const std::vector<unsigned char>& payload);

private:
    Sink m_sink;
};

// Where a reader takes bytes from, knowing how many are left, so that no size is believed
// before it is checked against them.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::size_t Remaining() const = 0;
    [[nodiscard]] virtual bool Read(void* out, std::size_t size) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    [[nodiscard]] std::size_t Remaining() const override { return m_size - m_at; }
    [[nodiscard]] bool Read(void* out, std::size_t size) override;

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Reads a whole history from the source into history (replacing it). Empty on success, else a
// one-line reason. With tornTailOk (a journal) the first bad record ends the reading cleanly.
[[nodiscard]] std::string ReadHistory(ByteSource& source, History& history, bool tornTailOk = false);

}  // namespace fantaro
