#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tilebeat {

// A loop while it is being made: two channels of float samples at the tool's sample rate.
class StereoBuffer {
public:
    explicit StereoBuffer(std::size_t frameCount);

    std::size_t frameCount() const { return m_left.size(); }
    std::span<float> left() { return m_left; }
    std::span<float> right() { return m_right; }
    std::span<const float> left() const { return m_left; }
    std::span<const float> right() const { return m_right; }

    // Places a mono sound at a time with a constant-power pan (-1 left, 0 centre, 1 right).
    // Whatever would fall past the end is dropped.
    void addMono(double startSeconds, std::span<const float> sound, float gain, float pan);
    void add(const StereoBuffer& other, float gain);

    // Removes any offset, brings the loop to a common loudness without clipping, and fades the
    // first and last milliseconds so that it starts and ends on silence.
    void finish();

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
};

} // namespace tilebeat
