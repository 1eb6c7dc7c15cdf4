// The path every loop file takes: the check made when it is opened, then the decoding, at the
// engine's rate and at another one (through the rate converter).

#include "fuzz/InputFile.h"
#include "platform/audio/Mp3Decoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputFile file(data, size);
    if (tilebeat::checkMp3(file.path()))
        return 0;
    for (unsigned rate : { 44100u, 48000u }) {
        auto decoded = tilebeat::decodeMp3(file.path(), rate);
        if (!decoded.isError() && decoded.value().left.size() != decoded.value().right.size())
            std::abort();
    }
    return 0;
}
