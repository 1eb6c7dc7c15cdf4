// MIDI on the JACK output, against a private dummy server, with a pad controller of the test's own.

#include "platform/jack/JackMidi.h"

#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/engine/Play.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/jack/JackOutput.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/NoteStarts.h"
#include "tests/support/TestAudio.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;

namespace {

using Bytes = MidiTestClient::Bytes;

// Runs one loop on the engine over a private JACK server and gathers in `received` every message
// the MIDI ports report. The ports are shared by the process, while the rest belongs to one test,
// so SetUp attaches to them and TearDown has to detach.
class JackMidiTest : public testing::Test {
protected:
    // The default period matters to the tests that name frames: 1023 is the last frame of a period
    // of 1024.
    explicit JackMidiTest(unsigned periodFrames = 1024)
        : server(periodFrames)
    {
    }
    void SetUp() override
    {
        MainQueue::install(&mainQueue);
        auto opened = JackOutput::open();
        ASSERT_FALSE(opened.isError()) << opened.error().message;
        engine = std::make_unique<GraphEngine>(session, std::move(opened.value()));
        writeMp3(loopFile(), sine(1000, 44100));
        loop = startOneLoop(*engine, loopFile());
        // The receiver captures the fixture, which the shared ports outlive, so TearDown has to
        // clear it.
        midi.setReceiver([this](const std::vector<MidiInput>& inputs) {
            for (auto& input : inputs)
                received.push_back(input.message);
        });
        pads = std::make_unique<MidiTestClient>();
    }
    void TearDown() override
    {
        pads.reset();
        // The engine is destroyed while the main queue is still installed.
        engine.reset();
        midi.setReceiver(nullptr);
        MainQueue::install(nullptr);
    }

    std::filesystem::path loopFile() const { return directory.path() / "s0.mp3"; }

    // Waits for the main thread to be told of `count` messages in all.
    bool receives(std::size_t count)
    {
        // Nobody else runs the polled queue here, so each try runs its tasks first. The count
        // covers everything since SetUp, not since the last call.
        return eventually([&] {
            mainQueue.runPendingTasks();
            return received.size() >= count;
        });
    }

    // Members are destroyed in reverse order, so the server, declared first, goes last, after
    // everything that may be its client.
    JackServer server;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    TemporaryDirectory directory;
    std::unique_ptr<GraphEngine> engine;
    LoopNodes loop;
    MidiPorts& midi = MidiPorts::shared();
    std::unique_ptr<MidiTestClient> pads;
    std::vector<MidiMessage> received;
};

TEST_F(JackMidiTest, TellsTheMainThreadOfNotesOnAndOffAndControlChangesWithTheirFrames)
{
    auto& client = JackClient::shared();
    for (auto [port, name] : { std::pair { client.midiInputPort(), "tilebeat:midi_in" },
             std::pair { client.midiOutputPort(), "tilebeat:midi_out" } }) {
        EXPECT_STREQ(jack_port_name(port), name);
        EXPECT_STREQ(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE);
    }

    // Six events go out and five are told: the system exclusive message at frame 7 is left out.
    // The note-on with velocity 0 at frame 301 arrives as it was sent, not turned into a note-off,
    // and the channel stays in the low four bits of the status.
    pads->sendInOnePeriod({ { 5, { 0x90, 36, 100 } }, { 6, { 0x80, 36, 0 } }, { 7, { 0xF0, 1, 2, 0xF7 } },
        { 300, { 0xB3, 7, 64 } }, { 301, { 0x91, 37, 0 } }, { 1023, { 0x9F, 38, 1 } } });
    ASSERT_TRUE(receives(5));
    EXPECT_EQ(received,
        (std::vector<MidiMessage> { { .frame = 5, .status = 0x90, .data1 = 36, .data2 = 100 },
            { .frame = 6, .status = 0x80, .data1 = 36, .data2 = 0 },
            { .frame = 300, .status = 0xB3, .data1 = 7, .data2 = 64 },
            { .frame = 301, .status = 0x91, .data1 = 37, .data2 = 0 },
            { .frame = 1023, .status = 0x9F, .data1 = 38, .data2 = 1 } }));
}

TEST_F(JackMidiTest, SendsWhatIsQueuedInOrder)
{
    std::vector<MidiMessage> messages;
    // The 128 messages alternate, even notes off and odd notes on, so that a lost or swapped
    // message shows in the comparison.
    for (std::uint8_t note = 0; note < 128; ++note)
        messages.push_back(note % 2 ? MidiMessage::noteOn(note, 127) : MidiMessage::noteOff(note));
    ASSERT_TRUE(midi.send(messages));
    EXPECT_TRUE(midi.waitUntilSent(std::chrono::seconds(5)));
    std::vector<Bytes> expected;
    for (auto& message : messages)
        expected.push_back({ message.status, message.data1, message.data2 });
    // The messages may come in over several polls, so each poll adds to what the earlier ones
    // took.
    std::vector<Bytes> sent;
    EXPECT_TRUE(eventually([&] {
        for (auto& bytes : pads->takeReceived())
            sent.push_back(bytes);
        return sent.size() >= expected.size();
    }));
    EXPECT_EQ(sent, expected);
}

TEST_F(JackMidiTest, AFloodAndMalformedMessagesLeaveTheNextNoteToBeTold)
{
    std::vector<MidiTestClient::Event> flood;
    // The frames run from 0 to 1023 and begin again, which makes about ten events a frame. The
    // note wraps at 128 because a MIDI data byte has to stay below 0x80.
    for (std::uint32_t event = 0; event < 10000; ++event)
        flood.push_back({ event % 1024, { 0x90, static_cast<std::uint8_t>(event % 128), 100 } });
    auto sent = pads->sendInOnePeriod(flood);
    // The server's MIDI buffer holds a few thousand events a period; every one that went is told, up
    // to what the main thread is told of in one period.
    EXPECT_GT(sent.events, 1000u);
    ASSERT_TRUE(receives(std::min(sent.events, MidiPorts::inputCapacity)));

    // Running status: one control change status byte followed by 10000 pairs of data bytes, each
    // pair a further message without a status of its own. That makes 20001 bytes sent at once.
    Bytes runningStatusFlood { 0xB0 };
    for (int message = 0; message < 10000; ++message)
        runningStatusFlood.insert(runningStatusFlood.end(), { 1, 64 });
    pads->send(runningStatusFlood);
    // receives() counts from the start of the test, so what the first flood left is added to the
    // number awaited.
    ASSERT_TRUE(receives(received.size() + MidiPorts::inputCapacity));
    // Among them are notes cut short, data without a status, a system exclusive message that never
    // ends, an end without a beginning and a program change without its number.
    for (auto& malformed : std::vector<Bytes> { { 0x90 }, { 0x90, 36 }, { 36, 100 }, { 0xF0, 0x90, 36 },
             { 0xF7 }, { 0xFF, 0xF8, 0xF4 }, { 0xC0 } })
        pads->send(malformed);
    pads->send({ 0x92, 40, 90 });
    EXPECT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        // Only the last message is looked at, so it does not matter whether anything was told
        // before it.
        return !received.empty()
            && received.back() == MidiMessage { .status = 0x92, .data1 = 40, .data2 = 90 };
    }));
}

TEST_F(JackMidiTest, ThePortsComeBackWithTheServer)
{
    // A client of a server that went away cannot be closed.
    pads.reset();
    server.stop();
    // The client learns of the loss some time after the server stops, so the test waits for that
    // before it starts the server again.
    EXPECT_TRUE(eventually([] { return !JackClient::shared().isOpen(); }));
    server.start();
    // The engine starts its output again once the server accepts clients.
    EXPECT_TRUE(eventually(
        [&] {
            mainQueue.runPendingTasks();
            // An open client is not enough: the note sent below has to come in through the input
            // port, so that has to exist too.
            return JackClient::shared().isOpen() && JackClient::shared().midiInputPort();
        },
        std::chrono::seconds(10)));
    pads = std::make_unique<MidiTestClient>();
    pads->send({ 0x90, 36, 100 });
    EXPECT_TRUE(receives(1));
}

class JackMidiStartTest : public JackMidiTest, public testing::WithParamInterface<unsigned> {
protected:
    // The server is a member of the base class and is built with the period, so the parameter has
    // to be passed on here; SetUp would be too late.
    JackMidiStartTest()
        : JackMidiTest(GetParam())
    {
    }
};

TEST_P(JackMidiStartTest, ANoteStartsItsLoopOnTheEventsFrame)
{
    midi.routing().update(MidiMap(1), { loop.player });
    midi.setAudioThreadStarts(&engine->audioThreadStarts());
    // The expected samples come from decoding the file, not from the sine it was written from,
    // because mp3 does not keep samples exactly.
    auto decoded = decodeMp3(loopFile().string(), 44100);
    ASSERT_FALSE(decoded.isError());
    auto& expected = decoded.value().left;

    auto period = GetParam();
    // The loop from each note's own frame on.
    expectNotesToStartTheLoop(*pads, mainQueue, received, *loop.player, expected, period, 0);
    // The starts belong to the engine, which TearDown destroys, while the ports live on, so the
    // ports have to let go of them first.
    midi.setAudioThreadStarts(nullptr);
}

TEST_P(JackMidiStartTest, StopSilencesEveryLoopFromTheEventsFrame)
{
    midi.routing().update(MidiMap(1), { loop.player });
    midi.setAudioThreadStarts(&engine->audioThreadStarts());
    // The fade length is the player's own constant, so the check follows if that changes.
    expectStopToSilenceFromItsFrame(*pads, mainQueue, received, *loop.player, GetParam(), 0, Play::fadeFrames);
    midi.setAudioThreadStarts(nullptr);
}

// Shorter periods than these miss cycles on a loaded machine in a debug build: the benchmark measures them.
INSTANTIATE_TEST_SUITE_P(Periods, JackMidiStartTest, testing::Values(256u, 1024u));

} // namespace
