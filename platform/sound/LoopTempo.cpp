/*
 * Turns tempo sources into their listing words and back, the way back by comparing with the words
 * of the way there.
 */
#include "platform/sound/LoopTempo.h"

namespace tilebeat {

std::string_view tempoSourceName(TempoSource source)
{
    switch (source) {
    case TempoSource::Set:
        return "set";
    case TempoSource::Tag:
        return "tag";
    case TempoSource::Name:
        return "name";
    case TempoSource::Detected:
        return "detected";
    case TempoSource::Length:
        return "length";
    }
    // Reached only by a value that is none of the enumerators.
    return "length";
}

std::optional<TempoSource> tempoSourceNamed(std::string_view name)
{
    // A new source must be added here too, or its word gives none.
    for (auto source : { TempoSource::Set, TempoSource::Tag, TempoSource::Name, TempoSource::Detected,
             TempoSource::Length }) {
        if (tempoSourceName(source) == name)
            return source;
    }
    return std::nullopt;
}

} // namespace tilebeat
