// The beat grid's settings in a real defaults file and a session's state file.

#include "loops/GridSettings.h"
#include "platform/settings/DefaultsFile.h"
#include "platform/settings/SessionDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// A field set here to its default would pass the round trips below even if store() left it out, so
// a field added to GridSettings belongs here with a value other than its default.
const GridSettings changed {
    .matchTempos = true, .quantize = Quantize::Beat, .beatsPerBar = 3, .legato = true
};

TEST(GridSettingsFile, TheSettingsComeBackFromTheDefaultsFileAsTheyWereStored)
{
    TemporaryDirectory directory;
    auto file = directory.path() / "defaults.plist";
    // No file exists at this path yet, and reading it gives the defaults rather than a failure.
    EXPECT_EQ(GridSettings::storedIn(DefaultsFile(file)), GridSettings {});
    DefaultsFile defaults(file);
    changed.store(defaults);
    // A new DefaultsFile on the same path can know the values only from the disk. No save is asked
    // for in between, so store() alone has to bring them there.
    EXPECT_EQ(GridSettings::storedIn(DefaultsFile(file)), changed);
}

TEST(GridSettingsFile, TheSessionsStateHoldsThemOnlyOnceTheSessionSaves)
{
    TemporaryDirectory directory;
    auto file = directory.path() / "state.plist";
    SessionDefaults state(file);
    changed.store(state);
    EXPECT_EQ(GridSettings::storedIn(state), changed);
    // The second SessionDefaults shares nothing with state but the path, so it shows what the disk
    // holds: still nothing before save().
    EXPECT_EQ(GridSettings::storedIn(SessionDefaults(file)), GridSettings {});
    ASSERT_TRUE(state.save());
    EXPECT_EQ(GridSettings::storedIn(SessionDefaults(file)), changed);
}

TEST(GridSettingsFile, AValueOfAnotherTypeOrOutOfRangeKeepsItsDefault)
{
    struct Case {
        const char* entries;
        GridSettings read;
    };
    // The bar length is taken from 1 to 16, both ends included: 0 and 17 fall back to the default.
    // Kinds are not converted, so a real 3 is refused although it is whole, and the names of the
    // quantize values are matched by case: bar is read, Bar is not.
    const Case cases[] = {
        { "<key>matchTempos</key><string>yes</string><key>legato</key><integer>1</integer>", {} },
        { "<key>quantize</key><string>Bar</string>", {} },
        { "<key>quantize</key><string>bar</string>", { .quantize = Quantize::Bar } },
        { "<key>quantize</key><true/>", {} },
        { "<key>beatsPerBar</key><integer>0</integer>", {} },
        { "<key>beatsPerBar</key><integer>17</integer>", {} },
        { "<key>beatsPerBar</key><integer>-4</integer>", {} },
        { "<key>beatsPerBar</key><real>3</real>", {} },
        { "<key>beatsPerBar</key><integer>16</integer>", { .beatsPerBar = 16 } },
        { "<key>beatsPerBar</key><integer>1</integer>", { .beatsPerBar = 1 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.entries);
        TemporaryDirectory directory;
        auto file = directory.path() / "defaults.plist";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // DefaultsFile opens it.
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            << test.entries << "</dict></plist>\n";
        EXPECT_EQ(GridSettings::storedIn(DefaultsFile(file)), test.read);
    }
}

} // namespace
