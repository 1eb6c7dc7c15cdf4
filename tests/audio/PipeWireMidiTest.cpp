// MIDI on the PipeWire output, in a private PipeWire session, with a pad controller and a recorder of the
// test's own on PipeWire's JACK layer (the test process runs with that layer's libjack, as under
// `pw-jack`), linked to tilebeat's nodes as any JACK client is.

#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/engine/Play.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/midi/MidiPorts.h"
#include "platform/outputs/AudioOutputs.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/NoteStarts.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;

namespace {

using Bytes = MidiTestClient::Bytes;

// The period forced on the whole graph. The tests also use it as the range of event frames and as
// the delay expected between an event and its effect.
constexpr std::uint32_t quantum = 256;
// Runs the engine on a PipeWire session of its own, with one loop routed to the shared MidiPorts,
// and collects in `received` what tilebeat hears. Each test opens the pads itself through
// padsReachTilebeat. The session is declared before the engine, so it is still there when the
// engine goes.
class PipeWireMidiWithPadsOnTheJackLayer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!runsOnPipeWiresJackLayer())
            GTEST_SKIP() << "runs with PipeWire's libjack";
        unsetenv("JACK_DEFAULT_SERVER");
        // One period for every node, so that the recorder's periods are tilebeat's.
        runCommand("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(quantum));
        MainQueue::install(&mainQueue);
        // One second of tone, written at the session's own rate.
        writeMp3(loopFile(), sine(1000, PipeWireSession::sampleRate, PipeWireSession::sampleRate));
        auto output = openAudioOutput(AudioOutputChoice::PipeWire);
        ASSERT_FALSE(output.isError()) << output.error().message;
        ASSERT_EQ(output.value()->name(), "PipeWire");
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        loop = startOneLoop(*engine, loopFile());
        midi.routing().update(MidiMap(1), { loop.player });
        midi.setAudioThreadStarts(&engine->audioThreadStarts());
        // The receiver captures the fixture while MidiPorts is shared by the process, so TearDown
        // has to take it out again.
        midi.setReceiver([this](const std::vector<MidiInput>& inputs) {
            for (auto& input : inputs)
                received.push_back(input.message);
        });
    }
    // This runs after a skipped SetUp too, when `pads` and `engine` are still null. The ports let
    // go of the engine's audio-thread starts before the engine is destroyed, and the main queue is
    // uninstalled after it.
    void TearDown() override
    {
        pads.reset();
        midi.setAudioThreadStarts(nullptr);
        midi.setReceiver(nullptr);
        engine.reset();
        MainQueue::install(nullptr);
    }

    std::filesystem::path loopFile() const { return directory.path() / "s0.mp3"; }

    // Runs the main queue's tasks before looking, so a caller can poll with it. It searches all
    // that has been received so far, so a message that came once is found again at once: a later
    // check needs a message of its own.
    bool heard(const MidiMessage& message)
    {
        mainQueue.runPendingTasks();
        return std::find(received.begin(), received.end(), message) != received.end();
    }

    // Opens the pads, and connects them again until tilebeat hears them: its ports may still be
    // coming.
    [[nodiscard]] bool padsReachTilebeat(std::uint8_t controller)
    {
        pads = std::make_unique<MidiTestClient>(tilebeatOnPipeWire);
        // Connecting and sending are repeated together, since a message sent before the link
        // exists is lost. The same control change may therefore arrive more than once.
        return sentUntilHeard(
            [&] {
                pads->connect();
                pads->send({ 0xB0, controller, 100 });
            },
            [&] { return heard({ .status = 0xB0, .data1 = controller, .data2 = 100 }); });
    }

    // A control change comes in from the pads, and a pad's light goes out to them.
    void controlsComeInAndPadsGoOut(std::uint8_t note)
    {
        EXPECT_TRUE(padsReachTilebeat(note));
        std::vector<Bytes> told;
        EXPECT_TRUE(sentUntilHeard([&] { EXPECT_TRUE(midi.send({ MidiMessage::noteOn(note, 127) })); },
            [&] {
                // Messages are gathered over the polls, so a light that came in an earlier batch
                // still counts.
                for (auto& bytes : pads->takeReceived())
                    told.push_back(bytes);
                return std::find(told.begin(), told.end(), Bytes { 0x90, note, 127 }) != told.end();
            }));
    }

    TemporaryDirectory directory;
    PipeWireSession pipeWire;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<GraphEngine> engine;
    LoopNodes loop;
    MidiPorts& midi = MidiPorts::shared();
    std::unique_ptr<MidiTestClient> pads;
    std::vector<MidiMessage> received;
};

TEST_F(PipeWireMidiWithPadsOnTheJackLayer, ThePortsAreThereBesideTheAudioAndComeBackWithTheDaemon)
{
    std::string ports;
    // The newline after each name makes it match only at the end of a listed line. `ports` lives
    // outside the lambda so that a failure prints the last listing.
    auto allThere = [&] {
        ports = runCommand("pw-link -i; pw-link -o").output;
        return std::ranges::all_of(std::initializer_list<const char*> { "tilebeat-midi:midi_in",
                                       "tilebeat-midi:midi_out", "tilebeat:output_FL", "tilebeat:output_FR" },
            [&](const char* port) { return ports.find(std::string(port) + "\n") != std::string::npos; });
    };
    EXPECT_TRUE(eventually(allThere)) << ports;
    controlsComeInAndPadsGoOut(40);

    // The pads are a client of the session about to stop; the second round opens new ones.
    pads.reset();
    pipeWire.stop();
    ASSERT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        return !engine->isRunning();
    }));
    pipeWire.start();
    // The forced period was a setting of the daemon that stopped, so the new one has to be told
    // again.
    runCommand("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(quantum));
    ASSERT_TRUE(eventually(
        [&] {
            mainQueue.runPendingTasks();
            return engine->isRunning();
        },
        std::chrono::seconds(10)));
    // Another number than before, as controller 40 is still in `received` and would pass without
    // anything crossing the new link.
    controlsComeInAndPadsGoOut(41);
}

TEST_F(PipeWireMidiWithPadsOnTheJackLayer, WhatIsSentWithNothingLinkedToMidiOutGoesWithoutWaiting)
{
    // As at quit, turning the pads off with no controller there.
    ASSERT_TRUE(midi.send({ MidiMessage::noteOn(36, 0), MidiMessage::noteOn(37, 0) }));
    // The two note-ons have velocity 0, which MIDI reads as note-off.
    EXPECT_TRUE(midi.waitUntilSent(std::chrono::seconds(2)));
}

TEST_F(PipeWireMidiWithPadsOnTheJackLayer, ANoteStartsItsLoopOnePeriodAfterTheEventsFrame)
{
    // MP3 is lossy, so the loop is compared with its decoded samples, not with the sine it was
    // made from.
    auto decoded = decodeMp3(loopFile().string(), PipeWireSession::sampleRate);
    ASSERT_FALSE(decoded.isError());
    auto& expected = decoded.value().left;
    ASSERT_TRUE(padsReachTilebeat(1));

    // The loop from a period after each note's frame on.
    expectNotesToStartTheLoop(*pads, mainQueue, received, *loop.player, expected, quantum, quantum);
}

TEST_F(PipeWireMidiWithPadsOnTheJackLayer, StopSilencesTheLoopOnePeriodAfterTheEventsFrame)
{
    // Once a control change has come through, the link is known to work, and the timed check
    // doesn't depend on how long connecting took.
    ASSERT_TRUE(padsReachTilebeat(1));
    expectStopToSilenceFromItsFrame(*pads, mainQueue, received, *loop.player, quantum, quantum, Play::fadeFrames);
}

TEST_F(PipeWireMidiWithPadsOnTheJackLayer, AFloodAndMalformedMessagesLeaveTheNextNoteToBeTold)
{
    ASSERT_TRUE(padsReachTilebeat(1));
    std::vector<MidiTestClient::Event> flood;
    // Frames wrap at 256 and notes at 128: event 300 is note 44 at frame 44. About 39 events share
    // each frame.
    for (std::uint32_t event = 0; event < 10000; ++event)
        flood.push_back({ event % quantum, { 0x90, static_cast<std::uint8_t>(event % 128), 100 } });
    pads->sendInOnePeriod(flood);
    // Running status: a single status byte followed by 10000 pairs of controller 1 and value 64,
    // 20001 bytes in one message.
    Bytes runningStatusFlood { 0xB0 };
    for (int message = 0; message < 10000; ++message)
        runningStatusFlood.insert(runningStatusFlood.end(), { 1, 64 });
    pads->send(runningStatusFlood);
    // In turn: a note without data, a note without velocity, data without a status, a
    // system-exclusive message broken off by another status, a lone end of one, system bytes in a
    // row, and a program change without its number.
    for (auto& malformed : std::vector<Bytes> { { 0x90 }, { 0x90, 36 }, { 36, 100 }, { 0xF0, 0x90, 36 },
             { 0xF7 }, { 0xFF, 0xF8, 0xF4 }, { 0xC0 } })
        pads->send(malformed);
    // Neither flood holds this status or velocity, so finding it means that this very note came
    // through after them.
    pads->send({ 0x92, 40, 90 });
    EXPECT_TRUE(eventually([&] { return heard({ .status = 0x92, .data1 = 40, .data2 = 90 }); }));
    EXPECT_TRUE(engine->isRunning());
}

} // namespace
