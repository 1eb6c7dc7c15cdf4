/*
 * Sends a path to the mp3 or the sound file functions through one shared extension test, so
 * checking and decoding the same path use the same decoder.
 */
#include "platform/audio/AudioFileDecoding.h"

#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/SoundFileDecoder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tilebeat {

namespace {

bool isMp3(const std::string& path)
{
    auto extension = std::filesystem::path(path).extension().string();
    // Lower-casing lets "Beat.MP3" match; the unsigned char parameter keeps bytes above 127 from
    // reaching tolower as negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mp3";
}

} // namespace

std::optional<Error> checkAudioFile(const std::string& path)
{
    return isMp3(path) ? checkMp3(path) : checkSoundFile(path);
}

ErrorOr<DecodedAudio> decodeAudioFile(const std::string& path, unsigned sampleRate)
{
    return isMp3(path) ? decodeMp3(path, sampleRate) : decodeSoundFile(path, sampleRate);
}

} // namespace tilebeat
