// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/HistoryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "canvas/History.h"
#include "canvas/HistoryItems.h"
#include "pixels/PixelBudget.h"
#include "platform/FileName.h"
#include "platform/ReplaceFile.h"

namespace fantaro {

namespace {

// The eight bytes every history file starts with. The header then holds two little-endian 32-bit
// words, the format version and a flags word, and the records follow.
constexpr unsigned char kMagic[8] = {'F', 'A', 'N', 'T', 'H', 'I', 'S', 'T'};
// A record of any other type fails the read as damaged. A checkpoint must come first, and a tail
// may appear after any record.
enum RecordType : std::uint8_t { kCheckpoint = 1, kStep = 2, kTail = 3 };
// Type, length; the CRC-32 after the payload covers both and the payload.
constexpr std::size_t kRecordHead = 5;
// The fixed part of a checkpoint payload, as CheckpointPayload writes it: two 8-byte numbers, the
// random state, four parameters, elapsed, three pen bytes, drawing, pinned, rows, cols and
// channels, which comes to 54 bytes. The packed picture follows, so the reader only demands at
// least this many.
constexpr std::size_t kCheckpointFixed = 8 + 8 + 4 + 4 * 4 + 4 + 3 + 1 + 1 + 4 + 4 + 1;
// Exactly what StepPayload writes, 1 + 12 + 16 + 1 + 4 + 16 + 4 = 54 bytes. The reader refuses any
// other length, so both must change together.
constexpr std::size_t kStepSize = 1 + 3 * 4 + 4 * 4 + 1 + 4 + 4 * 4 + 4;
// The four tail parameters plus the elapsed count: 20 bytes.
constexpr std::size_t kTailSize = 4 * 4 + 4;
// No point on any canvas lies further out; a line there would only cost time.
constexpr int kMaxCoordinate = 1 << 20;

// Builds a payload in little-endian order whatever the host's byte order is. Get reads the fields
// back in the same order.
class Put {
public:
    std::vector<unsigned char> bytes;
    void U8(unsigned v) { bytes.push_back(static_cast<unsigned char>(v)); }
    void U32(std::uint32_t v) {
        // The low byte goes first, so 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xffu);
    }
    // A negative value is stored as its two's complement bits, so -1 becomes ff ff ff ff. Get::I32
    // turns those bits back into -1.
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    // The low 32 bits go first, then the high 32 bits.
    void I64(long long v) {
        const auto u = static_cast<std::uint64_t>(v);
        U32(static_cast<std::uint32_t>(u & 0xffffffffu));
        U32(static_cast<std::uint32_t>(u >> 32));
    }
    // The order interval, shake, swirl, noise must match Get::Params.
    void Params(const CanvasParams& p) {
        I32(p.interval);
        I32(p.shake);
        I32(p.swirl);
        I32(p.noise);
    }
};

// Reads a payload whose size was checked first, so none of these can run past it.
class Get {
public:
    // Keeps only a reference, so the vector must outlive the reader. U8 does no bounds check of
    // its own.
    explicit Get(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {}
    unsigned U8() { return m_bytes[m_at++]; }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(U8()) << (8 * i);
        return v;
    }
    // Reverses Put::I32, so 0xffffffff reads back as -1.
    int I32() { return static_cast<int>(U32()); }
    long long I64() {
        const std::uint64_t lo = U32();
        const std::uint64_t hi = U32();
        return static_cast<long long>(lo | (hi << 32));
    }
    CanvasParams Params() {
        CanvasParams p;
        p.interval = I32();
        p.shake = I32();
        p.swirl = I32();
        p.noise = I32();
        return p;
    }
    // The bytes consumed so far. For a checkpoint, this is where the packed picture begins once
    // the fixed fields are read.
    [[nodiscard]] std::size_t At() const { return m_at; }

private:
    const std::vector<unsigned char>& m_bytes;
    std::size_t m_at = 0;
};

// Wide enough for every value the panel and the renderer set, narrow enough that no pass from
// a file can divide by zero or run for hours.
bool ParamsUsable(const CanvasParams& p) {
    // For example, an interval of 0 or a shake of 0 is refused, and so is a swirl of 361.
    return p.interval >= 1 && p.interval <= 60'000 && p.shake >= 1 && p.shake <= 1000 && p.swirl >= -360 &&
           p.swirl <= 360 && p.noise >= 0 && p.noise <= 1'000'000;
}
// Copies a pass's parameters into the PassParams part of a default CanvasParams and checks that
// through ParamsUsable. Fields outside PassParams keep their default values for the check.
bool PassUsable(const PassParams& p) {
    CanvasParams c;
    static_cast<PassParams&>(c) = p;
    return ParamsUsable(c);
}
// Both coordinates must lie within ±2^20, that is ±1,048,576.
bool PointUsable(cv::Point p) { return std::abs(p.x) <= kMaxCoordinate && std::abs(p.y) <= kMaxCoordinate; }

// Writes the fixed fields in the order ReadHistory's checkpoint case reads them, then appends the
// packed picture bytes unchanged.
std::vector<unsigned char> CheckpointPayload(const History::Checkpoint& k, const std::vector<unsigned char>& packed) {
    Put put;
    put.I64(k.change);
    put.I64(k.driftMs);
    put.U32(k.random);
    put.Params(k.params);
    put.I32(k.elapsed);
    // Only the first three channels of the pen colour are kept, each masked to one byte. The
    // reader sets the fourth channel to 0.
    for (int c = 0; c < 3; ++c) put.U8(static_cast<unsigned>(k.penColor[c]) & 0xffu);
    put.U8(k.drawing ? 1 : 0);
    put.U8(k.pinned ? 1 : 0);
    put.I32(k.rows);
    put.I32(k.cols);
    put.U8(static_cast<unsigned>(k.channels));
    put.bytes.insert(put.bytes.end(), packed.begin(), packed.end());
    return put.bytes;
}

// A step's driftMs and drawing are not written. ReadHistory recomputes them from the Pass,
// StrokePress and StrokeRelease steps it reads.
std::vector<unsigned char> StepPayload(const History::Step& s) {
    Put put;
    put.U8(static_cast<unsigned>(s.kind));
    put.I32(s.pass.shake);
    put.I32(s.pass.swirl);
    put.I32(s.pass.noise);
    put.I32(s.from.x);
    put.I32(s.from.y);
    put.I32(s.to.x);
    put.I32(s.to.y);
    put.U8(static_cast<unsigned>(s.filter));
    // The float's bits go into an integer through memcpy, so the gamma reads back bit-exactly; the
    // reader does the reverse memcpy.
    std::uint32_t gamma = 0;
    std::memcpy(&gamma, &s.gamma, sizeof gamma);
    put.U32(gamma);
    put.Params(s.params);
    put.I32(s.elapsed);
    return put.bytes;
}

// Chains crc32_z over the five-byte head and then the payload, so a damaged type or length byte
// also fails the check.
std::uint32_t Crc(const unsigned char* head, const std::vector<unsigned char>& payload) {
    uLong crc = crc32_z(0L, head, kRecordHead);
    return static_cast<std::uint32_t>(crc32_z(crc, payload.data(), payload.size()));
}

// Counts down from the size fstat gave at open. Remaining therefore needs no file call, and no
// read goes past that size even if the file grows.
class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* file, std::size_t size) : m_file(file), m_left(size) {}
    [[nodiscard]] std::size_t Remaining() const override { return m_left; }
    [[nodiscard]] bool Read(void* out, std::size_t size) override {
        // m_left drops only after a complete read, so a short fread leaves the count as it was.
        if (size > m_left || std::fread(out, 1, size, m_file) != size) return false;
        m_left -= size;
        return true;
    }

private:
    std::FILE* m_file;
    std::size_t m_left;
};

}  // namespace

// All or nothing: a read larger than what is left copies nothing. A zero-size read succeeds
// without calling memcpy.
bool MemorySource::Read(void* out, std::size_t size) {
    if (size > Remaining()) return false;
    if (size > 0) std::memcpy(out, m_data + m_at, size);
    m_at += size;
    return true;
}

// Checks only the magic. ReadHistory checks the version.
bool IsHistoryFile(const unsigned char* head, std::size_t size) {
    return size >= sizeof kMagic && std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

bool IsHistoryFile(const std::string& path) {
    // Non-blocking and regular files only: a FIFO is no history, and must not be waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    unsigned char head[sizeof kMagic] = {};
    ssize_t got = -1;
    // got stays -1 unless the path is a regular file. A file shorter than the magic then fails the
    // size check in the overload above.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got > 0 && IsHistoryFile(head, static_cast<std::size_t>(got));
}

// Sixteen bytes: the magic, kHistoryVersion and a zero flags word. Any sink failure is returned as
// its reason.
std::string HistoryWriter::Header() {
    Put put;
    put.bytes.assign(kMagic, kMagic + sizeof kMagic);
    put.U32(kHistoryVersion);
    put.U32(0);  // flags, none yet
    return m_sink(put.bytes.data(), put.bytes.size());
}

// A record is a type byte, a little-endian 32-bit length, the payload and a little-endian CRC-32.
// The first sink failure stops the writing and becomes the result. An empty payload writes only
// the head and the CRC.
std::string HistoryWriter::Append(std::uint8_t type, const std::vector<unsigned char>& payload) {
    // The length field has 32 bits, so a larger payload cannot be described.
    if (payload.size() > 0xffffffffu) return "a checkpoint too large for the history file";
    // The type fills the first byte; the length bytes start at zero and are filled next.
    unsigned char head[kRecordHead] = {type};
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<unsigned char>((length >> (8 * i)) & 0xffu);
    const std::uint32_t crc = Crc(head, payload);
    unsigned char tail[4];
    for (int i = 0; i < 4; ++i) tail[i] = static_cast<unsigned char>((crc >> (8 * i)) & 0xffu);
    std::string problem = m_sink(head, sizeof head);
    if (problem.empty() && !payload.empty()) problem = m_sink(payload.data(), payload.size());
    if (problem.empty()) problem = m_sink(tail, sizeof tail);
    return problem;
}

std::string History::AppendTo(HistoryWriter& writer, Cursor& cursor) const {
    // Deferred picture copies must exist before checkpoints are compressed and packed here.
    CompleteCopies();
    // Steps are counted since the load, so that dropping the oldest moves no cursor.
    const std::size_t from = cursor.steps > m_stepBase ? cursor.steps - m_stepBase : 0;
    std::size_t next = 0;  // the next checkpoint
    // s runs to m_steps.size() inclusive, so a checkpoint taken after the last step is still
    // written. A checkpoint whose step is s goes before step s.
    for (std::size_t s = from; s <= m_steps.size(); ++s) {
        for (; next < m_checkpoints.size() && m_checkpoints[next]->step <= s; ++next) {
            const auto& k = m_checkpoints[next];
            // Checkpoints behind s are passed over, as is any checkpoint whose change number the
            // cursor has already written, so appending twice never repeats one.
            if (k->step < s || k->change <= cursor.checkpointChange) continue;
            Compress(k);
            std::vector<unsigned char> packed;
            {
                // The worker may be writing packed, so it is copied under the checkpoint's own
                // mutex.
                std::lock_guard<std::mutex> lock(k->mutex);
                packed = k->packed;
            }
            if (const std::string problem = writer.Append(kCheckpoint, CheckpointPayload(*k, packed)); !problem.empty()) {
                return problem;
            }
            // The cursor advances only after each record is written. After a failure it still
            // points just past the last record written.
            cursor.checkpointChange = k->change;
        }
        if (s == m_steps.size()) break;
        if (const std::string problem = writer.Append(kStep, StepPayload(m_steps[s])); !problem.empty()) return problem;
        // Stored as a count since the load, matching the subtraction above.
        cursor.steps = m_stepBase + s + 1;
    }
    // Each append ends with the current tail. The reader keeps the last tail it meets.
    Put tail;
    tail.Params(m_tailParams);
    tail.I32(m_tailElapsed);
    return writer.Append(kTail, tail.bytes);
}

// Walks the same interleaving as AppendTo but packs nothing. Steps are copied and checkpoints
// shared, and checkpointAt records, for each checkpoint, how many gathered steps come before it.
std::shared_ptr<const History::Gathered> History::Gather(Cursor& cursor) const {
    auto gathered = std::make_shared<Gathered>();
    const std::size_t from = cursor.steps > m_stepBase ? cursor.steps - m_stepBase : 0;
    std::size_t next = 0;
    for (std::size_t s = from; s <= m_steps.size(); ++s) {
        for (; next < m_checkpoints.size() && m_checkpoints[next]->step <= s; ++next) {
            const auto& k = m_checkpoints[next];
            if (k->step < s || k->change <= cursor.checkpointChange) continue;
            {
                std::lock_guard<std::mutex> lock(k->mutex);
                // An unpacked checkpoint pushes s past the end, which ends both loops. The cursor
                // stays before that checkpoint, so the next Gather starts with it.
                if (k->packed.empty()) s = m_steps.size() + 1;  // the rest waits for the next time
            }
            // The outer loop then stops on the next test.
            if (s > m_steps.size()) break;
            gathered->checkpoints.push_back(k);
            gathered->checkpointAt.push_back(gathered->steps.size());
            cursor.checkpointChange = k->change;
        }
        // This uses >= rather than == because s may have been pushed past the end above.
        if (s >= m_steps.size()) break;
        gathered->steps.push_back(m_steps[s]);
        cursor.steps = m_stepBase + s + 1;
    }
    // A tail belongs after a checkpoint: none while the first one waits to be packed.
    if (cursor.checkpointChange < 0) return gathered;
    // The tail is taken only once some checkpoint has been written, in this call or an earlier
    // one.
    Put tail;
    tail.Params(m_tailParams);
    tail.I32(m_tailElapsed);
    gathered->tail = std::move(tail.bytes);
    return gathered;
}

// Writes the checkpoints before the step index checkpointAt gives them, then the steps, then the
// tail. It touches no History state, only the shared checkpoints under their mutexes, so any
// thread may call it.
std::string History::WriteGathered(const Gathered& gathered, HistoryWriter& writer) {
    std::size_t next = 0;
    for (std::size_t s = 0; s <= gathered.steps.size(); ++s) {
        for (; next < gathered.checkpoints.size() && gathered.checkpointAt[next] == s; ++next) {
            const Checkpoint& k = *gathered.checkpoints[next];
            std::vector<unsigned char> packed;
            {
                std::lock_guard<std::mutex> lock(k.mutex);
                packed = k.packed;
            }
            if (std::string problem = writer.Append(kCheckpoint, CheckpointPayload(k, packed)); !problem.empty()) {
                return problem;
            }
        }
        if (s == gathered.steps.size()) break;
        if (std::string problem = writer.Append(kStep, StepPayload(gathered.steps[s])); !problem.empty()) return problem;
    }
    // An empty tail means Gather took none. A gathered tail is always 20 bytes.
    return gathered.tail.empty() ? std::string() : writer.Append(kTail, gathered.tail);
}

// Writes the whole history from a fresh cursor: the header, every record and one tail.
std::string History::Save(const std::string& path) const {
    if (Empty()) return "there is no history to write";
    CompleteCopies();
    // This waits for the worker first, so AppendTo's Compress calls meet checkpoints already
    // packed.
    Flush();  // rather than pack again what the worker is packing
    ReplaceFile file(path, "history");
    bool noUnnamed = false;
    // Tries an unnamed file first. A named one is tried only when that neither opened nor gave a
    // reason.
    std::string problem = file.OpenUnnamed(noUnnamed);
    if (!file.IsOpen() && problem.empty()) problem = file.OpenNamed();
    if (!problem.empty()) return problem;
    HistoryWriter writer([&file](const void* data, std::size_t size) { return file.Write(data, size); });
    Cursor cursor;
    problem = writer.Header();
    if (problem.empty()) problem = AppendTo(writer, cursor);
    if (problem.empty()) problem = file.Commit();
    // On any failure the file is discarded rather than committed.
    if (!problem.empty()) file.Discard();
    return problem;
}

std::string History::Load(const std::string& path, bool tornTailOk) {
    // Non-blocking, so that a FIFO is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    struct stat st {};
    // FIFOs, directories and devices are all refused here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Quoted(path) + " is not a regular file";
    }
    // fdopen takes over the descriptor, and fclose closes it. When fdopen fails, the descriptor is
    // still open and is closed by hand.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    }
    // The size comes from fstat, so reading stops at that size.
    FileSource source(file.get(), static_cast<std::size_t>(st.st_size));
    return ReadHistory(source, *this, tornTailOk);
}

// Clears the history, checks the header, then takes records one by one straight into the history
// until the source runs out. In strict mode, any failure clears the history again and returns the
// reason. With tornTailOk, everything before the first bad record is kept.
std::string ReadHistory(ByteSource& source, History& h, bool tornTailOk) {
    using Kind = CanvasEvent::Kind;
    h.Clear();
    unsigned char header[kHistoryHeaderSize] = {};
    // A short source reads only what is left. The rest of the zeroed buffer then fails the magic
    // check.
    if (!source.Read(header, std::min(source.Remaining(), sizeof header)) ||
        !IsHistoryFile(header, sizeof header)) {
        return "not a Fantaro history file";
    }
    // The bytes after the magic. Only the version is checked; the flags word is ignored.
    const std::vector<unsigned char> headBytes(header + sizeof kMagic, header + sizeof header);
    Get head(headBytes);
    const std::uint32_t version = head.U32();
    if (version > kHistoryVersion) {
        return "written by a newer Fantaro (history format " + std::to_string(version) + ", this one reads " +
               std::to_string(kHistoryVersion) + ")";
    }
    // Versions 1 through kHistoryVersion are read.
    if (version == 0) return "not a Fantaro history file (format 0)";

    // A Revert step must be followed by a checkpoint holding the picture it returns to. Only that
    // checkpoint may differ in size from the one before it.
    bool pendingRevert = false;
    std::vector<unsigned char> payload;
    std::string problem;
    const auto fail = [&](const std::string& why) {
        problem = why;
        return false;
    };
    // One record: read, checked and taken, or false with the problem set and nothing changed.
    const auto readRecord = [&]() -> bool {
        unsigned char rh[kRecordHead];
        if (!source.Read(rh, sizeof rh)) return fail("truncated: a record's head is cut off");
        const std::uint32_t length = static_cast<std::uint32_t>(rh[1]) | static_cast<std::uint32_t>(rh[2]) << 8 |
                                     static_cast<std::uint32_t>(rh[3]) << 16 | static_cast<std::uint32_t>(rh[4]) << 24;
        // The length is checked against what is left before payload is resized, so a bogus length
        // cannot allocate beyond the file. It must also leave 4 bytes for the CRC: with 100 bytes
        // left, a length of 97 fails.
        if (length > source.Remaining() || source.Remaining() - length < 4) {
            return fail("truncated: a record is longer than what is left of the file");
        }
        payload.resize(length);
        unsigned char crcBytes[4];
        if (!source.Read(payload.data(), length) || !source.Read(crcBytes, 4)) return fail("truncated");
        const std::uint32_t crc = static_cast<std::uint32_t>(crcBytes[0]) | static_cast<std::uint32_t>(crcBytes[1]) << 8 |
                                  static_cast<std::uint32_t>(crcBytes[2]) << 16 |
                                  static_cast<std::uint32_t>(crcBytes[3]) << 24;
        if (crc != Crc(rh, payload)) return fail("damaged: a record's checksum does not match");
        Get get(payload);
        switch (rh[0]) {
            case kCheckpoint: {
                // Only a lower bound is checked, because the packed picture makes up the rest of
                // the payload.
                if (length < kCheckpointFixed) return fail("damaged: a checkpoint record is too short");
                auto k = std::make_shared<History::Checkpoint>();
                k->change = get.I64();
                k->driftMs = get.I64();
                k->random = get.U32();
                k->params = get.Params();
                k->elapsed = get.I32();
                const unsigned p0 = get.U8();
                const unsigned p1 = get.U8();
                const unsigned p2 = get.U8();
                k->penColor = cv::Scalar(p0, p1, p2, 0);
                const unsigned drawing = get.U8();
                const unsigned pinned = get.U8();
                k->drawing = drawing != 0;
                k->pinned = pinned != 0;
                k->rows = get.I32();
                k->cols = get.I32();
                k->channels = static_cast<int>(get.U8());
                // The drawing and pinned bytes must be exactly 0 or 1.
                if (drawing > 1 || pinned > 1 || !ParamsUsable(k->params) || k->elapsed < 0 ||
                    k->elapsed > 60'000 || k->driftMs < 0) {
                    return fail("damaged: a checkpoint holds impossible values");
                }
                if (k->rows <= 0 || k->cols <= 0 || (k->channels != 1 && k->channels != 3 && k->channels != 4)) {
                    return fail("damaged: a checkpoint's picture has an impossible size");
                }
                // The product is taken in long long, so 65536 by 65536 cannot overflow int.
                const long long pixels = static_cast<long long>(k->rows) * k->cols;
                if (pixels > PixelBudget()) {
                    return fail("a checkpoint's picture of " + std::to_string(k->cols) + "x" +
                                std::to_string(k->rows) + " pixels is over the pixel budget of " +
                                std::to_string(PixelBudget()));
                }
                // The first checkpoint only needs a non-negative change. A later one must follow a
                // picture-changing step, carry LastChange without repeating the previous
                // checkpoint's change, and agree with the running drift and drawing state.
                if (h.Empty()) {
                    if (k->change < 0) return fail("damaged: a negative change number");
                } else if (h.m_steps.empty() || !EventOf(h.m_steps.back()).ChangesPicture()) {
                    return fail("damaged: a checkpoint between a change's events");
                } else if (k->change != h.LastChange() || h.m_checkpoints.back()->change == k->change ||
                           k->driftMs != h.m_driftMs || k->drawing != h.m_drawing) {
                    return fail("damaged: a checkpoint out of place");
                } else if (!pendingRevert && (k->rows != h.m_checkpoints.back()->rows ||
                                              k->cols != h.m_checkpoints.back()->cols ||
                                              k->channels != h.m_checkpoints.back()->channels)) {
                    return fail("damaged: a checkpoint of another size");
                }
                cv::Mat picture;
                // Unpacking proves the bytes are sound. Only the packed bytes and a preview are
                // kept.
                if (!UnpackPicture(payload.data() + get.At(), payload.size() - get.At(), k->rows, k->cols,
                                   k->channels, picture)) {
                    return fail("damaged: a checkpoint's picture does not unpack");
                }
                k->packed.assign(payload.begin() + static_cast<std::ptrdiff_t>(get.At()), payload.end());
                k->preview = MakePreview(picture, h.m_config.previewSide);
                // The first checkpoint seeds the running state and the tail, and it is pinned
                // whatever the file's byte says.
                if (h.Empty()) {
                    h.m_firstChange = k->change;
                    h.m_momentSteps.push_back(0);
                    h.m_driftMs = k->driftMs;
                    h.m_drawing = k->drawing;
                    h.m_tailParams = k->params;
                    h.m_tailElapsed = k->elapsed;
                    k->pinned = true;
                }
                // step is the index in m_steps before which this checkpoint sits. costBefore takes
                // the replay cost since the previous checkpoint, and the running cost starts again
                // at 0.
                k->step = h.m_steps.size();
                k->costBefore = h.m_costSince;
                h.m_costSince = 0;
                h.m_checkpoints.push_back(std::move(k));
                pendingRevert = false;
                return true;
            }
            case kStep: {
                if (length != kStepSize) return fail("damaged: a step record of the wrong size");
                if (h.Empty()) return fail("damaged: an event before the first checkpoint");
                // Right after a revert, only a checkpoint is accepted.
                if (pendingRevert) return fail("damaged: a revert without its picture");
                History::Step s;
                const unsigned kind = get.U8();
                s.pass.shake = get.I32();
                s.pass.swirl = get.I32();
                s.pass.noise = get.I32();
                s.from.x = get.I32();
                s.from.y = get.I32();
                s.to.x = get.I32();
                s.to.y = get.I32();
                const unsigned filter = get.U8();
                const std::uint32_t gammaBits = get.U32();
                std::memcpy(&s.gamma, &gammaBits, sizeof s.gamma);
                s.params = get.Params();
                s.elapsed = get.I32();
                // kind and filter are bounded by the last enumerators, Revert and Unsharp. The
                // gamma must be finite and in (0, 16], and elapsed must lie between 0 and 60,000.
                if (kind > static_cast<unsigned>(Kind::Revert) || filter > static_cast<unsigned>(Filter::Unsharp) ||
                    !std::isfinite(s.gamma) || s.gamma <= 0.0f || s.gamma > 16.0f || !PassUsable(s.pass) ||
                    !ParamsUsable(s.params) || !PointUsable(s.from) || !PointUsable(s.to) || s.elapsed < 0 ||
                    s.elapsed > 60'000) {
                    return fail("damaged: an event holds impossible values");
                }
                s.kind = static_cast<Kind>(kind);
                s.filter = static_cast<Filter>(filter);
                // Drawing and drift are recomputed rather than read. A Pass with an interval of 40
                // adds 40 ms.
                if (s.kind == Kind::StrokePress) h.m_drawing = true;
                if (s.kind == Kind::StrokeRelease) h.m_drawing = false;
                if (s.kind == Kind::Pass) h.m_driftMs += s.params.interval;
                s.driftMs = h.m_driftMs;
                s.drawing = h.m_drawing;
                // The cost is priced at the last checkpoint's pixel count.
                h.m_costSince += StepCostOf(s.kind, static_cast<double>(h.m_checkpoints.back()->rows) * h.m_checkpoints.back()->cols);
                h.m_steps.push_back(s);
                // Each step sets the tail, and a later tail record overrides it.
                h.m_tailParams = s.params;
                h.m_tailElapsed = s.elapsed;
                // Records the step count after each picture-changing step, so kept moment i is
                // reached after m_momentSteps[i] steps from the first checkpoint.
                if (EventOf(s).ChangesPicture()) h.m_momentSteps.push_back(h.m_steps.size());
                pendingRevert = s.kind == Kind::Revert;
                return true;
            }
            case kTail: {
                if (length != kTailSize) return fail("damaged: a tail record of the wrong size");
                if (h.Empty()) return fail("damaged: a tail before the first checkpoint");
                const CanvasParams params = get.Params();
                const int elapsed = get.I32();
                if (!ParamsUsable(params) || elapsed < 0 || elapsed > 60'000) {
                    return fail("damaged: the tail holds impossible values");
                }
                h.m_tailParams = params;
                h.m_tailElapsed = elapsed;
                return true;
            }
            default: return fail("damaged: a record of unknown type " + std::to_string(rh[0]));
        }
    };
    // A failed record changes nothing in h, because each case fails before touching it.
    while (source.Remaining() > 0) {
        if (readRecord()) continue;
        // In strict mode, the first bad record discards everything read so far.
        if (!tornTailOk) {
            h.Clear();
            return problem;
        }
        break;
    }
    // A file that ends on a revert has lost its picture. With tornTailOk, the revert step and its
    // moment entry are dropped.
    if (pendingRevert) {
        if (!tornTailOk) {
            h.Clear();
            return "truncated: a revert without its picture";
        }
        h.m_steps.pop_back();
        h.m_momentSteps.pop_back();
    }
    // Returned even with tornTailOk when not one checkpoint was read.
    if (h.Empty()) return "the history holds no picture";
    // A new generation tells incremental writers to start a new file with a fresh cursor.
    ++h.m_generation;
    return {};
}

}  // namespace fantaro
