/*
 * Feeds raw MIDI bytes to a MidiStreamParser event by event and compares the messages it passes to
 * its callbacks. One table covers channel messages with a single callback, the other adds a second
 * callback for clock, transport and song position messages. An event's index serves as its frame,
 * so an expected frame tells which event a message came from. The parser carries state from one
 * event to the next, so each case starts with a new parser.
 */
#include "platform/midi/MidiStreamParser.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tilebeat;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<MidiMessage> parse(MidiStreamParser& parser, const std::vector<Bytes>& events)
{
    std::vector<MidiMessage> messages;
    std::uint32_t frame = 0;
    // The frame advances for an empty event too: in DataWithoutStatus the third event is frame 2
    // although the second has no bytes.
    for (auto& event : events)
        parser.parseEvent(event.data(), event.size(), frame++,
            [&](const MidiMessage& message) { messages.push_back(message); });
    return messages;
}

// The second data byte defaults to 0, which is what the parser is expected to report for messages
// that have fewer than two.
MidiMessage at(std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0)
{
    return { .frame = frame, .status = status, .data1 = data1, .data2 = data2 };
}

struct Case {
    // Becomes part of the test's name, so it must be unique in its table and free of spaces and
    // punctuation.
    const char* name;
    std::vector<Bytes> events;
    std::vector<MidiMessage> expected;
};

class MidiStreamParserCases : public testing::TestWithParam<Case> { };

TEST_P(MidiStreamParserCases, GivesTheWholeChannelMessages)
{
    MidiStreamParser parser;
    EXPECT_EQ(parse(parser, GetParam().events), GetParam().expected);
}

// Running status outlives an event, but a partial message does not: 0xB0 7 64 followed by 1 10
// gives two control changes, while 0x90 36 followed by 100 gives nothing. System-exclusive and
// system common messages end running status, so data after them is dropped until a new status
// byte. Real-time bytes may fall inside a message without disturbing it.
INSTANTIATE_TEST_SUITE_P(Streams, MidiStreamParserCases,
    testing::Values(Case { "NoteOnOnAnyChannel", { { 0x90, 36, 100 }, { 0x9F, 37, 1 } },
                        { at(0, 0x90, 36, 100), at(1, 0x9F, 37, 1) } },
        Case { "RunningStatusWithinAnEvent", { { 0x90, 36, 100, 37, 0, 38, 5 } },
            { at(0, 0x90, 36, 100), at(0, 0x90, 37, 0), at(0, 0x90, 38, 5) } },
        Case { "RunningStatusIntoTheNextEvent", { { 0xB0, 7, 64 }, { 1, 10 } },
            { at(0, 0xB0, 7, 64), at(1, 0xB0, 1, 10) } },
        Case { "OneDataByteMessages", { { 0xC0, 5, 6 }, { 0xD1, 70 } },
            { at(0, 0xC0, 5), at(0, 0xC0, 6), at(1, 0xD1, 70) } },
        Case { "SystemExclusiveSkipped", { { 0xF0, 1, 2, 3, 0xF7 }, { 0x90, 40, 90 } },
            { at(1, 0x90, 40, 90) } },
        Case { "SystemExclusiveOverSeveralEvents", { { 0xF0, 1, 2 }, { 36, 100 }, { 3, 0xF7, 0x90, 41, 1 } },
            { at(2, 0x90, 41, 1) } },
        Case { "SystemExclusiveEndsRunningStatus", { { 0x90, 36, 100, 0xF0, 1, 0xF7, 37, 100 } },
            { at(0, 0x90, 36, 100) } },
        Case { "SystemCommonDataIgnored", { { 0xF2, 1, 2 }, { 0xF3, 4 }, { 0x80, 36, 0 } },
            { at(2, 0x80, 36, 0) } },
        Case { "RealTimeBytesAnywhere", { { 0x90, 0xF8, 36, 0xFE, 100, 0xFF } }, { at(0, 0x90, 36, 100) } },
        Case { "TruncatedByANewStatus", { { 0x90, 36, 0xB0, 7, 127 } }, { at(0, 0xB0, 7, 127) } },
        Case { "TruncatedByTheEndOfItsEvent", { { 0x90, 36 }, { 100 }, { 0x90, 37, 90 } },
            { at(2, 0x90, 37, 90) } },
        Case { "DataWithoutStatus", { { 36, 100 }, {}, { 0x91, 38, 1 } }, { at(2, 0x91, 38, 1) } }),
    [](const testing::TestParamInfo<Case>& parameter) { return parameter.param.name; });

// The two sinks are recorded separately, so a case fixes the order within each list but not
// between them.
struct ClockCase {
    const char* name;
    std::vector<Bytes> events;
    std::vector<MidiMessage> channel;
    std::vector<MidiMessage> clock;
};

class MidiClockStreamCases : public testing::TestWithParam<ClockCase> { };

TEST_P(MidiClockStreamCases, GivesMidiClocksMessagesToTheirOwnSink)
{
    MidiStreamParser parser;
    std::vector<MidiMessage> channel;
    std::vector<MidiMessage> clock;
    std::uint32_t frame = 0;
    for (auto& event : GetParam().events)
        parser.parseEvent(
            event.data(), event.size(), frame++,
            [&](const MidiMessage& message) { channel.push_back(message); },
            [&](const MidiMessage& message) { clock.push_back(message); });
    EXPECT_EQ(channel, GetParam().channel);
    EXPECT_EQ(clock, GetParam().clock);
}

// A clock byte leaves the message around it intact: 0x90 36 0xF8 100 37 0xF8 90 gives two notes
// and two clocks. Song position takes exactly two data bytes, so of 0xF2 1 2 3 4 the 3 and 4 are
// dropped. It must be complete within its event, and it cancels the running status before it. The
// real-time bytes 0xF9, 0xFD, 0xFE and 0xFF reach neither sink.
INSTANTIATE_TEST_SUITE_P(Streams, MidiClockStreamCases,
    testing::Values(ClockCase { "Transport", { { 0xFA, 0xF8 }, { 0xFB }, { 0xFC } }, {},
                        { at(0, 0xFA, 0), at(0, 0xF8, 0), at(1, 0xFB, 0), at(2, 0xFC, 0) } },
        ClockCase { "ClockWithinARunningStatusMessage", { { 0x90, 36, 0xF8, 100, 37, 0xF8, 90 } },
            { at(0, 0x90, 36, 100), at(0, 0x90, 37, 90) }, { at(0, 0xF8, 0), at(0, 0xF8, 0) } },
        ClockCase { "OtherRealTimeBytes", { { 0xF9, 0xFD, 0xFE, 0xFF } }, {}, {} },
        ClockCase { "SongPosition", { { 0xF2, 0x25, 0x01 } }, {}, { at(0, 0xF2, 0x25, 0x01) } },
        ClockCase { "SongPositionHasNoRunningStatus", { { 0xF2, 1, 2, 3, 4 } }, {}, { at(0, 0xF2, 1, 2) } },
        ClockCase { "SongPositionCutShort", { { 0xF2, 1 }, { 2 }, { 0xF2, 0x90, 36, 1 } },
            { at(2, 0x90, 36, 1) }, {} },
        ClockCase { "SongPositionEndsRunningStatus", { { 0x90, 36, 100, 0xF2, 0, 0, 37, 100 } },
            { at(0, 0x90, 36, 100) }, { at(0, 0xF2, 0, 0) } }),
    [](const testing::TestParamInfo<ClockCase>& parameter) { return parameter.param.name; });

TEST(MidiStreamParser, AFloodOfEventsLeavesItReadyForTheNextNote)
{
    MidiStreamParser parser;
    std::size_t messages = 0;
    // Nothing here is complete: 0xF0 cuts the note-on off after one data byte, and the control
    // change 0xB3 has one of the two it needs when the event ends.
    Bytes garbage { 0x90, 36, 0xF0, 0xB3, 0x7F };
    for (std::uint32_t frame = 0; frame < 10000; ++frame)
        parser.parseEvent(garbage.data(), garbage.size(), frame, [&](const MidiMessage&) { ++messages; });
    EXPECT_EQ(messages, 0u);
    // The last event left a system-exclusive message open: only its end or a status byte closes it.
    EXPECT_EQ(parse(parser, { { 0x90, 36, 100 } }), std::vector { at(0, 0x90, 36, 100) });
}

} // namespace
