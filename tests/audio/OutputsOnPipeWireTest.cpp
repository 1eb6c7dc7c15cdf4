// Each output on a private PipeWire session, heard from the null sink's monitor: the native stream, the
// sound device through PipeWire's PulseAudio server, and JACK through PipeWire's JACK layer (the test
// process then runs with that layer's libjack, as under `pw-jack`).

#include "platform/audio/engine/GraphEngine.h"
#include "platform/jack/JackClient.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/outputs/AudioOutputs.h"
#include "platform/outputs/DeviceOutput.h"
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

// As tilebeat does before its threads start.
[[maybe_unused]] const bool deviceStreamsDescribed = (DeviceOutput::describeStreams(), true);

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
            // At the graph's rate, so not converted on its way.
            "float32le 2ch 48000hz" } },
    // Two periods of the preferred buffer, where RtAudio's default asks for 4630 frames.
    { "Device", AudioOutputChoice::Device, "sound device (PulseAudio)",
        { "node.latency = \"512/44100\"", "media.role = \"music\"",
            "application.icon_name = \"org.tilebeat.tilebeat\"" } },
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

// Silence, and the longest cycle the output asked for.
class CycleLengths final : public AudioRenderer {
public:
    void render(float* left, float* right, std::size_t frames) noexcept override
    {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        m_longest = std::max(m_longest.load(), frames);
        ++m_cycles;
    }
    std::size_t longest() const { return m_longest; }
    std::size_t cycles() const { return m_cycles; }

private:
    std::atomic<std::size_t> m_longest = 0;
    std::atomic<std::size_t> m_cycles = 0;
};

// The stream runs at the quantum a session sets for its graph and leaves it there, or asks for the
// session's preferred buffer when that is shorter: it never lengthens every client's cycles.
TEST(PipeWireOutputOnItsGraph, NeverLengthensTheGraphsQuantum)
{
    if (runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs without PipeWire's libjack";
    PipeWireSession pipeWire;
    // The audio session's preferred 1024 frames at 44.1 kHz, at the graph's 48 kHz.
    constexpr unsigned preferred = 1115;
    struct Case {
        unsigned quantum;
        unsigned longestCycle;
    };
    for (auto [quantum, longestCycle] : { Case { 256, 256 }, Case { 2048, preferred } }) {
        SCOPED_TRACE(quantum);
        runCommand("pw-metadata -n settings 0 clock.quantum " + std::to_string(quantum));
        auto output = openAudioOutput(AudioOutputChoice::PipeWire);
        ASSERT_FALSE(output.isError()) << output.error().message;
        CycleLengths cycles;
        ASSERT_FALSE(output.value()->start(cycles, preferred).has_value());
        // Half a second of cycles at the graph's own quantum, once the stream has joined it.
        ASSERT_TRUE(eventually([&] { return cycles.cycles() > 10; }));
        auto counted = cycles.cycles();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_GT(cycles.cycles(), counted + 10);
        EXPECT_LE(cycles.longest(), longestCycle);
        EXPECT_GE(cycles.longest(), std::min(quantum, 1024u));
        EXPECT_EQ(output.value()->periodFrames(), std::min(quantum, preferred));
        output.value()->stop();
    }
}

// Under a session manager, or with `--connect none`, the nodes take the client's name and the session
// manager leaves the stream unlinked; else it links it to the default sink.
TEST(PipeWireOutputOnItsGraph, NamesItsNodesAfterTheClientAndLinksThemOnlyWhenAsked)
{
    if (runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs without PipeWire's libjack";
    PipeWireSession pipeWire;
    struct Case {
        OutputClient client;
        bool linked;
    };
    for (const auto& [client, linked] : { Case { {}, true }, Case { { "nTEST", OutputConnection::None }, false } }) {
        SCOPED_TRACE(client.name);
        auto output = openAudioOutput(AudioOutputChoice::PipeWire, client);
        ASSERT_FALSE(output.isError()) << output.error().message;
        CycleLengths cycles;
        ASSERT_FALSE(output.value()->start(cycles, 1115).has_value());
        auto left = client.name + ":output_FL";
        EXPECT_TRUE(PipeWireSession::hasOutputPort(left, std::chrono::seconds(5)));
        EXPECT_TRUE(PipeWireSession::hasOutputPort(client.name + "-midi:midi_out", std::chrono::seconds(5)));
        EXPECT_EQ(PipeWireSession::isLinked(left), linked);
        output.value()->stop();
    }
}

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

// The layer keeps its metadata in an object that WirePlumber makes: names set before it is there are
// refused, and set again once it is.
TEST(JackOnPipeWire, NamesItsPortsAgainAndConnectsToASinkThatComesAfterTheServer)
{
    if (!runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs with PipeWire's libjack";
    PipeWireSession pipeWire;
    auto& client = JackClient::shared();
    client.setPortPrettyName("tilebeat");
    auto named = [&] {
        auto ports = client.outputPorts();
        return client.isOpen() && portProperty(ports[0], JACK_METADATA_PRETTY_NAME) == "tilebeat L"
            && portProperty(ports[1], JACK_METADATA_PRETTY_NAME) == "tilebeat R"
            && portProperty(ports[0], JACK_METADATA_ORDER) == "1"
            && portProperty(ports[1], JACK_METADATA_ORDER) == "2"
            && portProperty(client.midiInputPort(), JACK_METADATA_PRETTY_NAME) == "tilebeat MIDI in"
            && portProperty(client.midiOutputPort(), JACK_METADATA_PRETTY_NAME) == "tilebeat MIDI out";
    };
    auto namedAndConnected = [&] {
        auto ports = client.outputPorts();
        return named() && jack_port_connected(ports[0]) > 0 && jack_port_connected(ports[1]) > 0;
    };
    ASSERT_FALSE(client.open().has_value());
    ASSERT_FALSE(client.activate().has_value());
    EXPECT_TRUE(eventually(namedAndConnected));

    for (bool beforeWirePlumber : { false, true }) {
        SCOPED_TRACE(beforeWirePlumber ? "opened before WirePlumber" : "opened after the servers");
        pipeWire.stop();
        ASSERT_TRUE(eventually([&] { return !client.isOpen(); }));
        if (beforeWirePlumber) {
            pipeWire.startDaemon();
            ASSERT_TRUE(eventually([&] { return !client.open().has_value(); }));
            ASSERT_FALSE(client.activate().has_value());
            pipeWire.startSessionServers();
        } else {
            pipeWire.startServers();
            ASSERT_TRUE(eventually([&] { return !client.open().has_value(); }));
            ASSERT_FALSE(client.activate().has_value());
        }
        pipeWire.makeSink();
        EXPECT_TRUE(eventually(namedAndConnected));
    }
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
