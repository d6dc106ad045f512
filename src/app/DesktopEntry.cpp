// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopEntry.h"

#include <cstring>

namespace fantaro {

std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

namespace {

// Valid UTF-8 holding no control character that a desktop-entry string cannot carry:
// tab, newline and carriage return have escapes, the other C0, DEL and C1 controls do not.
[[nodiscard]] bool IsRepresentable(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned cp = 0;
        if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        static constexpr unsigned kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        if (cp >= 0x80 && cp <= 0x9f) return false;
        i += len;
    }
    return true;
}

// One Exec argument: double-quoted in whole when it holds a reserved character (or any
// control character, which some launchers split on), with " ` $ \ escaped inside the quotes;
// '%' doubled everywhere so that it can never read as a field code.
[[nodiscard]] std::string QuoteExecArgument(const std::string& arg) {
    static constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = false;
    for (char c : arg) {
        if (std::strchr(kReserved, c) != nullptr || static_cast<unsigned char>(c) < 0x20) quote = true;
    }
    std::string out;
    if (quote) out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// The escapes of a desktop-entry string value, applied on top of the Exec quoting: readers
// undo these first, so a backslash from the quoting layer must be doubled here.
[[nodiscard]] std::string EscapeStringValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string ResolveDataHome(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return TrimTrailingSlashes(xdgDataHome);
    if (home != nullptr && home[0] == '/') {
        const std::string base = TrimTrailingSlashes(home);
        return (base == "/" ? std::string() : base) + "/.local/share";
    }
    return {};
}

std::string MimePackageXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-fantaro\">\n"
           // File managers show the comment as the type's name.
           "    <comment>Fantaro document</comment>\n"
           "    <comment xml:lang=\"ja\">Fantaro ドキュメント</comment>\n"
           "    <icon name=\"application-x-fantaro\"/>\n"
           "    <glob pattern=\"*.fntr\"/>\n"
           "  </mime-type>\n"
           "  <mime-type type=\"application/x-fantaro-history\">\n"
           "    <comment>Fantaro history</comment>\n"
           "    <comment xml:lang=\"ja\">Fantaro 履歴</comment>\n"
           "    <icon name=\"application-x-fantaro\"/>\n"
           "    <magic priority=\"60\"><match type=\"string\" offset=\"0\" value=\"FANTHIST\"/></magic>\n"
           "    <glob pattern=\"*.fnth\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::string DesktopEntryProblem(const std::string& exePath) {
    if (!IsAbsolute(exePath)) return "the program's path is not absolute";
    if (!IsRepresentable(exePath)) return "the program's path is not UTF-8 or holds a control character";
    if (exePath.find('%') != std::string::npos) {
        return "the program's path holds '%', which desktops built on GLib cannot start";
    }
    return {};
}

std::optional<std::string> DesktopEntry(const std::string& exePath) {
    // A relative path would be looked up on PATH and could start another program; a path that
    // the file format cannot carry is not written at all rather than written approximately.
    if (!IsAbsolute(exePath) || !IsRepresentable(exePath)) return std::nullopt;
    const std::string exec = EscapeStringValue(QuoteExecArgument(exePath) + " %f");
    return "[Desktop Entry]\n"
           "Version=1.4\n"
           "Type=Application\n"
           "Name=Fantaro\n"
           "Comment=Let a picture drift into something else and paint into it\n"
           "Icon=fantaro\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "MimeType=application/x-fantaro;application/x-fantaro-history;image/bmp;image/png;image/jpeg;\n"
           "Categories=Graphics;2DGraphics;RasterGraphics;\n"
           "Keywords=drift;glitch;paint;picture;animation;art;\n"
           "Keywords[ja]=ドリフト;グリッチ;ペイント;画像;アニメーション;アート;\n";
}

}  // namespace fantaro
