// Choosing the output, and the outputs that need no server: the sound device and the null output.

#include "platform/outputs/AudioOutputs.h"

#include "platform/outputs/DeviceOutput.h"
#include "platform/outputs/NullOutput.h"
#include "tests/support/JackServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;

namespace {

// Opens outputs by choice or directly and checks which one comes back and what is written to
// standard error, captured around each open. The JACK cases depend on the environment: a server
// name that does not exist stands for no server, and a JackServer object provides a real one. The
// last test runs the null output with a counting renderer to check its pace.
std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(AudioOutputs, AutomaticFallsBackWithoutAServerAndSaysWhyInOneLine)
{
    // libjack takes its default server's name from this variable. The setting lasts beyond this
    // test, for the rest of the process.
    setenv("JACK_DEFAULT_SERVER", "tilebeat-test-no-such-server", 1);
    // Probed before the capture begins, so nothing it prints is counted with the lines under test.
    bool hasDevice = !DeviceOutput::open().isError();

    testing::internal::CaptureStderr();
    auto output = openAudioOutput(AudioOutputChoice::Automatic);
    auto logged = testing::internal::GetCapturedStderr();

    ASSERT_FALSE(output.isError());
    EXPECT_EQ(lineCount(logged), 1u) << logged;
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(logged.rfind("tilebeat: audio output: ", 0), 0u) << logged;
    EXPECT_NE(logged.find("no JACK server"), std::string::npos) << logged;
    if (!hasDevice) {
        EXPECT_EQ(output.value()->name(), "null");
        EXPECT_NE(logged.find("no sound device"), std::string::npos) << logged;
    }
}

TEST(AudioOutputs, AutomaticTakesJackWhenAServerRuns)
{
    // Declared before the output, so the server is still running when the output is destroyed.
    JackServer server;
    testing::internal::CaptureStderr();
    auto output = openAudioOutput(AudioOutputChoice::Automatic);
    auto logged = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(output.isError());
    EXPECT_EQ(output.value()->name(), "JACK");
    EXPECT_EQ(logged, "tilebeat: audio output: JACK, as the JACK server \"" + server.name() + "\" runs\n");
}

TEST(AudioOutputs, ANamedOutputThatIsNotThereIsAnErrorWithoutNoise)
{
    setenv("JACK_DEFAULT_SERVER", "tilebeat-test-no-such-server", 1);
    testing::internal::CaptureStderr();
    auto jack = openAudioOutput(AudioOutputChoice::Jack);
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(jack.isError());
    EXPECT_EQ(logged, "");
}

TEST(AudioOutputs, WithoutSoundTheDeviceIsNotFoundQuietly)
{
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "this machine has sound";
    testing::internal::CaptureStderr();
    auto device = DeviceOutput::open();
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(device.isError());
    EXPECT_EQ(logged, "");
}

TEST(NullOutput, PullsTheGraphAtTheOutputsPaceNotFaster)
{
    struct CountingRenderer final : AudioRenderer {
        void render(float*, float*, std::size_t frames) noexcept override { rendered += frames; }
        // Atomic because rendering goes on while the test's own thread sleeps.
        std::atomic<std::size_t> rendered = 0;
    } renderer;
    // Declared after the renderer, so it is destroyed first and never outlives what it calls.
    NullOutput output;
    ASSERT_FALSE(output.start(renderer, 256).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    output.stop();
    EXPECT_GT(renderer.rendered.load(), 0u);
    // Half a second is 22,050 frames; one that did not wait would render millions.
    EXPECT_LT(renderer.rendered.load(), 2 * 22050u);
}

} // namespace
