#pragma once
#include <string>

#include <opencv2/core.hpp>

namespace fantaro::test {

// A picture whose every byte differs from its neighbours', so that any misplaced copy shows.
[[nodiscard]] cv::Mat PatternImage(int rows, int cols, int channels);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::string& Path() const { return m_path; }
    [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace fantaro::test
