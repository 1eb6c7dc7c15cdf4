#include "app/RenderCommand.h"

#include "app/ExitStatus.h"
#include "app/RemovalOnSignal.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/files/WavWriter.h"
#include "platform/audio/tempo/LoopFileTempoFinder.h"
#include "platform/core/Log.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/outputs/OfflineOutput.h"

#include <charconv>
#include <vector>

namespace tilebeat {

namespace {

int fail(const std::string& message)
{
    logError(message);
    return RunTimeFailure;
}

std::string shortest(double number)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
}

// The rate that plays loop `index`, in the file at `path`, at the tempo the command line asks for: `--tempo`
// itself, or `--bpm` over the loop's own tempo; none, once said why, when it cannot be played at that.
std::optional<double> renderRate(const CommandLine& commandLine, std::size_t index, const std::string& path)
{
    if (!commandLine.bpm)
        return commandLine.tempo;
    auto own = tempoOfLoopFile(path);
    if (own.isError()) {
        logError("cannot find the tempo of loop " + std::to_string(index) + ": " + own.error().message);
        return std::nullopt;
    }
    auto rate = *commandLine.bpm / own.value().bpm;
    if (rate < TimePitchNode::minimumRate || rate > TimePitchNode::maximumRate) {
        logError("--bpm " + shortest(*commandLine.bpm) + " is " + shortest(rate) + " times the "
            + shortest(own.value().bpm) + " BPM of loop " + std::to_string(index)
            + ": the rate must be from 1/32 to 32");
        return std::nullopt;
    }
    return rate;
}

} // namespace

int renderLoop(const LoopSource& loops, const CommandLine& commandLine)
{
    const auto& urls = loops.files;
    if (!urls)
        return fail("cannot read " + loops.folder);
    auto index = static_cast<std::size_t>(*commandLine.loop);
    if (index >= urls->size())
        return fail("there is no loop " + std::to_string(index) + ": " + loops.folder + " holds "
            + std::to_string(urls->size()));

    auto rate = renderRate(commandLine, index, (*urls)[index].path());
    if (!rate)
        return RunTimeFailure;

    LinuxAudioSession session;
    auto* output = new OfflineOutput;
    GraphEngine engine(session, std::unique_ptr<OutputDriver>(output), StretchTiming::InCycle);
    auto file = engine.openFile((*urls)[index]);
    if (file.isError())
        return fail("cannot play loop " + std::to_string(index) + ": " + file.error().message);
    auto player = engine.makePlayer(file.value(), FileReopening::Off);
    auto timePitch = engine.makeTimePitch(player, *rate, 0, 8.0);
    auto mixer = engine.makeMixer();
    engine.connect(timePitch, mixer);
    engine.setOutput(mixer);
    if (auto error = engine.start())
        return fail(error->message);
    player->prepare();
    player->setVolume(commandLine.volume);
    // An output that cannot be written fails before the stretch, which can take a while.
    WavWriter wav(*commandLine.outputFile, engine.sampleRate());
    RemovalOnSignal removal(wav.temporaryPath());
    if (auto error = wav.open())
        return fail(error->message);
    // What a play sounds like once the tempo has rested: the loop stretched whole with the offline engine.
    auto& filePlayer = static_cast<FilePlayer&>(*player);
    engine.stretchedCopies().makeNow(filePlayer);
    player->play(0, 0);
    std::vector<float> left(output->periodFrames());
    std::vector<float> right(output->periodFrames());
    std::size_t written = 0;
    while (filePlayer.isPlaying()) {
        output->pull(left.data(), right.data(), left.size());
        // The play starts on the first frame pulled; it may end inside the last period.
        auto played = filePlayer.renderedFrames() - written;
        if (auto error = wav.write(left.data(), right.data(), played))
            return fail(error->message);
        written += played;
    }
    if (auto error = wav.finish())
        return fail(error->message);
    return Success;
}

} // namespace tilebeat
