#include "platform/midi/MidiStreamParser.h"

namespace tilebeat {

namespace {

constexpr std::uint8_t systemExclusiveStart = 0xF0;
constexpr std::uint8_t firstRealTime = 0xF8;

std::uint8_t dataLength(std::uint8_t status)
{
    auto kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

} // namespace

std::optional<MidiMessage> MidiStreamParser::take(std::uint8_t byte)
{
    // Real-time bytes may come between any two bytes and change nothing around them.
    if (byte >= firstRealTime) {
        MidiMessage realTime { .status = byte };
        return realTime.isClock() ? std::optional(realTime) : std::nullopt;
    }
    if (byte & 0x80) {
        // Any status byte ends system exclusive data (0xF7 is its usual end). A system message ends
        // running status; the data bytes of those other than the song position pointer are ignored.
        m_dataCount = 0;
        m_inSystemExclusive = byte == systemExclusiveStart;
        bool kept = byte < systemExclusiveStart || byte == MidiMessage::songPositionStatus;
        m_runningStatus = kept ? byte : 0;
        return std::nullopt;
    }
    if (m_inSystemExclusive || m_runningStatus == 0)
        return std::nullopt;
    m_data[m_dataCount++] = byte;
    auto length = dataLength(m_runningStatus);
    if (m_dataCount < length)
        return std::nullopt;
    m_dataCount = 0;
    MidiMessage message {
        .status = m_runningStatus, .data1 = m_data[0], .data2 = length == 2 ? m_data[1] : std::uint8_t(0)
    };
    if (m_runningStatus == MidiMessage::songPositionStatus)
        m_runningStatus = 0;
    return message;
}

} // namespace tilebeat
