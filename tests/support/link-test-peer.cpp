// A Link peer for the tests and benchmarks: answers one line for each line read. Requests: "ready",
// "status" (peers, tempo, playing), "tempo BPM", "play", "stop", "beat HOST_MICROS" (its beat at that
// host time, with a bar of 4 beats), "quit". Start and stop are shared.

#include <ableton/Link.hpp>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main(int argumentCount, char** arguments)
{
    constexpr double quantum = 4;
    ableton::Link link(argumentCount > 1 ? std::stod(arguments[1]) : 120.0);
    link.enableStartStopSync(true);
    link.enable(true);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream request(line);
        std::string command;
        request >> command;
        auto state = link.captureAppSessionState();
        auto now = link.clock().micros();
        std::ostringstream answer;
        answer.precision(12);
        if (command == "status") {
            answer << link.numPeers() << ' ' << state.tempo() << ' ' << state.isPlaying();
        } else if (command == "tempo") {
            double tempo = 0;
            request >> tempo;
            state.setTempo(tempo, now);
            link.commitAppSessionState(state);
        } else if (command == "play" || command == "stop") {
            state.setIsPlaying(command == "play", now);
            link.commitAppSessionState(state);
        } else if (command == "beat") {
            long long micros = 0;
            request >> micros;
            answer << state.beatAtTime(std::chrono::microseconds(micros), quantum);
        } else if (command == "quit") {
            std::cout << std::endl;
            break;
        }
        std::cout << answer.str() << std::endl;
    }
    link.enable(false);
}
