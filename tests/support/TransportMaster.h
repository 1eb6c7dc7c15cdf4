#pragma once

// `jack_transport` as the JACK transport's timebase master (4/4, 1920 ticks per beat, whole ticks
// advanced in each period), on the test's server, driven through its standard input as a user drives it
// at its prompt. The program runs with the test's environment, so on PipeWire's JACK layer when the
// test does.

#include <cstdio>
#include <jack/transport.h>
#include <string>

namespace tilebeat {

// The beats since the first beat of the first bar of a master's bars and beats.
inline double beatOf(const jack_position_t& position)
{
    return (position.bar - 1) * static_cast<double>(position.beats_per_bar) + (position.beat - 1)
        + position.tick / position.ticks_per_beat;
}

class TransportMaster {
public:
    // Starts the program and asks it to become the master, unconditionally, at this tempo.
    explicit TransportMaster(double beatsPerMinute);
    // Quits, if it has not.
    ~TransportMaster();
    TransportMaster(const TransportMaster&) = delete;
    TransportMaster& operator=(const TransportMaster&) = delete;

    // A command at its prompt: "play", "stop", "tempo 140", "locate 0".
    void send(const std::string& command);
    // Ends the program, which gives the role up with its client, and waits for it to exit.
    void quit();

private:
    std::FILE* m_input = nullptr;
};

} // namespace tilebeat
