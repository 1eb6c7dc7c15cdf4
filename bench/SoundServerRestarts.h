#pragma once

// Restarting a private PipeWire session under a playing loop, on each output path, in a process of its
// own: the JACK path runs with PipeWire's libjack, as `pw-jack` runs a program.

#include <filesystem>
#include <string>

namespace tilebeat {

struct SoundServerRestarts {
    int restarts = 0;
    // The loop played again at its pitch within two seconds of the sink's return.
    int survived = 0;
    double worstSecondsToSound = 0;
    // The process's share of one core while the session was gone, median of the restarts.
    double medianCoreShareWhileGone = 0;
    // What the device path asks PipeWire's PulseAudio server to buffer, and the period it runs at.
    double deviceBufferFrames = 0;
    double periodFrames = 0;
};

// `path` is "pipewire", "device" or "jack".
SoundServerRestarts measureSoundServerRestarts(const std::string& path, const std::filesystem::path& log);

// The measuring process's side: writes the figures to `result`.
constexpr auto soundServerCommand = "sound-server-restarts";
int runSoundServerRestarts(const std::string& path, const std::filesystem::path& result);

} // namespace tilebeat
