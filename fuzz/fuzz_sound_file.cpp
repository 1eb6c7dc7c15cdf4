// The path every loop that is not an mp3 takes: the check made when it is opened, then the decoding at the
// file's own rate, and at the output's (through the rate converter) when that fits the fuzzer's memory.

#include "fuzz/DecodedAudioCheck.h"
#include "fuzz/InputFile.h"
#include "platform/audio/files/SoundFileDecoder.h"

namespace {

// Frames at the output's rate past which a file's own length, not its damage, would take the memory.
constexpr double mostConvertedFrames = 1 << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputFile file(data, size);
    if (tilebeat::checkSoundFile(file.path()))
        return 0;
    auto decoded = tilebeat::decodeSoundFile(file.path(), std::nullopt);
    expectBoundedStereo(decoded);
    if (decoded.isError())
        return 0;
    const auto& audio = decoded.value();
    if (static_cast<double>(audio.frameCount()) * 48000 / audio.sampleRate < mostConvertedFrames)
        expectBoundedStereo(tilebeat::decodeSoundFile(file.path(), 48000));
    return 0;
}
