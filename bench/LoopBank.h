#pragma once

// The application's loop bank (the loop engine over the real audio graph library) built from one
// resources directory, with the offline output: whoever calls `pull` stands for the audio thread.

#include "loops/AudioViewModel.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/files/DecodedAudio.h"
#include "platform/linux/LinuxAudioSession.h"
#include "tests/fakes/FakeSlider.h"
#include "tests/support/LoopEngineServices.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace tilebeat {

class OfflineOutput;

class LoopBank {
public:
    // Builds the bank with the tempo slider at `rate`: every loop is opened, decoded and waited for.
    // Pulled at the pace of a sound card, the bank wants its stretching done ahead, as for a real output;
    // pulled as fast as it renders, in the cycle. Pulled `periodFrames` at a time, the output tells the
    // engine that period, as a sound card does.
    LoopBank(const std::filesystem::path& resources, double rate, StretchTiming,
        std::optional<unsigned> periodFrames = std::nullopt);
    ~LoopBank();
    LoopBank(const LoopBank&) = delete;
    LoopBank& operator=(const LoopBank&) = delete;

    AudioViewModel& model() { return *m_model; }
    // Loop `index` as the library decoded it.
    const DecodedAudio& decoded(std::size_t index) const;
    // The size of every loop's decoded samples.
    double decodedBytes() const;
    void setRate(double rate);
    // Waits until every loop's head is stretched at the current rate, as it is once the tempo rested.
    void waitForHeads();
    // Loop `index`'s frames as a play at the current rate reads them once the tempo has rested.
    const std::vector<float>& framesPlayedAtRest(std::size_t index);
    // Waits until loop `index` is stretched whole at the current rate, as it is once the tempo rested.
    void waitForCopy(std::size_t index);

    void pull(float* left, float* right, std::size_t frames);

private:
    LinuxAudioSession m_session;
    OfflineOutput* m_output;
    GraphEngine m_engine;
    LoopEngineServices m_services;
    FakeSlider m_tempo;
    FakeSlider m_volume;
    std::optional<AudioViewModel> m_model;
};

} // namespace tilebeat
