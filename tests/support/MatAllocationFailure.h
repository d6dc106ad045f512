// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <cstddef>

#include <opencv2/core.hpp>

namespace fantaro::test {

// While it lives, every cv::Mat allocation of at least minBytes, after the first `spared` of
// them, fails the way OpenCV's own allocator fails when memory runs out: cv::Exception with
// StsNoMem. Set up and torn down on a thread with no other OpenCV work running.
class ScopedMatAllocationFailure : public cv::MatAllocator {
public:
    explicit ScopedMatAllocationFailure(std::size_t minBytes, int spared = 0)
        : m_minBytes(minBytes), m_spared(spared), m_std(cv::Mat::getStdAllocator()), m_saved(cv::Mat::getDefaultAllocator()) {
        cv::Mat::setDefaultAllocator(this);
    }
    ~ScopedMatAllocationFailure() override { cv::Mat::setDefaultAllocator(m_saved); }
    ScopedMatAllocationFailure(const ScopedMatAllocationFailure&) = delete;
    ScopedMatAllocationFailure& operator=(const ScopedMatAllocationFailure&) = delete;

    [[nodiscard]] int Failures() const { return m_failures.load(); }
    // Allocations of at least minBytes asked for so far, failed or not.
    [[nodiscard]] int Large() const { return m_large.load(); }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        std::size_t bytes = CV_ELEM_SIZE(type);
        for (int i = 0; i < dims; ++i) bytes *= static_cast<std::size_t>(sizes[i]);
        if (data == nullptr && bytes >= m_minBytes && m_large++ >= m_spared) {
            ++m_failures;
            CV_Error(cv::Error::StsNoMem, "Failed to allocate " + std::to_string(bytes) + " bytes");
        }
        // The data records the standard allocator as its own, so it frees it too.
        return m_std->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return m_std->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { m_std->deallocate(data); }

private:
    std::size_t m_minBytes;
    int m_spared;
    cv::MatAllocator* m_std;
    cv::MatAllocator* m_saved;
    mutable std::atomic<int> m_failures{0};
    mutable std::atomic<int> m_large{0};
};

}  // namespace fantaro::test
