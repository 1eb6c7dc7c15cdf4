#pragma once

#include "platform/core/Error.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tilebeat {

// Writes a 32-bit float stereo WAV file. The file appears under its name only once `finish` succeeds:
// until then it is written beside it under a temporary name, which is removed when the writer is
// destroyed unfinished.
class WavWriter {
public:
    WavWriter(std::filesystem::path, unsigned sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    std::optional<Error> open();
    void write(const float* left, const float* right, std::size_t frames);
    std::optional<Error> finish();

private:
    void writeHeader();

    std::filesystem::path m_path;
    std::filesystem::path m_temporaryPath;
    unsigned m_sampleRate;
    std::ofstream m_file;
    std::uint32_t m_frames = 0;
    bool m_finished = false;
};

} // namespace tilebeat
