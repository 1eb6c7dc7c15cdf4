// Plays that repeat, on the real graph with real sound files, pulled offline on the test's thread.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/files/SoundFileDecoder.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestAudio.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <numbers>

using namespace tilebeat;

namespace {

constexpr unsigned sampleRate = 44100;
constexpr std::size_t loopFrames = sampleRate / 2 + 1;
constexpr std::size_t clickFrame = 3000;

Signal markedLoop()
{
    Signal signal { sampleRate, 2, std::vector<float>(2 * loopFrames) };
    for (std::size_t frame = 0; frame < 441; ++frame) {
        auto time = static_cast<double>(frame);
        auto sample = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 2000 * time / sampleRate) * std::exp(-time / 80.0));
        signal.samples[2 * (clickFrame + frame)] = sample;
        signal.samples[2 * (clickFrame + frame) + 1] = sample;
    }
    return signal;
}

std::size_t firstAbove(const std::vector<float>& samples, float threshold, std::size_t from)
{
    for (auto frame = from; frame < samples.size(); ++frame)
        if (std::fabs(samples[frame]) >= threshold)
            return frame;
    return samples.size();
}

std::vector<std::size_t> onsets(const std::vector<float>& heard, double rate)
{
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k <= 100; ++k) {
        auto expected = static_cast<double>(k * loopFrames + clickFrame) / rate;
        found.push_back(firstAbove(heard, 0.2f, static_cast<std::size_t>(expected) - 1500));
    }
    return found;
}

TEST(RepeatingPlay, Experiment)
{
    TemporaryDirectory directory;
    auto path = directory.path() / "marked.wav";
    auto marked = markedLoop();
    writeSoundFile(path, marked, SoundFormat::WavFloat);
    auto tiledPath = directory.path() / "tiled.wav";
    Signal tiled { sampleRate, 2, {} };
    for (int k = 0; k < 102; ++k) tiled.samples.insert(tiled.samples.end(), marked.samples.begin(), marked.samples.end());
    writeSoundFile(tiledPath, tiled, SoundFormat::WavFloat);
    for (double rate : { 1.5, 0.75 }) {
        auto total = static_cast<std::size_t>(101 * loopFrames / rate);
        OfflineGraph reference(tiledPath, 256);
        reference.timePitch->setRate(rate);
        reference.player->play(0, 0);
        Rendered long_;
        while (long_.frameCount() < total) long_.append(reference.pull(256));
        auto want = onsets(long_.left, rate);
      for (int which = 0; which < 3; ++which) {
        OfflineGraph graph(path, 256);
        graph.player->setRepetition(Repetition::On);
        graph.timePitch->setRate(rate);
        auto& player = static_cast<FilePlayer&>(*graph.player);
        if (which == 1)
            eventually([&] { auto* h = player.heads().current(); return h && h->rate == rate; });
        if (which == 2)
            eventually([&] { auto* h = player.voice().copy(); return h && h->rate == rate; }, std::chrono::seconds(10));
        graph.player->play(0, 0);
        Rendered heard;
        while (heard.frameCount() < total) heard.append(graph.pull(256));
        auto got = onsets(heard.left, rate);
        std::printf("rate %g source %d playing %d same %d\n", rate, which, graph.player->isPlaying(), heard.left == long_.left);
        for (std::size_t k = 0; k <= 100; ++k) {
            auto expected = static_cast<double>(k * loopFrames + clickFrame) / rate;
            if (k < 4 || k % 10 == 0) std::printf("  %zu: %+.2f ref %+.2f\n", k, static_cast<double>(got[k]) - expected, static_cast<double>(want[k]) - expected);
        }
      }
    }
}

} // namespace
