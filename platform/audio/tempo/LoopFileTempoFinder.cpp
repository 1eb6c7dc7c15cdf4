/*
 * Turns the sample count into a length in seconds, which the tag and name steps need to fit their
 * tempo against, and returns the first answer that fits.
 */
#include "platform/audio/tempo/LoopFileTempoFinder.h"

#include "platform/audio/tempo/Onsets.h"
#include "platform/audio/tempo/TaggedTempo.h"
#include "platform/sound/LoopTempoFit.h"
#include "platform/sound/TempoInName.h"

#include <filesystem>

namespace tilebeat {

LoopTempo LoopFileTempoFinder::tempoOf(const std::string& path, std::span<const float> left,
    std::span<const float> right, unsigned sampleRate) const
{
    // A zero rate gives a length of 0; otherwise 88200 frames at 44100 make 2 seconds.
    double seconds = sampleRate == 0 ? 0 : static_cast<double>(left.size()) / sampleRate;
    if (auto tagged = taggedTempo(path, seconds))
        return *tagged;
    // Only the last path component is searched, so a number in a folder's name does not count.
    if (auto named = tempoInName(std::filesystem::path(path).filename().string())) {
        if (auto tempo = tempoInWholeBeats(*named, seconds, TempoSource::Name))
            return *tempo;
    }
    // Listening takes longest: only when nothing else tells.
    return tempoInWholeBars(seconds, onsetSeconds(left, right, sampleRate));
}

} // namespace tilebeat
