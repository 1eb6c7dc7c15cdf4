// The tempo a loop's file name gives.

#include "platform/sound/TempoInName.h"

#include <gtest/gtest.h>
#include <string>

using namespace tilebeat;

namespace {

// The number counts only when "bpm" follows it, directly or after spaces or a hyphen, so the 2 and
// the 3 in "s2 loop 128  bpm take 3" are passed over. Of two tempi the first is taken, and a zero
// counts as no tempo.
TEST(TempoInName, ANumberBeforeBpmInAnyCaseWithOrWithoutASeparator)
{
    struct Case {
        std::string name;
        std::optional<double> bpm;
    };
    for (const auto& [name, bpm] : {
             Case { "drums_95bpm.wav", 95 },
             Case { "Break 174 BPM.flac", 174 },
             Case { "120Bpm.mp3", 120 },
             Case { "pad-87.5-bpm.ogg", 87.5 },
             Case { "s2 loop 128  bpm take 3.wav", 128 },
             Case { "90bpm to 120bpm.wav", 90 },
             Case { "s12.mp3", std::nullopt },
             Case { "bpm.wav", std::nullopt },
             Case { "drums 0bpm.wav", std::nullopt },
             Case { "128 beats per minute.wav", std::nullopt },
             Case { "take.01.120bpm.wav", std::nullopt },
             // Past what a double holds.
             Case { std::string(400, '9') + "bpm.wav", std::nullopt },
         }) {
        // Comparing the optionals whole makes a tempo found where none is expected fail too.
        EXPECT_EQ(tempoInName(name), bpm) << name;
    }
}

} // namespace
