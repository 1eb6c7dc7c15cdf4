// Each output on a private PipeWire session, heard from the null sink's monitor: the native stream, the
// sound device through PipeWire's PulseAudio server, and JACK through PipeWire's JACK layer (the test
// process then runs with that layer's libjack, as under `pw-jack`).

#include "platform/audio/engine/GraphEngine.h"
#include "platform/jack/JackClient.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/outputs/AudioOutputs.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jack/metadata.h>
#include <sys/resource.h>
#include <thread>

using namespace tilebeat;

namespace {

constexpr double loopFrequency = 1000;

struct OutputPath {
    const char* name;
    AudioOutputChoice choice;
    const char* outputName;
    // As `pactl list sink-inputs` shows them, in lower case.
    std::vector<std::string> streamProperties;
};

const OutputPath outputPaths[] = {
    { "PipeWire", AudioOutputChoice::PipeWire, "PipeWire",
        { "media.category = \"playback\"", "media.role = \"music\"", "media.name = \"loops\"",
            "application.icon_name = \"org.tilebeat.tilebeat\"",
            // At the graph's rate, so not converted on its way, asking for the session's preferred
            // buffer: 1024 frames at 44.1 kHz, 1115 at the graph's 48 kHz.
            "float32le 2ch 48000hz", "node.latency = \"1115/48000\"" } },
    // Two periods of the preferred buffer, where RtAudio's default asks for 4630 frames.
    { "Device", AudioOutputChoice::Device, "sound device (PulseAudio)", { "node.latency = \"512/44100\"" } },
    // A JACK client shows the desktop ports, not a stream: see JackOnPipeWire below.
    { "JackOnPipeWire", AudioOutputChoice::Jack, "JACK", {} },
};

// The share of one core this process used during `duration`, in which it is left alone.
double coreShareDuring(std::chrono::milliseconds duration)
{
    auto cpuSeconds = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds
            = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    auto before = cpuSeconds();
    std::this_thread::sleep_for(duration);
    return (cpuSeconds() - before) / (static_cast<double>(duration.count()) / 1000.0);
}

class OutputOnPipeWire : public testing::TestWithParam<OutputPath> {
protected:
    void SetUp() override
    {
        bool jack = GetParam().choice == AudioOutputChoice::Jack;
        if (jack != runsOnPipeWiresJackLayer())
            GTEST_SKIP() << "the JACK path runs with PipeWire's libjack, the others without";
        unsetenv("JACK_DEFAULT_SERVER");
        MainQueue::install(&mainQueue);
        // Long enough to be playing through a whole recording.
        writeMp3(directory.path() / "sine.mp3", sine(loopFrequency, 8 * 44100));
        auto output = openAudioOutput(GetParam().choice);
        ASSERT_FALSE(output.isError()) << output.error().message;
        ASSERT_EQ(output.value()->name(), GetParam().outputName);
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        player = startOneLoop(*engine, directory.path() / "sine.mp3").player;
    }
    void TearDown() override
    {
        engine.reset();
        MainQueue::install(nullptr);
    }

    bool afterMainQueue(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        return eventually(
            [&] {
                mainQueue.runPendingTasks();
                return condition();
            },
            timeout);
    }

    // Plays the loop from its start and checks that the sink plays it at its pitch, from a tenth of a
    // second past its first sound: the private session's graph may drop out on a loaded machine.
    void playAndHearThePitch()
    {
        player->play(0, 0);
        auto recorded = pipeWire.record(std::chrono::milliseconds(1500));
        auto sounding = std::find_if(
            recorded.begin(), recorded.end(), [](float sample) { return std::abs(sample) > 0.1f; });
        auto from = static_cast<std::size_t>(sounding - recorded.begin()) + PipeWireSession::sampleRate / 10;
        auto frequency = medianFrequency(recorded, from, PipeWireSession::sampleRate);
        EXPECT_LT(std::abs(centsBetween(frequency, loopFrequency)), 5.0) << frequency << " Hz";
    }

    TemporaryDirectory directory;
    PipeWireSession pipeWire;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<GraphEngine> engine;
    std::shared_ptr<PlayerNode> player;
};

TEST_P(OutputOnPipeWire, PlaysALoopTheSinkHearsAtItsPitch)
{
    playAndHearThePitch();
}

TEST_P(OutputOnPipeWire, PlaysAgainOnceTheServerIsBackAndIdlesWhileItIsGone)
{
    player->play(0, 0);
    pipeWire.stop();
    ASSERT_TRUE(afterMainQueue([&] { return !engine->isRunning(); }, std::chrono::seconds(5)));
    // Waiting for the server must not keep a core busy: a loop that retries without pausing takes all
    // of one. How little the waiting takes is the benchmark's to measure, not a sanitizer's run.
    EXPECT_LT(coreShareDuring(std::chrono::seconds(2)), 0.5);

    pipeWire.start();
    ASSERT_TRUE(afterMainQueue([&] { return engine->isRunning(); }, std::chrono::seconds(10)));
    playAndHearThePitch();
}

// The paths that play as a stream of their own.
using StreamOnPipeWire = OutputOnPipeWire;

TEST_P(StreamOnPipeWire, ShowsTheDesktopAStreamOfItsOwnAtTheLatencyItAsks)
{
    player->play(0, 0);
    // What the desktop's mixer reads; the PulseAudio server writes some values in lower case.
    std::string streams;
    EXPECT_TRUE(eventually([&] {
        streams = runCommand("pactl list sink-inputs").output;
        std::transform(streams.begin(), streams.end(), streams.begin(),
            [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
        return streams.find("application.name = \"tilebeat\"") != std::string::npos;
    }));
    for (const auto& property : GetParam().streamProperties)
        EXPECT_NE(streams.find(property), std::string::npos) << property << " in\n" << streams;
}

std::string pathName(const testing::TestParamInfo<OutputPath>& path)
{
    return path.param.name;
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputOnPipeWire, testing::ValuesIn(outputPaths), pathName);
INSTANTIATE_TEST_SUITE_P(Paths, StreamOnPipeWire, testing::Values(outputPaths[0], outputPaths[1]), pathName);

// A JACK port's metadata property, as the server holds it.
std::string portProperty(jack_port_t* port, const char* key)
{
    char* value = nullptr;
    char* type = nullptr;
    std::string found;
    if (jack_get_property(jack_port_uuid(port), key, &value, &type) == 0)
        found = value;
    jack_free(value);
    jack_free(type);
    return found;
}

TEST(JackOnPipeWire, NamesItsPortsAgainAndConnectsToASinkThatComesAfterTheServer)
{
    if (!runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs with PipeWire's libjack";
    PipeWireSession pipeWire;
    auto& client = JackClient::the();
    client.setPortPrettyName("tilebeat");
    auto namedAndConnected = [&] {
        auto ports = client.outputPorts();
        return client.isOpen() && portProperty(ports[0], JACK_METADATA_PRETTY_NAME) == "tilebeat L"
            && portProperty(ports[1], JACK_METADATA_PRETTY_NAME) == "tilebeat R"
            && portProperty(ports[0], JACK_METADATA_ORDER) == "1"
            && portProperty(ports[1], JACK_METADATA_ORDER) == "2" && jack_port_connected(ports[0]) > 0
            && jack_port_connected(ports[1]) > 0;
    };
    ASSERT_FALSE(client.open().has_value());
    ASSERT_FALSE(client.activate().has_value());
    EXPECT_TRUE(eventually(namedAndConnected));

    pipeWire.stop();
    ASSERT_TRUE(eventually([&] { return !client.isOpen(); }));
    pipeWire.startServers();
    ASSERT_TRUE(eventually([&] { return !client.open().has_value(); }));
    ASSERT_FALSE(client.activate().has_value());
    pipeWire.makeSink();
    EXPECT_TRUE(eventually(namedAndConnected));
    client.deactivate();
    client.close();
}

// What the automatic choice takes on a PipeWire desktop, and the line it says it in.
std::string automaticChoiceOnPipeWire()
{
    PipeWireSession pipeWire;
    unsetenv("JACK_DEFAULT_SERVER");
    testing::internal::CaptureStderr();
    auto output = openAudioOutput(AudioOutputChoice::Automatic);
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(output.isError());
    return logged;
}

TEST(AutomaticOutput, TakesPipeWireItselfOnAPipeWireDesktop)
{
    if (runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs without PipeWire's libjack";
    EXPECT_EQ(automaticChoiceOnPipeWire(),
        "tilebeat: audio output: PipeWire, as no JACK server runs and the PipeWire daemon does\n");
}

TEST(JackOnPipeWire, TheAutomaticOutputTakesTheJackLayer)
{
    if (!runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs with PipeWire's libjack";
    EXPECT_EQ(automaticChoiceOnPipeWire().rfind("tilebeat: audio output: JACK, ", 0), 0u);
}

} // namespace
