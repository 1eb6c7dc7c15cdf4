#include "platform/audio/tempo/LoopFileTempoFinder.h"

#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/audio/tempo/Onsets.h"
#include "platform/audio/tempo/TaggedTempo.h"
#include "platform/sound/LoopTempoFit.h"
#include "platform/sound/TempoInName.h"

#include <filesystem>

namespace tilebeat {

namespace {

// Any rate will do for finding a tempo: the one most loops are at, so that few need converting.
constexpr unsigned listeningRate = 44100;

} // namespace

LoopTempo LoopFileTempoFinder::tempoOf(const std::string& path, std::span<const float> left,
    std::span<const float> right, unsigned sampleRate) const
{
    double seconds = sampleRate == 0 ? 0 : static_cast<double>(left.size()) / sampleRate;
    if (auto tagged = taggedTempo(path, seconds))
        return *tagged;
    if (auto named = tempoInName(std::filesystem::path(path).filename().string())) {
        if (auto tempo = tempoInWholeBeats(*named, seconds, TempoSource::Name))
            return *tempo;
    }
    // Listening takes longest: only when nothing else tells.
    return tempoInWholeBars(seconds, onsetSeconds(left, right, sampleRate));
}

ErrorOr<LoopTempo> tempoOfLoopFile(const std::string& path)
{
    auto audio = decodeAudioFile(path, listeningRate);
    if (audio.isError())
        return audio.error();
    const auto& frames = audio.value();
    return LoopFileTempoFinder().tempoOf(path, frames.left, frames.right, frames.sampleRate);
}

} // namespace tilebeat
