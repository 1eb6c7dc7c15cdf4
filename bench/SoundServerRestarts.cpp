/*
 * Measures how playback survives restarts of the sound server, in two halves that run in two
 * processes. The parent half starts its own executable again with the output path and a result
 * file, waits for it, and reads six numbers back. The child half plays a sine loop through the
 * engine on a private PipeWire session, stops and starts that session again and again, and records
 * what comes out each time. The two halves share nothing but the command line and the result file,
 * so the order of the numbers must be the same in both.
 */
#include "bench/SoundServerRestarts.h"

#include "bench/Measure.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/outputs/AudioOutputs.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

constexpr int restarts = 20;
constexpr double loopFrequency = 1000;
constexpr double soundBackWithin = 2.0;

AudioOutputChoice choiceOf(const std::string& path)
{
    const std::pair<const char*, AudioOutputChoice> paths[] = { { "pipewire", AudioOutputChoice::PipeWire },
        { "device", AudioOutputChoice::Device }, { "jack", AudioOutputChoice::Jack } };
    auto found = std::find_if(
        std::begin(paths), std::end(paths), [&](const auto& known) { return path == known.first; });
    if (found == std::end(paths))
        throw std::runtime_error("no output path " + path);
    return found->second;
}

// Float stereo: 8 bytes a frame.
double deviceBufferFrames()
{
    // The server gives the length in bytes, so 8192 there means 1024 frames. The first stream
    // listed with the property counts; without one the answer is 0.
    auto streams = runCommand("pactl list sink-inputs").output;
    std::smatch found;
    if (!std::regex_search(streams, found, std::regex("pulse\\.attr\\.tlength = \"([0-9]+)\"")))
        return 0;
    return std::stod(found[1]) / 8;
}

} // namespace

SoundServerRestarts measureSoundServerRestarts(const std::string& path, const std::filesystem::path& log)
{
    // An old result is removed first, so that a child which ends without writing cannot pass off
    // an earlier run's figures as its own.
    auto result = log.parent_path() / ("sound-server-" + path + ".result");
    std::filesystem::remove(result);
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> command { self, soundServerCommand, path, result.string() };
    // The dynamic linker reads LD_LIBRARY_PATH when a program starts, so the variable has to be
    // set by env in front of the command, not by the child itself.
    if (path == "jack")
        command.insert(command.begin(), { "env", "LD_LIBRARY_PATH=" TILEBEAT_PIPEWIRE_JACK_LIBRARIES });
    auto run = runProgram(command, log);
    std::ifstream file(result);
    SoundServerRestarts figures;
    if (run.exitStatus != 0
        || !(file >> figures.restarts >> figures.survived >> figures.worstSecondsToSound
            >> figures.medianCoreShareWhileGone >> figures.deviceBufferFrames >> figures.periodFrames))
        throw std::runtime_error("the restarts on the " + path + " path failed; see " + log.string());
    return figures;
}

int runSoundServerRestarts(const std::string& path, const std::filesystem::path& result)
{
    TemporaryDirectory directory;
    PipeWireSession pipeWire;
    PolledMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    unsetenv("JACK_DEFAULT_SERVER");
    auto loop = directory.path() / "sine.mp3";
    writeMp3(loop, sine(loopFrequency, 10 * 44100));
    auto output = openAudioOutput(choiceOf(path));
    if (output.isError())
        throw std::runtime_error(output.error().message);
    LinuxAudioSession session;
    GraphEngine engine(session, std::move(output.value()));
    auto player = startOneLoop(engine, loop).player;
    // Tasks posted to the main queue run only when this thread runs them, so each wait for the
    // engine has to empty the queue before it looks at the condition.
    auto afterMainQueue = [&](const std::function<bool()>& condition) {
        return eventually(
            [&] {
                mainQueue.runPendingTasks();
                return condition();
            },
            std::chrono::seconds(10));
    };

    SoundServerRestarts figures;
    figures.periodFrames = engine.output().periodFrames();
    player->play(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    figures.deviceBufferFrames = path == "device" ? deviceBufferFrames() : 0;
    std::vector<double> coreShares;
    // The counter is itself a figure. An engine that does not notice the stop ends the loop with
    // fewer than 20 restarts; one that does not come back counts as a restart not survived.
    for (figures.restarts = 0; figures.restarts < restarts; ++figures.restarts) {
        pipeWire.stop();
        if (!afterMainQueue([&] { return !engine.isRunning(); }))
            break;
        double cpuBefore = processCpuSeconds();
        double wallBefore = wallSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        coreShares.push_back((processCpuSeconds() - cpuBefore) / (wallSeconds() - wallBefore));

        pipeWire.start();
        double sinkBack = wallSeconds();
        if (!afterMainQueue([&] { return engine.isRunning(); }))
            continue;
        player->play(0, 0);
        auto recorded = pipeWire.record(std::chrono::milliseconds(2500));
        double recordingEnded = wallSeconds();
        auto sounding = std::find_if(
            recorded.begin(), recorded.end(), [](float sample) { return std::abs(sample) > 0.1f; });
        auto first = static_cast<std::size_t>(sounding - recorded.begin());
        // The onset is reckoned back from the recording's end. If the recording ends 2.9 s after
        // the sink's return and 2.2 s of it follow the first loud sample, the sound took 0.7 s.
        // With no loud sample, the time runs to the recording's end.
        double secondsToSound = recordingEnded
            - static_cast<double>(recorded.size() - first) / PipeWireSession::sampleRate - sinkBack;
        auto frequency = medianFrequency(
            recorded, first + PipeWireSession::sampleRate / 10, PipeWireSession::sampleRate);
        figures.worstSecondsToSound = std::max(figures.worstSecondsToSound, secondsToSound);
        // Five cents around 1000 Hz is about 997.1 to 1002.9 Hz, so a loop that returns at the
        // wrong speed does not count.
        if (std::abs(centsBetween(frequency, loopFrequency)) < 5 && secondsToSound <= soundBackWithin)
            ++figures.survived;
    }
    // With no share measured, a whole core is reported, so that missing data does not look like an
    // idle process.
    figures.medianCoreShareWhileGone = coreShares.empty() ? 1 : median(coreShares);
    // The queue is a local of this function, so the installed pointer is cleared before it
    // dangles.
    MainQueue::install(nullptr);

    std::ofstream file(result);
    file << figures.restarts << ' ' << figures.survived << ' ' << figures.worstSecondsToSound << ' '
         << figures.medianCoreShareWhileGone << ' ' << figures.deviceBufferFrames << ' '
         << figures.periodFrames << '\n';
    return 0;
}

} // namespace tilebeat
