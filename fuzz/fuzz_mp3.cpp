// The path every mp3 loop takes: the check made when it is opened, then the decoding at the file's own
// rate, and at another one (through the rate converter).

#include "fuzz/DecodedAudioCheck.h"
#include "fuzz/InputFile.h"
#include "platform/audio/files/Mp3Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputFile file(data, size);
    auto opened = tilebeat::OpenMp3::open(file.path());
    if (opened.isError())
        return 0;
    expectBoundedStereo(opened.value().decode());
    expectBoundedStereo(tilebeat::decodeMp3(file.path(), 48000));
    return 0;
}
