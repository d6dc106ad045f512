// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fantaro::test {

cv::Mat PatternImage(int rows, int cols, int channels) {
    // Every byte is (i*37 + 11) mod 251. Since 251 is prime and 37 is not a multiple of it,
    // neighbouring bytes always differ. For example, bytes 0, 1 and 2 are 11, 48 and 85, and the
    // sequence repeats every 251 bytes.
    cv::Mat image(rows, cols, CV_8UC(channels));
    unsigned char* p = image.data;
    const size_t n = image.total() * image.elemSize();
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((i * 37u + 11u) % 251u);
    return image;
}

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    if (a.empty()) return true;
    // reshape(1) views every channel as a column of its own, because countNonZero takes only
    // single-channel input.
    return cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

std::string ReadFile(const std::string& path) {
    // An unreadable file leaves the stream failed, so the iterator range is empty and the result
    // is "".
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    // Names only, without paths, sorted by the set. directory_iterator throws if the folder does
    // not exist.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fantaro-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own data.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace fantaro::test
