/*
 * Checks the natural, case-insensitive name order, first on pairs of names and then on a real
 * folder listing. Each pair is compared both ways round, and a name is compared with itself,
 * because sorting needs a strict order. The last test writes files to disk and expects
 * loopFilesInFolder to return them in that same order.
 */
#include "loops/LoopFolder.h"
#include "loops/NaturalOrder.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

struct OrderCase {
    const char* before;
    const char* after;
};

class NaturalOrder : public testing::TestWithParam<OrderCase> { };

TEST_P(NaturalOrder, PutsTheFirstNameBeforeTheSecond)
{
    EXPECT_TRUE(isNaturallyBefore(GetParam().before, GetParam().after));
    EXPECT_FALSE(isNaturallyBefore(GetParam().after, GetParam().before));
}

// Digit runs compare by value: 007 is below 8, and 01 precedes 1 only as a tie-break. The 20- and
// 21-digit numbers exceed 64 bits, so converting them to integers would overflow.
INSTANTIATE_TEST_SUITE_P(Names, NaturalOrder,
    testing::Values(OrderCase { "kick2.wav", "kick10.wav" }, OrderCase { "Bass9.wav", "drums7.wav" },
        OrderCase { "drums7.wav", "Drums10.wav" }, OrderCase { "kick.wav", "kick1.wav" },
        OrderCase { "kick 2.wav", "kick2.wav" }, OrderCase { "s1.take2.wav", "s1.take10.wav" },
        OrderCase { "s007.wav", "s8.wav" }, OrderCase { "s01.wav", "s1.wav" }, OrderCase { "Kick.wav", "kick.wav" },
        OrderCase { "BongoHi-Hardest.wav", "BongoHi-Soft.wav" }, OrderCase { "BongoHi-Softest.wav", "BongoLo-Hardest.wav" },
        OrderCase { "loop99999999999999999999.wav", "loop100000000000000000000.wav" },
        OrderCase { "", "a" }));

TEST(NaturalOrder, IsNotStrictWithANameAndItself)
{
    EXPECT_FALSE(isNaturallyBefore("kick10.wav", "kick10.wav"));
}

TEST(NaturalOrder, AFoldersLoopsAreListedInIt)
{
    TemporaryDirectory folder;
    // Created out of order, so the listing can't pass by creation order.
    for (auto* name : { "drums7.wav", "Bass9.wav", "drums10.wav", "Loop 12.wav", "kick1.wav", "kick10.wav",
             "kick2.wav", "loop_3.wav" })
        std::ofstream(folder.path() / name) << "audio";
    auto files = loopFilesInFolder(folder.path());
    // Stops here on failure, before the result is dereferenced below.
    ASSERT_TRUE(files);
    std::vector<std::string> names;
    for (const auto& url : *files)
        names.push_back(url.lastPathComponent());
    // The space in "Loop 12" sorts before the underscore in "loop_3", so 12 and 3 are never
    // compared.
    EXPECT_EQ(names,
        (std::vector<std::string> { "Bass9.wav", "drums7.wav", "drums10.wav", "kick1.wav", "kick2.wav",
            "kick10.wav", "Loop 12.wav", "loop_3.wav" }));
}

} // namespace
