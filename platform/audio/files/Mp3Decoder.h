#pragma once

// Reads mp3 files with libmpg123 as the `mpg123` command does, gapless: a file whose lame tag gives its
// encoder delay and padding decodes to exactly the frames of the source it was made from; a file without
// one (lame leaves it out when the bit rate is too low to hold it) decodes to all of its frames. Mono is
// duplicated to both channels.

#include "platform/audio/files/DecodedAudio.h"
#include "platform/core/ErrorOr.h"

#include <memory>
#include <string>

namespace tilebeat {

// An mp3 file whose first frame has been read. Decoding it may then happen on any one thread.
class OpenMp3 {
public:
    // Refuses what is not a file, or does not begin with an mp3 frame.
    [[nodiscard]] static ErrorOr<OpenMp3> open(const std::string& path);

    OpenMp3(OpenMp3&&) noexcept;
    OpenMp3& operator=(OpenMp3&&) noexcept;
    ~OpenMp3();

    // Decodes the whole file, at its own rate, once. A file whose lame tag disagrees with its frames (it
    // was cut short, or several mp3 files were joined into it) decodes as its frames are, with one line on
    // standard error saying so. Frames that cannot be decoded are an error.
    [[nodiscard]] ErrorOr<DecodedAudio> decode();
    const std::string& path() const;

private:
    struct Stream;
    explicit OpenMp3(std::unique_ptr<Stream>);

    std::unique_ptr<Stream> m_stream;
};

// Decodes the open file, then converts it to `sampleRate`.
[[nodiscard]] ErrorOr<DecodedAudio> decodeMp3(OpenMp3&, unsigned sampleRate);
// Opens and decodes the file, then converts it to `sampleRate`.
[[nodiscard]] ErrorOr<DecodedAudio> decodeMp3(const std::string& path, unsigned sampleRate);

} // namespace tilebeat
