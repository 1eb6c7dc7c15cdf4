// A session manager's client id made a JACK client's name, against the JACK library's own limit.

#include "platform/jack/JackClientName.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

using namespace tilebeat;

namespace {

TEST(JackClientName, ReplacesWhatWouldBreakAPortsNameAndCutsToWhatJackAllows)
{
    auto longest = static_cast<std::size_t>(jack_client_name_size()) - 2;
    struct Case {
        std::string wanted;
        std::string name;
    };
    for (const auto& [wanted, name] : std::initializer_list<Case> {
             { "nTEST", "nTEST" },
             { ":out_1", "_out_1" },
             { "a:b c:out_1", "a_b c_out_1" },
             { "x\x1b]0;title\a\x1b[2J\ny\x7f", "x_]0;title__[2J_y_" },
             { "", "tilebeat" },
             { "Ünïcödé", "Ünïcödé" },
             { std::string(401, 'n'), std::string(longest, 'n') },
             // A two-byte character that would straddle the limit goes whole.
             { std::string(longest - 1, 'n') + "é", std::string(longest - 1, 'n') },
         }) {
        SCOPED_TRACE(wanted);
        EXPECT_EQ(jackClientName(wanted), name);
    }
}

} // namespace
