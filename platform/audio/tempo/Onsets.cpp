#include "platform/audio/tempo/Onsets.h"

#include <aubio/aubio.h>
#include <memory>

namespace tilebeat {

namespace {

constexpr uint_t windowFrames = 1024;
constexpr uint_t hopFrames = 256;
constexpr double earliest = -0.025;

struct OnsetDeleter {
    void operator()(aubio_onset_t* onset) const { del_aubio_onset(onset); }
};
struct VectorDeleter {
    void operator()(fvec_t* vector) const { del_fvec(vector); }
};

} // namespace

std::vector<double> onsetSeconds(
    std::span<const float> left, std::span<const float> right, unsigned sampleRate)
{
    std::vector<double> onsets;
    std::size_t frames = std::min(left.size(), right.size());
    if (frames == 0 || sampleRate == 0)
        return onsets;
    std::unique_ptr<aubio_onset_t, OnsetDeleter> detector(
        new_aubio_onset("default", windowFrames, hopFrames, sampleRate));
    std::unique_ptr<fvec_t, VectorDeleter> hop(new_fvec(hopFrames));
    std::unique_ptr<fvec_t, VectorDeleter> found(new_fvec(1));
    if (!detector || !hop || !found)
        return onsets;

    // The detector hears the loop as a repeat plays it: its last second before its first frame, so that a
    // hit on the first frame is an onset and not the file's start, and a quarter of a second of its start
    // after its end, so that a hit just before the end is found, as the detector reports it a few hops on.
    std::size_t lead = sampleRate;
    std::size_t total = lead + frames + sampleRate / 4;
    double seconds = static_cast<double>(frames) / sampleRate;
    for (std::size_t start = 0; start < total; start += hopFrames) {
        for (uint_t index = 0; index < hopFrames; ++index) {
            std::size_t frame = (frames - lead % frames + start + index) % frames;
            hop->data[index] = (left[frame] + right[frame]) / 2;
        }
        aubio_onset_do(detector.get(), hop.get(), found.get());
        if (found->data[0] == 0)
            continue;
        double at = (static_cast<double>(aubio_onset_get_last(detector.get())) - static_cast<double>(lead))
            / sampleRate;
        if (at >= earliest && at < seconds + earliest)
            onsets.push_back(at);
    }
    return onsets;
}

} // namespace tilebeat
