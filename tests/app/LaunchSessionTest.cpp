// Launch against the real audio graph library, with a session that records what the library asks of it.

#include "audiobus/AudioBusManager.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/outputs/NullOutput.h"
#include "tests/audiobus/AudioBusFixture.h"

#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

class LaunchSession : public AudioBusFixture {
protected:
    LaunchSession() { AudioEngine::install(&engine); }

    GraphEngine engine { session, std::make_unique<NullOutput>() };
};

TEST_F(LaunchSession, PlaysAndRecordsAtLaunchThenPlaysBackFromTheFirstOutputOn)
{
    AudioBusManager::shared().configure();
    EXPECT_THAT(session.calls,
        ElementsAre("category play-and-record options 1", "haptics not allowed", "buffer 0.023220",
            "activate options 0", "activate options 0"));

    // What the loop engine does next: its mixer becomes the output, then the engine starts.
    session.calls.clear();
    engine.setOutput(engine.makeMixer());
    ASSERT_FALSE(engine.start());
    std::vector<std::string> categories;
    std::copy_if(session.calls.begin(), session.calls.end(), std::back_inserter(categories),
        [](auto& call) { return call.starts_with("category"); });
    EXPECT_THAT(categories, ElementsAre("category playback options 1", "category playback options 1"));
    EXPECT_FALSE(engine.stop().has_value());
}

} // namespace
