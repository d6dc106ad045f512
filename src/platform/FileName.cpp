// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileName.h"

namespace fantaro {

std::string ContainingFolder(const std::string& path) {
    // Only '/' separates folders.
    const auto slash = path.find_last_of('/');
    // "a.bmp" gives ".", "/a.bmp" gives "/", and "/x/a.bmp" gives "/x".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
    const std::string base = BaseNameOf(path);
    // The dot is looked for in the base name only, so "/x.d/file" has no extension, "a.tar.gz"
    // gives ".gz", and ".bashrc" gives the whole name.
    const auto dot = base.find_last_of('.');
    return dot == std::string::npos ? std::string() : base.substr(dot);
}

std::string Lowered(std::string text) {
    // Not std::tolower: the locale must not decide what a file's extension is.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Quoted(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "'";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL are escaped, for instance a newline as "\x0a"; bytes from 0x80
        // up pass through, so UTF-8 names stay readable.
        if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace fantaro
