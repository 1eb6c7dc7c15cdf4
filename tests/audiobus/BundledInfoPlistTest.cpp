// The Info.plist that ships with tilebeat, read as the application reads it.

#include "audiobus/AudioBusManager.h"
#include "platform/audio/engine/BackgroundAudio.h"
#include "platform/linux/ResourceDirectory.h"
#include "platform/settings/PropertyListFileReader.h"
#include "tests/audiobus/AudioBusFixture.h"

#include <gmock/gmock.h>

using namespace tilebeat;

namespace {

class BundledInfoPlist : public AudioBusFixture {
protected:
    BundledInfoPlist()
    {
        Bundle::install(&resources);
        PropertyListReader::install(&reader);
    }

    ResourceDirectory resources { TILEBEAT_SOURCE_RESOURCES };
    PropertyListFileReader reader;
};

TEST_F(BundledInfoPlist, DescribesOneRemoteGeneratorPortNamedTilebeat)
{
    AudioBusManager::shared().startAudiobus();
    ASSERT_EQ(interAppAudio.madePorts.size(), 1u);
    auto& port = *interAppAudio.madePorts[0];
    EXPECT_EQ(port.name, "tilebeat");
    EXPECT_EQ(port.description.componentType, 0x61757267u);
    EXPECT_THAT(
        interAppAudio.controller->calls, testing::ElementsAre("add port tilebeat", "panel 0", "start"));
}

// A desktop player keeps playing while its window is hidden.
TEST_F(BundledInfoPlist, DeclaresBackgroundAudio)
{
    EXPECT_TRUE(bundleDeclaresBackgroundAudio());
}

} // namespace
