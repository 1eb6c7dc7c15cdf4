#include "audiobus/FourCharCode.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

TEST(FourCharCode, PacksTheFourBytesFirstByteMostSignificant)
{
    struct Case {
        const char* text;
        std::uint32_t code;
    };
    for (auto [text, code] : {
             Case { "aurg", 0x61757267 },
             Case { "AURG", 0x41555247 },
             // Two characters of two bytes each in UTF-8: the bytes count, not the characters.
             Case { "\u00e9\u00e8", 0xC3A9C3A8 },
             Case { "\x7f\x80\xfe\xff", 0x7F80FEFF },
         }) {
        EXPECT_EQ(fourCharCode(text), code) << text;
    }
}

TEST(FourCharCodeDeathTest, StopsTheProgramUnlessTheTextIsFourBytes)
{
    // Four characters of which one takes two bytes is five bytes.
    for (auto* text : { "", "abc", "abcde", "\u00e9abc", "\u00e9\u00e9\u00e9" })
        EXPECT_DEATH(fourCharCode(text), "four-character code must be 4 bytes") << text;
}

} // namespace
