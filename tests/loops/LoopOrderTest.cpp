/*
 * Pins down how a loop's number is read from its file name and how loops are ordered by it. One
 * table feeds names straight to loopNumber, including malformed and out-of-range ones. The
 * ordering tests go through sortedNames, which wraps bare names in paths, sorts them in place and
 * strips the paths again, so expectations stay plain file names.
 */
#include "loops/LoopOrder.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

struct NumberCase {
    const char* fileName;
    // Empty when the name yields no number, which is distinct from any value, negative ones
    // included.
    std::optional<std::int64_t> number;
};

class LoopNumber : public testing::TestWithParam<NumberCase> { };

TEST_P(LoopNumber, IsReadFromTheTextAfterTheLastLowercaseSBeforeTheFirstDot)
{
    EXPECT_EQ(loopNumber(GetParam().fileName), GetParam().number) << GetParam().fileName;
}

// With no lowercase s the whole stem is read, so "12.mp3" gives 12 but "S4.mp3" gives nothing. One
// past either 64-bit limit must be refused, not wrapped or clamped.
INSTANTIATE_TEST_SUITE_P(FileNames, LoopNumber,
    testing::Values(NumberCase { "s1.mp3", 1 }, NumberCase { "s10.mp3", 10 }, NumberCase { "loops7.mp3", 7 },
        NumberCase { "s3.take2.mp3", 3 }, NumberCase { "12.mp3", 12 }, NumberCase { "s+5.mp3", 5 },
        NumberCase { "s-5.mp3", -5 }, NumberCase { "s007", 7 }, NumberCase { "S4.mp3", std::nullopt },
        NumberCase { "s9223372036854775807.mp3", INT64_MAX },
        NumberCase { "s-9223372036854775808.mp3", INT64_MIN },
        NumberCase { "s9223372036854775808.mp3", std::nullopt }, NumberCase { "s.mp3", std::nullopt },
        NumberCase { "s+.mp3", std::nullopt }, NumberCase { "s+-5.mp3", std::nullopt },
        NumberCase { "s 5.mp3", std::nullopt }, NumberCase { "s5x.mp3", std::nullopt },
        NumberCase { "drums.mp3", std::nullopt }, NumberCase { "", std::nullopt }));

std::vector<std::string> sortedNames(std::initializer_list<const char*> names)
{
    std::vector<Url> urls;
    for (auto* name : names)
        urls.emplace_back(std::string("/loops/") + name);
    sortInLoopOrder(urls);
    std::vector<std::string> result;
    for (const auto& url : urls)
        result.push_back(url.lastPathComponent());
    return result;
}

TEST(LoopOrder, IsNumericNotAlphabetical)
{
    EXPECT_EQ(sortedNames({ "s2.mp3", "s10.mp3", "s1.mp3" }),
        (std::vector<std::string> { "s1.mp3", "s2.mp3", "s10.mp3" }));
}

TEST(LoopOrder, PutsUnnumberedFilesLastAndBreaksTiesByFileName)
{
    // loops2 and s2 both number 2, so the name decides. The largest number still precedes alpha,
    // so it can't double as the mark for "unnumbered".
    EXPECT_EQ(sortedNames({ "zebra.mp3", "s2.mp3", "loops2.mp3", "s-1.mp3", "alpha.mp3",
                  "s9223372036854775807.mp3" }),
        (std::vector<std::string> {
            "s-1.mp3", "loops2.mp3", "s2.mp3", "s9223372036854775807.mp3", "alpha.mp3", "zebra.mp3" }));
}

} // namespace
