// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/HeaderBombs.h"

#include <cstdint>

namespace fantaro::test {

namespace {

// Little-endian: least significant byte first. Le(258, 2) gives the bytes 0x02, 0x01.
std::string Le(unsigned long long v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// Big-endian: most significant byte first. Be(258, 2) gives the bytes 0x01, 0x02.
std::string Be(unsigned long long v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string Bytes(const char* bytes, size_t n) { return std::string(bytes, n); }

// A single strip of uncompressed pixels that stops after a few bytes.
std::string Tiff(long long w, long long h, int bits, int sampleFormat, bool big) {
    struct Entry {
        int tag, type;
        unsigned long long value;
    };
    // Each entry is a tag, a field type and one value, which is stored inline in the entry's value
    // field. The strip offset of 8 or 16 points to the 16 pixel bytes right after the header, and
    // the strip byte count of 16 covers only those bytes.
    const Entry entries[] = {{256, 4, static_cast<unsigned long long>(w)},
                             {257, 4, static_cast<unsigned long long>(h)},
                             {258, 3, static_cast<unsigned long long>(bits)},
                             {259, 3, 1},
                             {262, 3, 1},
                             {273, 4, big ? 16u : 8u},
                             {277, 3, 1},
                             {278, 4, static_cast<unsigned long long>(h)},
                             {279, 4, 16},
                             {339, 3, static_cast<unsigned long long>(sampleFormat)}};
    const int n = static_cast<int>(std::size(entries));
    // The last header field is the directory's offset: 24 is 8 header bytes plus 16 pixel bytes,
    // and in the BigTIFF case 32 is 16 header bytes plus 16 pixel bytes.
    std::string out = big ? "II" + Le(43, 2) + Le(8, 2) + Le(0, 2) + Le(32, 8) : "II" + Le(42, 2) + Le(24, 4);
    out += std::string(16, '\0');  // the pixels
    // The entry count comes first, as 8 bytes in BigTIFF and 2 bytes in classic TIFF, followed by
    // the entries. A zero offset then ends the chain of directories.
    out += big ? Le(n, 8) : Le(n, 2);
    for (const Entry& e : entries) {
        out += Le(e.tag, 2) + Le(e.type, 2) + (big ? Le(1, 8) : Le(1, 4));
        out += big ? Le(e.value, 8) : Le(e.value, 4);
    }
    out += big ? Le(0, 8) : Le(0, 4);
    return out;
}

std::string ExrAttribute(const std::string& name, const std::string& type, const std::string& value) {
    // Each attribute is a name, a NUL, a type, a NUL, the value's size as 4 bytes, and then the
    // value.
    return name + '\0' + type + '\0' + Le(value.size(), 4) + value;
}

std::string Exr(long long w, long long h) {
    std::string channels;
    // Each channel is a NUL-terminated name followed by four 4-byte fields. A final NUL ends the
    // list.
    for (const char* c : {"B", "G", "R"}) channels += std::string(c) + '\0' + Le(2, 4) + Le(0, 4) + Le(1, 4) + Le(1, 4);
    channels += '\0';
    // The box runs from (0,0) to (w-1,h-1) inclusive, so it spans w x h. Casting to 32 bits keeps
    // only the low 4 bytes of a larger side.
    const std::string window = Le(0, 4) + Le(0, 4) + Le(static_cast<uint32_t>(w - 1), 4) + Le(static_cast<uint32_t>(h - 1), 4);
    return Bytes("\x76\x2f\x31\x01", 4) + Le(2, 4) + ExrAttribute("channels", "chlist", channels) +
           ExrAttribute("compression", "compression", std::string(1, '\0')) +
           ExrAttribute("dataWindow", "box2i", window) + ExrAttribute("displayWindow", "box2i", window) +
           ExrAttribute("lineOrder", "lineOrder", std::string(1, '\0')) +
           ExrAttribute("pixelAspectRatio", "float", Bytes("\0\0\x80\x3f", 4)) +
           ExrAttribute("screenWindowCenter", "v2f", std::string(8, '\0')) +
           ExrAttribute("screenWindowWidth", "float", Bytes("\0\0\x80\x3f", 4)) + std::string(1, '\0') +
           std::string(64, '\0');
}

std::string Codestream(long long w, long long h) {
    // The segment length 47 counts from the length field itself: 38 fixed bytes plus 3 bytes for
    // each of the three components (38 + 9). The width and height appear twice.
    std::string siz = Be(0xFF4F, 2) + Be(0xFF51, 2) + Be(47, 2) + Be(0, 2) + Be(w, 4) + Be(h, 4) + Be(0, 4) +
                      Be(0, 4) + Be(w, 4) + Be(h, 4) + Be(0, 4) + Be(0, 4) + Be(3, 2);
    for (int c = 0; c < 3; ++c) siz += Bytes("\x07\x01\x01", 3);
    // A closing marker follows straight after the size segment, so no tile data is present.
    return siz + Be(0xFFD9, 2);
}

// The 4-byte size counts the 8-byte header as well as the content, so a 12-byte content gives a
// size of 20.
std::string Box(const char* type, const std::string& content) { return Be(8 + content.size(), 4) + type + content; }

}  // namespace

std::vector<HeaderOnly> HeaderOnlyPictures(long long w, long long h) {
    const std::string side = std::to_string(w);
    const std::string up = std::to_string(h);
    return {
        {"grey.tif", Tiff(w, h, 8, 1, false), 1},
        {"float.tif", Tiff(w, h, 32, 3, false), 4},
        {"big.tif", Tiff(w, h, 16, 1, true), 2},
        {"rgb.exr", Exr(w, h), 12},
        {"rgb.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + up + " +X " + side + "\n" + std::string(16, '\0'), 12},
        {"rgb.j2k", Codestream(w, h), 3},
        {"rgb.jp2", Box("jP  ", Bytes("\r\n\x87\n", 4)) + Box("ftyp", Bytes("jp2 \0\0\0\0jp2 ", 12)) +
                        Box("jp2c", Codestream(w, h)), 3},
        {"grey.ras", Be(0x59a66a95, 4) + Be(w, 4) + Be(h, 4) + Be(8, 4) + Be(w * h, 4) + Be(1, 4) + Be(0, 4) +
                         Be(0, 4) + std::string(16, '\0'), 1},
        {"rgb.pam", "P7\nWIDTH " + side + "\nHEIGHT " + up + "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" +
                        std::string(16, '\0'), 3},
    };
}

namespace {

std::string Element(int group, int element, const char* vr, const std::string& value) {
    const std::string tag = Le(group, 2) + Le(element, 2) + vr;
    // Tags are little-endian group and element numbers followed by the two-letter type. OB values
    // get two zero bytes and a 4-byte length, and every other type gets a 2-byte length.
    if (std::string(vr) == "OB") return tag + Le(0, 2) + Le(value.size(), 4) + value;
    return tag + Le(value.size(), 2) + value;
}

}  // namespace

std::string DicomHeader(int width, int height) {
    // The trailing NUL here and the trailing space in the text below give each text value an even
    // number of bytes: 26, 8 and 20.
    const std::string sop = std::string("1.2.840.10008.5.1.4.1.1.7") + '\0';
    const std::string uid = std::string("1.2.3.4") + '\0';
    std::string meta = Element(2, 1, "OB", std::string("\0\1", 2)) + Element(2, 2, "UI", sop) +
                       Element(2, 3, "UI", uid) + Element(2, 0x10, "UI", std::string("1.2.840.10008.1.2.1") + '\0');
    // The group length is measured over the rest of the meta elements before its own element is
    // put in front of them.
    meta = Element(2, 0, "UL", Le(meta.size(), 4)) + meta;
    const std::string data = Element(8, 0x16, "UI", sop) + Element(8, 0x18, "UI", uid) + Element(0x28, 2, "US", Le(1, 2)) +
                             Element(0x28, 4, "CS", "MONOCHROME2 ") + Element(0x28, 0x10, "US", Le(height, 2)) +
                             Element(0x28, 0x11, "US", Le(width, 2)) + Element(0x28, 0x100, "US", Le(8, 2)) +
                             Element(0x28, 0x101, "US", Le(8, 2)) + Element(0x28, 0x102, "US", Le(7, 2)) +
                             Element(0x28, 0x103, "US", Le(0, 2)) +
                             Element(0x7fe0, 0x10, "OB", std::string(static_cast<size_t>(width) * height, '\x40'));
    // 128 zero bytes and the "DICM" marker come before the meta group and the data.
    return std::string(128, '\0') + "DICM" + meta + data;
}

}  // namespace fantaro::test
