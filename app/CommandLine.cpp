/*
 * Turns the argument list into either a CommandLine or one error message. A first word of list or
 * render picks the command; a single loop then reads the rest, accepting an option only where that
 * command takes it. Values go through small parsers that return nothing for bad text, and the
 * caller words the refusal. Checks that involve several options wait until the loop is over. The
 * help text below repeats the accepted words and ranges by hand.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cmath>

namespace tilebeat {

namespace {

// The whole text must be one number: 12x stops before the x and is refused, as are an empty text,
// a leading space or plus sign, and a value too large for the type.
template<typename Number> std::optional<Number> parseNumber(const std::string& text)
{
    Number number {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // from_chars also reads inf and nan. A nan would slip through the caller's range test, since
    // both of its comparisons are false.
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(number))
            return std::nullopt;
    }
    return number;
}

// A render at a tempo near zero would never end, and a gain past 16 (+24 dB) only makes noise.
struct Range {
    double lowest;
    double highest;
    // Completes the message "must be a number ...", so it has to change along with the bounds.
    const char* text;
};
// Typing 1/32 is itself refused, as parsing stops at the slash; the lowest rate is typed 0.03125,
// which equals the bound and passes.
constexpr Range tempoRange { 1.0 / 32, 32, "from 1/32 to 32" };
constexpr Range volumeRange { 0, 16, "from 0 to 16" };
constexpr Range bpmRange { 1, 1000, "from 1 to 1000" };

// Words match exactly, case included; the caller's message and the usage text list the same words.
std::optional<AudioOutputChoice> parseAudioOutput(const std::string& text)
{
    if (text == "auto")
        return AudioOutputChoice::Automatic;
    if (text == "jack")
        return AudioOutputChoice::Jack;
    if (text == "pipewire")
        return AudioOutputChoice::PipeWire;
    if (text == "device")
        return AudioOutputChoice::Device;
    if (text == "null")
        return AudioOutputChoice::Null;
    return std::nullopt;
}

std::optional<OutputConnection> parseOutputConnection(const std::string& text)
{
    if (text == "playback")
        return OutputConnection::Playback;
    if (text == "none")
        return OutputConnection::None;
    return std::nullopt;
}

} // namespace

// The first refused argument ends the parse with its message. An option given twice keeps its last
// value: --loop 1 --loop 2 renders loop 2.
std::variant<CommandLine, CommandLineError> parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    bool tempoGiven = false;
    std::size_t next = 0;
    // Only the first argument can name a command. After --audio jack, or written ./list, the same
    // word is the window's loop folder.
    if (next < arguments.size() && arguments[next] == "list") {
        result.command = Command::List;
        ++next;
    } else if (next < arguments.size() && arguments[next] == "render") {
        result.command = Command::Render;
        ++next;
    }

    bool rendering = result.command == Command::Render;
    bool opening = result.command == Command::Open;
    for (; next < arguments.size(); ++next) {
        std::string option = arguments[next];
        std::optional<std::string> value;
        // Short options take a value after '=' as long ones do: -o=FILE.
        if (auto equals = option.find('='); option.starts_with("-") && equals != std::string::npos) {
            // The split is at the first '=', so --loops=a=b gives the value a=b. The value is
            // copied before the option is cut short, and --loops= gives an empty value instead of
            // taking the next argument.
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        if (option == "--help" || option == "-h" || option == "--version") {
            if (value)
                return CommandLineError { option + " takes no value" };
            (option == "--version" ? result.versionRequested : result.helpRequested) = true;
            // Reading goes on, so a bad argument after --help is still refused.
            continue;
        }
        if (option == "--long" && result.command == Command::List) {
            if (value)
                return CommandLineError { option + " takes no value" };
            result.longListing = true;
            continue;
        }
        // The window's one plain argument is the loop folder.
        if (result.command == Command::Open && !option.starts_with("-") && !result.loopFolder) {
            // A second plain argument finds the folder already set and ends as an unknown
            // argument.
            result.loopFolder = option;
            continue;
        }
        // An option of another command counts as unknown: --tempo without render, or --quantize
        // with list.
        bool takesValue = option == "--resources" || option == "--audio" || option == "--connect"
            || option == "--loops" || (opening && option == "--quantize")
            || (rendering
                && (option == "--loop" || option == "--tempo" || option == "--bpm" || option == "--volume"
                    || option == "-o"));
        if (!takesValue)
            return CommandLineError { "unknown argument '" + arguments[next] + "'" };
        if (!value) {
            if (next + 1 == arguments.size())
                return CommandLineError { option + " needs a value" };
            // The value is taken whatever it looks like, so --loop -1 reaches the check for
            // negative numbers. Advancing next here keeps the loop from reading the value as an
            // argument of its own.
            value = arguments[++next];
        }

        if (option == "--resources") {
            result.resourcesDirectory = *value;
        } else if (option == "--loops") {
            result.loopFolder = *value;
        } else if (option == "--audio") {
            auto choice = parseAudioOutput(*value);
            if (!choice)
                return CommandLineError { "--audio must be auto, jack, pipewire, device or null, not '"
                    + *value + "'" };
            result.audioOutput = *choice;
        } else if (option == "--connect") {
            auto connection = parseOutputConnection(*value);
            if (!connection)
                return CommandLineError { "--connect must be playback or none, not '" + *value + "'" };
            result.outputConnection = *connection;
        } else if (option == "--loop") {
            auto loop = parseNumber<long long>(*value);
            // No upper limit is tested, as the number of loops is not known here.
            if (!loop || *loop < 0)
                return CommandLineError { "--loop must be a loop number from 0, not '" + *value + "'" };
            result.loop = loop;
        } else if (option == "--quantize") {
            result.quantize = quantizeNamed(*value);
            if (!result.quantize)
                return CommandLineError { "--quantize must be off, beat or bar, not '" + *value + "'" };
        } else if (option == "--tempo" || option == "--bpm" || option == "--volume") {
            auto& range = option == "--tempo" ? tempoRange : option == "--bpm" ? bpmRange : volumeRange;
            auto number = parseNumber<double>(*value);
            if (!number || *number < range.lowest || *number > range.highest)
                return CommandLineError { option + " must be a number " + range.text + ", not '" + *value
                    + "'" };
            if (option == "--tempo") {
                result.tempo = *number;
                // The default rate of 1 cannot show whether --tempo 1 was typed, so a flag records
                // it for the clash with --bpm.
                tempoGiven = true;
            } else if (option == "--bpm") {
                result.bpm = *number;
            } else {
                result.volume = *number;
            }
        } else {
            // Only -o is left here, since takesValue let nothing else through. An option added
            // there needs its own branch above, or its value would become the output file.
            result.outputFile = *value;
        }
    }

    // Tested after the loop so that the order of the two options does not matter.
    if (tempoGiven && result.bpm)
        return CommandLineError { "--tempo and --bpm cannot be given together: each sets the render's rate" };
    // A request for help or the version needs neither option, so render --help is accepted alone.
    if (rendering && !result.helpRequested && !result.versionRequested) {
        if (!result.loop)
            return CommandLineError { "render needs --loop N" };
        if (!result.outputFile)
            return CommandLineError { "render needs -o FILE.wav" };
    }
    return result;
}

std::string usageText()
{
    return "Usage:\n"
           "  tilebeat [FOLDER] [--resources DIR] [--audio auto|jack|pipewire|device|null] [--connect "
           "playback|none]\n"
           "           [--quantize off|beat|bar]\n"
           "      Opens the loop player, on the loops of FOLDER when one is given (and remembered).\n"
           "  tilebeat list [--long] [--loops FOLDER] [--resources DIR]\n"
           "      Prints the loops in loop order, one file name a line; with --long, tab-separated\n"
           "      beside it, its tempo in BPM, its length in beats, where the tempo came from (tag,\n"
           "      name, detected or length) and its play mode.\n"
           "  tilebeat render --loop N [--tempo R | --bpm B] [--volume V] [--loops FOLDER]\n"
           "           [--resources DIR] -o FILE.wav\n"
           "      Plays loop N through the audio graph into a 32-bit float stereo WAV file.\n"
           "\n"
           "Options:\n"
           "  --resources DIR   the loops, tile images and layouts (default: the installed data)\n"
           "  --loops FOLDER    the user's own loops (mp3, WAV, FLAC, Ogg, Opus, AIFF) in place of the "
           "bundle's\n"
           "  --audio OUTPUT    where the sound goes; auto tries JACK, PipeWire, the device, then none\n"
           "  --connect WHERE   playback (the default) connects the JACK ports to the sound card; none\n"
           "                    leaves them to you\n"
           "  --quantize WHERE  where a tap starts while a loop plays: off (at once), beat or bar; the\n"
           "                    window starts with it and remembers it\n"
           "  --long            list each loop's tempo, beats, the tempo's source and play mode\n"
           "  --tempo R         the render's playback rate, from 1/32 to 32 (default 1)\n"
           "  --bpm B           the render's session tempo, from 1 to 1000: the rate is B over the\n"
           "                    loop's own tempo (see list --long)\n"
           "  --volume V        the render's gain, from 0 to 16 (default 1)\n"
           "  --help            prints this text\n"
           "  --version         prints the version and the licence\n"
           "\n"
           "An option's value may also follow an '=': --audio=jack.\n"
           "Exit status: 0 on success, 1 when running fails (a loop or directory that cannot be read, an\n"
           "output that cannot be opened or written), 2 when the command line is refused.\n";
}

} // namespace tilebeat
