#pragma once

// The real graph, one loop through a time-pitch node into a mixer, pulled by the offline output on the
// test's thread, which stands for the audio thread.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/outputs/OfflineOutput.h"

#include <filesystem>
#include <vector>

namespace tilebeat {

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frameCount() const { return left.size(); }
    void append(const Rendered& more)
    {
        left.insert(left.end(), more.left.begin(), more.left.end());
        right.insert(right.end(), more.right.begin(), more.right.end());
    }
};

// The player of a node the engine made.
FilePlayer& filePlayer(const std::shared_ptr<PlayerNode>&);
// Whether the loop's latest head, or the whole play stretched ahead that its voice is offered, is at `rate`.
bool hasHeadAt(const std::shared_ptr<PlayerNode>&, double rate);
bool hasCopyAt(const std::shared_ptr<PlayerNode>&, double rate);

class OfflineGraph {
public:
    // The streams are filled in the cycle unless `timing` says ahead, as for an output that keeps real
    // time: the pulls must then keep its pace.
    explicit OfflineGraph(const std::filesystem::path& loop, unsigned periodFrames = 1024,
        StretchTiming timing = StretchTiming::InCycle);

    // Another loop into the same mixer, prepared; the graph keeps it.
    std::shared_ptr<PlayerNode> addLoop(const std::filesystem::path&);
    Rendered pull(std::size_t frames);
    // Pulls periods until the play ends, and returns what the play produced from now to its last frame.
    Rendered renderPlay();

    LinuxAudioSession session;
    OfflineOutput* output;
    GraphEngine engine;
    std::shared_ptr<PlayerNode> player;
    std::shared_ptr<TimePitchNode> timePitch;
    std::shared_ptr<MixerNode> mixer;
    std::vector<std::shared_ptr<TimePitchNode>> otherLoops;
    unsigned periodFrames;
};

} // namespace tilebeat
