/*
 * Prints the loop names, and for a long listing joins each name with a tempo found by a background
 * job and with the user's settings for that loop. Jobs and files share one index, which keeps the
 * lines in loop order whichever job ends first.
 */
#include "app/ListCommand.h"

#include "app/ExitStatus.h"
#include "platform/audio/tempo/LoopFileTempoFinder.h"
#include "platform/core/EscapedText.h"
#include "platform/core/Log.h"
#include "platform/pool/DecodeJob.h"
#include "platform/settings/LoopSettingsFile.h"

#include <charconv>
#include <iostream>

namespace tilebeat {

namespace {

using FoundTempo = ErrorOr<LoopTempo>;

std::shared_ptr<DecodeJob<FoundTempo>> findTempo(const std::string& path)
{
    return DecodeJob<FoundTempo>::start([path] { return tempoOfLoopFile(path); });
}

// Rounds to one decimal with a point in every locale: 120.26 becomes 120.3.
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
    // The short listing returns before a tempo job starts or the settings are opened.
    if (!commandLine.longListing) {
        for (const auto& url : *loops.files)
            std::cout << escapedControlCharacters(url.lastPathComponent()) << "\n";
        return Success;
    }

    std::vector<std::shared_ptr<DecodeJob<FoundTempo>>> tempi;
    // Every job is started before the first result is asked for, so that the decoding can overlap.
    for (const auto& url : *loops.files)
        tempi.push_back(findTempo(url.path()));
    // Read only: a listing changes no setting.
    LoopSettingsFile settings(LoopSettingsFile::standardLocation(), LoopSettingsFile::Saving::WhenAsked);
    int status = Success;
    for (std::size_t index = 0; index < tempi.size(); ++index) {
        const auto& file = (*loops.files)[index];
        std::cout << escapedControlCharacters(file.lastPathComponent()) << "\t";
        auto setting = settings.settingOf(loopSettingsKey(file, loops.bundled));
        const auto& tempo = tempi[index]->result();
        if (tempo.isError()) {
            // Sends out the file name already written, so that it comes before the error message.
            std::cout.flush();
            logError(tempo.error().message);
            std::cout << "-\t-\t-";
            // The failure is remembered while the remaining loops are still listed.
            status = RunTimeFailure;
        } else {
            auto own = tempoWithSetting(tempo.value(), setting);
            std::cout << oneDecimal(own.bpm) << "\t" << own.beats << "\t" << tempoSourceName(own.source);
        }
        std::cout << "\t" << nameOf(setting.playMode.value_or(PlayMode::Once)) << "\n";
    }
    return status;
}

} // namespace tilebeat
