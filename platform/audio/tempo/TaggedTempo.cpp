/*
 * Reads a loop's tempo from two kinds of metadata, each through its own library, and returns the
 * first that tempoInWholeBeats accepts for the length. Both readers run before either answer is
 * tried, and an unreadable file or a missing tag gives no value.
 */
#include "platform/audio/tempo/TaggedTempo.h"

#include "platform/sound/LoopTempoFit.h"

#include <charconv>
#include <fileref.h>
#include <sndfile.h>
#include <tpropertymap.h>

namespace tilebeat {

namespace {

// The acid chunk's tempo. Its beats come first: the tempo beside them is only what they make of the
// length, and may have been rounded.
std::optional<double> acidTempo(const std::string& path, double seconds)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    SF_LOOP_INFO loop {};
    bool found = sf_command(file, SFC_GET_LOOP_INFO, &loop, sizeof loop) == SF_TRUE;
    sf_close(file);
    if (!found)
        return std::nullopt;
    // Eight beats in 4 seconds make 8 * 60 / 4 = 120 beats a minute.
    if (loop.num_beats > 0)
        return loop.num_beats * 60.0 / seconds;
    return loop.bpm;
}

std::optional<double> bpmTag(const std::string& path)
{
    // False skips the audio properties, such as the bit rate, which are not needed here.
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull())
        return std::nullopt;
    auto properties = file.file()->properties();
    auto found = properties.find("BPM");
    if (found == properties.end() || found->second.isEmpty())
        return std::nullopt;
    auto text = found->second.front().stripWhiteSpace().to8Bit(true);
    double bpm = 0;
    // Parsing stops at the first character that is not part of the number, so "120 BPM" gives 120.
    if (std::from_chars(text.data(), text.data() + text.size(), bpm).ec != std::errc())
        return std::nullopt;
    return bpm;
}

} // namespace

std::optional<LoopTempo> taggedTempo(const std::string& path, double seconds)
{
    for (auto tag : { acidTempo(path, seconds), bpmTag(path) }) {
        if (!tag)
            continue;
        if (auto tempo = tempoInWholeBeats(*tag, seconds, TempoSource::Tag))
            return tempo;
    }
    return std::nullopt;
}

} // namespace tilebeat
