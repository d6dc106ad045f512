// SPDX-License-Identifier: GPL-3.0-or-later
// The codec module's entry: the only symbol it exports (the module is built with hidden
// visibility), found through platform/ModuleLoader.
#include <cstring>
#include <type_traits>

#include "platform/ModuleLoader.h"
#include "record/codecs/Sinks.h"

namespace fantaro {
namespace {

class Sinks final : public SinkFactory {
public:
    std::string MissingEncoder(RecordFormat format) const override {
        if (format == RecordFormat::WebP) return {};  // libwebp is linked in
        return FfmpegMissingEncoder(format);
    }
    std::unique_ptr<FrameSink> MakeSink(RecordFormat format) const override {
        return format == RecordFormat::WebP ? MakeWebpSink() : MakeFfmpegSink(format);
    }
};

}  // namespace
}  // namespace fantaro

extern "C" __attribute__((visibility("default"))) const void* fantaro_codec_entry(const char* version) {
    static const fantaro::Sinks sinks;
    if (version == nullptr || std::strcmp(version, FANTARO_VERSION) != 0) return nullptr;
    return static_cast<const fantaro::SinkFactory*>(&sinks);
}
static_assert(std::is_same_v<decltype(&fantaro_codec_entry), fantaro::ModuleEntry>);
