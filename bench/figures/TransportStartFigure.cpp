// From the JACK transport's first rolling frame to the loop's first frame: a start answered while the
// transport waits (tilebeat a slow-sync client), the loop started by the audio thread on that frame,
// against the same start fired on the main thread once the transport rolls, in the same run on a
// private dummy server.

#include "bench/Figures.h"
#include "bench/Hits.h"
#include "bench/Measure.h"
#include "bench/PlayedFrames.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/jack/JackInterAppAudio.h"
#include "platform/jack/JackOutput.h"
#include "platform/jack/SystemTrigger.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RecordingClient.h"
#include "tests/support/RunCommand.h"

#include <array>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

constexpr std::array<unsigned, 2> periods { 256, 1024 };
constexpr std::array<double, 3> rates { 0.5, 1.0, 1.5 };
constexpr int starts = 5;
// A stretched start counts as in place within this many frames, the tolerance of a stretched play.
constexpr double alignmentTolerance = 64;

enum class StartPath {
    // The play answered while the transport waits, started on the audio thread.
    FirstRollingFrame,
    // The play toggle fired on the main thread once the transport rolls.
    MainThread,
};

void transport(const char* command)
{
    if (runCommand(std::string("echo ") + command + " | " + std::string(boundedJackTool) + "jack_transport")
            .status
        != 0)
        throw std::runtime_error(std::string("jack_transport ") + command + " failed");
}

// Frames from the first rolling frame to where the loop's first hit sounds, less where the hit is in the
// frames a play at `rate` reads, for each of `starts` transport starts.
std::vector<double> startOffsets(const Fixtures& fixtures, unsigned periodFrames, double rate, StartPath path)
{
    JackServer server(periodFrames);
    PolledMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    LinuxAudioSession session;
    auto output = JackOutput::open();
    if (output.isError())
        throw std::runtime_error(output.error().message);
    std::vector<double> offsets;
    {
        GraphEngine engine(session, std::move(output.value()));
        AudioEngine::install(&engine);
        auto loopPath = fixtures.tapLoop() / "s0.mp3";
        auto file = engine.openFile(Url(loopPath.string()));
        if (file.isError())
            throw std::runtime_error(file.error().message);
        auto player = engine.makePlayer(file.value(), FileReopening::FromUrl);
        auto mixer = engine.makeMixer();
        engine.connect(engine.makeTimePitch(player, rate, 0, 8.0), mixer);
        engine.setOutput(mixer);
        if (engine.start())
            throw std::runtime_error("the engine does not start on JACK");
        player->prepare();

        JackInterAppAudio service;
        auto controller = service.makeController("key");
        auto trigger
            = std::static_pointer_cast<SystemTrigger>(service.makeSystemTrigger(SystemTriggerType::PlayToggle,
                [&player] { player->isPlaying() ? player->stop() : player->play(0, 0); }));
        trigger->setSoundingCheck([&player] { return player->isPlaying(); });
        if (path == StartPath::FirstRollingFrame)
            trigger->setStartingPlayer([&player] { return player; });
        controller->addTrigger(trigger);
        controller->startNetworkCommunications();

        auto decoded = decodeMp3(loopPath.string(), 44100);
        if (decoded.isError())
            throw std::runtime_error(decoded.error().message);
        auto threshold = hitThreshold(decoded.value());
        double expectedHit = static_cast<double>(
            firstHit(framesPlayedAtRest(static_cast<FilePlayer&>(*player), rate), threshold));

        for (int start = 0; start < starts; ++start) {
            RecordingClient recorder(3);
            recorder.listenTo("tilebeat:out_1");
            transport("play");
            eventually([&] {
                mainQueue.runPendingTasks();
                return player->isPlaying();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            recorder.stop();
            transport("stop");
            eventually([&] {
                mainQueue.runPendingTasks();
                return !player->isPlaying();
            });

            auto cycles = recorder.cycles();
            auto rolling = std::find_if(cycles.begin(), cycles.end(),
                [](const auto& cycle) { return cycle.state == JackTransportRolling; });
            if (rolling == cycles.end())
                throw std::runtime_error("the transport did not roll");
            auto hit = firstHit(recorder.recorded(), threshold, rolling->firstFrame);
            offsets.push_back(
                static_cast<double>(hit) - static_cast<double>(rolling->firstFrame) - expectedHit);
        }
        controller.reset();
        JackClient::shared().close();
        AudioEngine::install(nullptr);
    }
    MainQueue::install(nullptr);
    return offsets;
}

} // namespace

std::vector<Finding> measureTransportStart(const Fixtures& fixtures)
{
    std::vector<Finding> findings;
    for (auto periodFrames : periods) {
        for (auto rate : rates) {
            auto offsets = startOffsets(fixtures, periodFrames, rate, StartPath::FirstRollingFrame);
            auto late = startOffsets(fixtures, periodFrames, rate, StartPath::MainThread);
            double offset = median(offsets);
            bool inPlace = rate == 1.0 ? offset == 0 : std::abs(offset) <= alignmentTolerance;
            findings.push_back({ "7 transport start",
                "period " + std::to_string(periodFrames) + ", rate " + rateText(rate) + ", median of "
                    + std::to_string(starts) + " starts",
                { offset, "frames" }, "fired on the main thread", Measurement { median(late), "frames" },
                std::nullopt,
                rate == 1.0 ? "0 frames: on the first rolling frame"
                            : "within " + std::to_string(static_cast<int>(alignmentTolerance)) + " frames",
                inPlace });
        }
    }
    return findings;
}

} // namespace tilebeat
