// The session's defaults against real files: written when the session saves, and only then.

#include "platform/settings/SessionDefaults.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

TEST(SessionDefaults, KeepsChangesInMemoryUntilTheSessionSaves)
{
    TemporaryDirectory directory;
    auto stateFile = directory.path() / "state.plist";
    SessionDefaults defaults(stateFile);
    int changes = 0;
    defaults.setChangeListener([&] { ++changes; });

    defaults.setObject(0.5, "volume");
    defaults.setObject(0.5, "volume");
    // Clearing a key that holds nothing changes nothing, so the listener stays quiet here too.
    defaults.setURL(std::nullopt, "fileNameActive");
    EXPECT_EQ(changes, 1) << "only a different value is a change";
    // synchronize() reports success although it writes nothing: for a session, only save() touches
    // the file.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_FALSE(std::filesystem::exists(stateFile));

    ASSERT_TRUE(defaults.save());
    // A second object on the same path shows that the value came from the disk.
    EXPECT_EQ(SessionDefaults(stateFile).valueForKey("volume"), DefaultsValue(0.5));
}

} // namespace
