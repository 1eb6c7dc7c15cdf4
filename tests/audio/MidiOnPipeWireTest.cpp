// MIDI on PipeWire's JACK layer, in a private PipeWire session, with a pad controller of the test's own.

#include "platform/jack/JackMidi.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/PipeWireSession.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// The whole path runs twice on one client and one receiver: open, activate, a note in, a pad out,
// then the same after the server has gone and come back.
TEST(MidiOverJackOnPipeWire, NotesComeInAndPadsGoOutAlsoAfterARestart)
{
    if (!runsOnPipeWiresJackLayer())
        GTEST_SKIP() << "runs with PipeWire's libjack";
    PipeWireSession pipeWire;
    PolledMainQueue queue;
    MainQueue::install(&queue);
    auto& client = JackClient::shared();
    JackMidi::shared();
    auto& midi = MidiPorts::shared();
    std::vector<MidiMessage> received;
    midi.setReceiver([&](const std::vector<MidiInput>& inputs) {
        for (auto& input : inputs)
            received.push_back(input.message);
    });
    // Checks both directions with a sender made anew for each call. Only the last message counts,
    // so repeats and earlier traffic do no harm, and the main queue must be run while waiting for
    // the receiver to get its input.
    auto noteComesIn = [&](std::uint8_t note) {
        MidiTestClient pads;
        EXPECT_TRUE(sentUntilHeard(
            [&] {
                pads.send({ 0x90, note, 100 });
            },
            [&] {
                queue.runPendingTasks();
                return !received.empty()
                    && received.back() == MidiMessage { .status = 0x90, .data1 = note, .data2 = 100 };
            }));
        std::vector<MidiTestClient::Bytes> told;
        EXPECT_TRUE(sentUntilHeard([&] { EXPECT_TRUE(midi.send({ MidiMessage::noteOn(note, 127) })); },
            [&] {
                for (auto& bytes : pads.takeReceived())
                    told.push_back(bytes);
                return !told.empty() && told.back() == MidiTestClient::Bytes { 0x90, note, 127 };
            }));
    };

    ASSERT_FALSE(client.open().has_value());
    ASSERT_FALSE(client.activate().has_value());
    noteComesIn(36);

    pipeWire.stop();
    // The test never closes the client itself here: it must notice the lost server before it can
    // be opened again.
    ASSERT_TRUE(eventually([&] { return !client.isOpen(); }));
    pipeWire.start();
    // A value from `open` is an error, so opening is tried again until the restarted server takes
    // the client.
    ASSERT_TRUE(eventually([&] { return !client.open().has_value(); }));
    ASSERT_FALSE(client.activate().has_value());
    // Another note than before, so that a message left from the first round cannot pass for this
    // one.
    noteComesIn(37);

    // The client and the ports are shared and outlive this test, while the receiver refers to
    // `received` and the main queue is a local: both are taken back before they go.
    client.deactivate();
    client.close();
    midi.setReceiver(nullptr);
    MainQueue::install(nullptr);
}

} // namespace
