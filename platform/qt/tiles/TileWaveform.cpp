/*
 * Reduces stereo audio to one height per bar in two passes: first each bar's peak, then that peak
 * in decibels against the loudest bar.
 */
#include "platform/qt/tiles/TileWaveform.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

std::vector<double> tileWaveformHeights(const DecodedAudio& audio, int bars)
{
    auto count = static_cast<std::size_t>(bars);
    std::vector<double> peaks(count);
    std::size_t frames = audio.frameCount();
    for (std::size_t frame = 0; frame < frames; ++frame) {
        auto& peak = peaks[frame * count / frames];
        peak = std::max({ peak, double(std::abs(audio.left[frame])), double(std::abs(audio.right[frame])) });
    }
    double loudest = frames ? *std::max_element(peaks.begin(), peaks.end()) : 0;
    for (double& peak : peaks) {
        // Silence skips the logarithm and ends at 0. Half the loudest is about -6 dB: 1 - 6/48, or
        // 0.87.
        double decibels = peak > 0 ? 20 * std::log10(peak / loudest) : -tileWaveformDecibels;
        peak = std::max(0.0, 1 + decibels / tileWaveformDecibels);
    }
    return peaks;
}

} // namespace tilebeat
