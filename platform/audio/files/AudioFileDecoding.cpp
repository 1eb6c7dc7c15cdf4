/*
 * Chooses a decoder by extension and offers two paths: check now and decode later through the
 * returned function, or do both at once. Either way, standard exceptions become an error that
 * names the file.
 */
#include "platform/audio/files/AudioFileDecoding.h"

#include "platform/audio/files/DecodingFailure.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/audio/files/SoundFileDecoder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

namespace tilebeat {

namespace {

bool isMp3(const std::string& path)
{
    auto extension = std::filesystem::path(path).extension().string();
    // Case is folded, so ".MP3" matches too; taking unsigned char keeps std::tolower defined for
    // bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mp3";
}

} // namespace

ErrorOr<AudioFileDecoding> openAudioFile(const std::string& path)
{
    return withoutThrowing(path, [&]() -> ErrorOr<AudioFileDecoding> {
        if (!isMp3(path)) {
            if (auto error = checkSoundFile(path))
                return *error;
            return AudioFileDecoding([path](unsigned sampleRate) {
                // Guarded again, because this runs after the outer guard has returned.
                return withoutThrowing(path, [&] { return decodeSoundFile(path, sampleRate); });
            });
        }
        auto mp3 = OpenMp3::open(path);
        if (mp3.isError())
            return mp3.error();
        // Shared, because std::function needs a copyable callable and OpenMp3 only moves; the
        // stream stays open while the function or a copy of it lives.
        auto opened = std::make_shared<OpenMp3>(std::move(mp3.value()));
        return AudioFileDecoding([opened](unsigned sampleRate) {
            return withoutThrowing(opened->path(), [&] { return decodeMp3(*opened, sampleRate); });
        });
    });
}

ErrorOr<DecodedAudio> decodeAudioFile(const std::string& path, unsigned sampleRate)
{
    return withoutThrowing(
        path, [&] { return isMp3(path) ? decodeMp3(path, sampleRate) : decodeSoundFile(path, sampleRate); });
}

} // namespace tilebeat
