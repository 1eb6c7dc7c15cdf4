/*
 * Turns a recipe and its decoded mp3 into the description that paintLoopTile draws. The waveform
 * is reduced to one peak for each bar of the picture.
 */
#include "tools/TilePainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tilebeat {

namespace {

// The loudest sample of each slice of the loop, both channels, scaled so the loudest slice is 1.
std::vector<double> slicePeaks(const DecodedMp3& audio)
{
    std::vector<double> peaks(tileWaveformBars);
    std::size_t frames = audio.frameCount();
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Multiplying before dividing spreads the frames evenly and keeps the index in range: with
        // 10 slices and 1000 frames, frame 999 gives 9990 / 1000 = 9, the last slice.
        std::size_t slice = frame * tileWaveformBars / frames;
        for (int channel = 0; channel < audio.channelCount; ++channel) {
            double sample = std::abs(audio.samples[frame * audio.channelCount + channel]);
            peaks[slice] = std::max(peaks[slice], sample);
        }
    }
    double loudest = *std::max_element(peaks.begin(), peaks.end());
    // A silent loop has no peak to divide by, so its slices stay at 0.
    for (double& peak : peaks)
        peak = loudest > 0 ? peak / loudest : 0;
    return peaks;
}

} // namespace

QImage paintTile(const LoopRecipe& recipe, int loopIndex, const DecodedMp3& audio, TileState state)
{
    // The name is passed with its length, since a string_view need not end in a null character. A
    // loop of 2 bars gets 2 * 4 = 8 beats.
    TileArt art { tileAccent(static_cast<int>(recipe.family)), loopIndex,
        QString::fromUtf8(recipe.name.data(), static_cast<qsizetype>(recipe.name.size())), slicePeaks(audio),
        recipe.bars * beatsPerBar, beatsPerBar };
    return paintLoopTile(art, state, tileSide);
}

} // namespace tilebeat
