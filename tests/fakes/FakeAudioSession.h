/*
 * Stands in for the system's audio session, turning each change into a line of text a test can
 * compare. Setting the category or activating returns the error the test has stored, and succeeds
 * when there is none.
 */
#pragma once

#include "platform/sound/AudioSession.h"

#include <string>
#include <vector>

namespace tilebeat {

// A session that records every call in `calls`, one line a call, and fails the calls a test names.
struct FakeAudioSession final : AudioSession {
    // The mode is neither logged nor kept.
    std::optional<Error> setCategory(
        AudioSessionCategory category, AudioSessionMode, unsigned options) override
    {
        calls.push_back("category " + categoryName(category) + " options " + std::to_string(options));
        return categoryError;
    }
    std::optional<Error> setAllowHapticsAndSystemSoundsDuringRecording(bool allowed) override
    {
        calls.push_back(std::string("haptics ") + (allowed ? "allowed" : "not allowed"));
        return std::nullopt;
    }
    std::optional<Error> setPreferredIOBufferDuration(double seconds) override
    {
        // The text is rounded to six decimals, while the stored duration stays exact.
        calls.push_back("buffer " + std::to_string(seconds));
        bufferDuration = seconds;
        return std::nullopt;
    }
    double preferredIOBufferDuration() const override { return bufferDuration; }
    std::optional<Error> setActive(bool active, unsigned options) override
    {
        calls.push_back(
            std::string(active ? "activate" : "deactivate") + " options " + std::to_string(options));
        // Deactivating succeeds even when an activation error is set.
        return active ? activationError : std::nullopt;
    }

    static std::string categoryName(AudioSessionCategory category)
    {
        switch (category) {
        case AudioSessionCategory::Ambient:
            return "ambient";
        case AudioSessionCategory::Playback:
            return "playback";
        case AudioSessionCategory::PlayAndRecord:
            return "play-and-record";
        }
        return "unknown";
    }

    std::vector<std::string> calls;
    // About 0.0232 seconds, reported until a test or the code sets another; the ".0" avoids
    // integer division, which would give 0.
    double bufferDuration = 1024.0 / 44100;
    std::optional<Error> categoryError;
    std::optional<Error> activationError;
};

} // namespace tilebeat
