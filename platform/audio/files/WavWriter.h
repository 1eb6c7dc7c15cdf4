#pragma once

#include "platform/core/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tilebeat {

// Writes a 32-bit float stereo WAV file (RF64 past 4 GiB). A new or regular file appears under its name
// only once `finish` succeeds: until then it is written beside it under a temporary name, which is
// removed when the writer is destroyed unfinished. What exists and is not a regular file is never
// replaced: a FIFO or a character device (a terminal, /dev/stdout on a pipe, /dev/null) is written into,
// through an unnamed temporary file when it cannot seek back to the header; anything else is refused.
class WavWriter {
public:
    WavWriter(std::filesystem::path, unsigned sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    [[nodiscard]] std::optional<Error> open();
    [[nodiscard]] std::optional<Error> write(const float* left, const float* right, std::size_t frames);
    [[nodiscard]] std::optional<Error> finish();

    // The temporary file that `open` makes beside the target, for removal when the render is
    // interrupted; none when the target is written into.
    std::optional<std::filesystem::path> temporaryPath() const;

private:
    enum class Delivery {
        // Into a temporary file beside the target, renamed over it at the end.
        Renamed,
        // Straight into the target, which can seek back to the header.
        Straight,
        // Into an unnamed temporary file, copied into the target at the end.
        Copied,
    };

    [[nodiscard]] std::optional<Error> failure(const std::string& problem) const;

    std::filesystem::path m_path;
    std::filesystem::path m_temporaryPath;
    unsigned m_sampleRate;
    Delivery m_delivery = Delivery::Renamed;
    // Why the target cannot be written, found before anything is opened.
    std::optional<Error> m_refusal;
    int m_file = -1;
    int m_target = -1;
    std::uint64_t m_frames = 0;
    bool m_finished = false;
};

} // namespace tilebeat
