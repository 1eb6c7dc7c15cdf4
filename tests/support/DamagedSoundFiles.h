#pragma once

// Sound files damaged or unusual in the ways that files met in a loop folder are (a download not
// finished, a file written to a pipe, a header that lies), made from one second of a tone, with what
// tilebeat makes of each.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tilebeat {

struct DamagedSoundFile {
    // A file name, whose extension picks the decoder.
    std::string name;
    std::string bytes;
    // The file's own rate.
    unsigned sampleRate;
    // How many frames it yields at its own rate; both 0 for a file that is an unreadable loop.
    std::size_t fewestFrames;
    std::size_t mostFrames;
    // Part of the one line on standard error that a file that plays writes, or of the error that makes
    // a file unreadable; empty for a file that plays silently, or whose error is libsndfile's own.
    std::string said;

    bool isUnreadable() const { return mostFrames == 0; }
};

// Made with libsndfile and lame in `scratch`, then damaged.
std::vector<DamagedSoundFile> damagedSoundFiles(const std::filesystem::path& scratch);

} // namespace tilebeat
