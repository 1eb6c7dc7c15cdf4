#include "app/ListCommand.h"

#include "app/ExitStatus.h"
#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/audio/tempo/LoopFileTempoFinder.h"
#include "platform/core/EscapedText.h"
#include "platform/core/Log.h"
#include "platform/pool/DecodeJob.h"

#include <charconv>
#include <iostream>

namespace tilebeat {

namespace {

// Any rate will do for finding a tempo: the one most loops are at, so that few need converting.
constexpr unsigned listeningRate = 44100;

using FoundTempo = ErrorOr<LoopTempo>;

std::shared_ptr<DecodeJob<FoundTempo>> findTempo(const std::string& path)
{
    return DecodeJob<FoundTempo>::start([path]() -> FoundTempo {
        auto audio = decodeAudioFile(path, listeningRate);
        if (audio.isError())
            return audio.error();
        const auto& frames = audio.value();
        return LoopFileTempoFinder().tempoOf(path, frames.left, frames.right, frames.sampleRate);
    });
}

std::string oneDecimal(double number)
{
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

} // namespace

int listLoops(const LoopSource& loops, const CommandLine& commandLine)
{
    if (!loops.files) {
        logError("cannot read " + loops.folder);
        return RunTimeFailure;
    }
    if (!commandLine.longListing) {
        for (const auto& url : *loops.files)
            std::cout << escapedControlCharacters(url.lastPathComponent()) << "\n";
        return Success;
    }

    std::vector<std::shared_ptr<DecodeJob<FoundTempo>>> tempi;
    for (const auto& url : *loops.files)
        tempi.push_back(findTempo(url.path()));
    int status = Success;
    for (std::size_t index = 0; index < tempi.size(); ++index) {
        std::cout << escapedControlCharacters((*loops.files)[index].lastPathComponent()) << "\t";
        const auto& tempo = tempi[index]->result();
        if (tempo.isError()) {
            std::cout.flush();
            logError(tempo.error().message);
            std::cout << "-\t-\t-";
            status = RunTimeFailure;
        } else {
            std::cout << oneDecimal(tempo.value().bpm) << "\t" << tempo.value().beats << "\t"
                      << tempoSourceName(tempo.value().source);
        }
        // Every loop plays once: it is the one play mode there is.
        std::cout << "\tonce\n";
    }
    return status;
}

} // namespace tilebeat
