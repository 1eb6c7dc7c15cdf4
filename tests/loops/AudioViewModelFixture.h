#pragma once

#include "loops/AudioViewModel.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeSlider.h"

#include <gtest/gtest.h>

namespace tilebeat {

// The loop engine on the fake platform, built by the test when it has set the bundle up.
class AudioViewModelFixture : public testing::Test {
protected:
    // Builds the model, returning what it printed on standard output.
    std::string build()
    {
        testing::internal::CaptureStdout();
        model = std::make_unique<AudioViewModel>(tempo, volume);
        return testing::internal::GetCapturedStdout();
    }
    std::string play(std::int64_t index)
    {
        testing::internal::CaptureStdout();
        model->playLoop(index);
        return testing::internal::GetCapturedStdout();
    }
    FakeAudioEngine::Player& player(std::size_t index) { return platform.engine.player(index); }
    std::vector<bool> playingFlags() const
    {
        std::vector<bool> flags;
        for (auto& player : model->loopPlayers())
            flags.push_back(player->isPlaying());
        return flags;
    }

    FakePlatform platform;
    FakeSlider tempo { 1.0f, 0.5f, 1.5f };
    FakeSlider volume { 0.75f, 0.0f, 1.0f };
    std::unique_ptr<AudioViewModel> model;
};

} // namespace tilebeat
