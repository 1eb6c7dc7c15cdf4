#pragma once

#include "loops/GridSettings.h"
#include "platform/sound/AudioOutputChoice.h"
#include "platform/sound/OutputConnection.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tilebeat {

enum class Command {
    Open, // the application window
    List, // print the loops in loop order
    Render, // play one loop through the graph into a WAV file
};

struct CommandLine {
    Command command = Command::Open;
    std::optional<std::string> resourcesDirectory;
    // A folder of the user's own loops, in place of the bundle's.
    std::optional<std::string> loopFolder;
    AudioOutputChoice audioOutput = AudioOutputChoice::Automatic;
    OutputConnection outputConnection = OutputConnection::Playback;
    // The window only: the quantise setting it starts with, which it keeps from then on.
    std::optional<Quantize> quantize;
    bool helpRequested = false;
    bool versionRequested = false;
    // List only: each loop's tempo, beats and play mode beside its name.
    bool longListing = false;
    // Render only.
    std::optional<long long> loop;
    double tempo = 1.0;
    // The session tempo that the loop plays at, from its own tempo: in place of `tempo`.
    std::optional<double> bpm;
    double volume = 1.0;
    std::optional<std::string> outputFile;
};

struct CommandLineError {
    std::string message;
};

// Reads the arguments after the program name. An option's value is the next argument, or follows an
// '=' in the same one (--audio=jack). Arguments that Qt understands are not accepted here: the
// application takes only its own.
std::variant<CommandLine, CommandLineError> parseCommandLine(const std::vector<std::string>& arguments);

// The text that --help prints.
std::string usageText();

} // namespace tilebeat
