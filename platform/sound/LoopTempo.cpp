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
    return "length";
}

} // namespace tilebeat
