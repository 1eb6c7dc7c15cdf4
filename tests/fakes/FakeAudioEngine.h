#pragma once

#include "platform/sound/AudioGraph.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace tilebeat {

// An audio graph that plays nothing: it records what was asked of it in `calls`, one line a call,
// and lets a test make a file fail to open, the engine fail to start, or a loop reach its end.
struct FakeAudioEngine final : AudioEngine {
    struct File final : AudioFile {
        explicit File(Url fileUrl)
            : url(std::move(fileUrl))
        {
        }
        Url url;
    };

    struct Player final : PlayerNode {
        Player(FakeAudioEngine& owner, std::string fileName)
            : engine(owner)
            , name(std::move(fileName))
        {
        }

        void setRepetition(Repetition value) override { repetition = value; }
        void setBuffering(Buffering value) override { buffering = value; }
        void prepare() override { prepared = true; }
        void setVolume(double gain) override { volume = gain; }
        void play(double startSeconds, double endSeconds) override
        {
            engine.record(
                "play " + name + " " + std::to_string(startSeconds) + " " + std::to_string(endSeconds));
            // As the real engine: a play while the engine is stopped does nothing.
            if (!engine.running)
                return;
            // The start fades out the loop whose stop waits itself.
            for (auto& other : engine.players)
                static_cast<Player&>(*other).stopWaiting = false;
            if (engine.launchGrid.beatsPerLine > 0) {
                if (engine.hasGrid()) {
                    engine.wait(*this);
                    return;
                }
                // With no grid to wait for, the start is at once, and the engine stops the others.
                for (auto& other : engine.players)
                    static_cast<Player&>(*other).playing = false;
            }
            playing = true;
            ++plays;
        }
        void stop() override
        {
            if (waiting)
                engine.record("cancel " + name);
            else if (playing)
                engine.record("stop " + name);
            playing = false;
            waiting = false;
            stopWaiting = false;
        }
        bool isPlaying() const override { return playing; }
        bool isWaiting() const override { return waiting; }
        void stopOnGrid() override
        {
            if (!playing)
                return;
            if (engine.launchGrid.beatsPerLine == 0) {
                stop();
                return;
            }
            engine.record("stop on grid " + name);
            // One change waits at a time: the stop replaces a start that waits.
            for (auto& other : engine.players)
                static_cast<Player&>(*other).waiting = false;
            stopWaiting = true;
            // With no grid to wait for, the audio thread stops it at once.
            if (!engine.hasGrid())
                stopOnLine();
        }
        bool isStopWaiting() const override { return stopWaiting && playing; }
        void cancelStopOnGrid() override
        {
            if (isStopWaiting())
                engine.record("keep " + name);
            stopWaiting = false;
        }
        void setBeats(double value) override { beats = value; }
        double duration() override { return seconds; }
        void setPlayEventHandler(std::function<void(PlayEvent)> handler) override
        {
            eventHandler = std::move(handler);
        }
        std::optional<double> playedFraction() const override
        {
            return playing ? std::optional<double>(fraction) : std::nullopt;
        }

        // The audio thread begins the play: every other player stops, and the main queue tells the handler.
        void begin()
        {
            for (auto& other : engine.players)
                static_cast<Player&>(*other).playing = false;
            waiting = false;
            playing = true;
            ++plays;
            if (eventHandler)
                eventHandler(PlayEvent::StartedOnAudioThread);
        }

        // The audio thread fades the play out on the line its stop waited for, and the main queue tells the
        // handler.
        void stopOnLine()
        {
            playing = false;
            stopWaiting = false;
            if (eventHandler)
                eventHandler(PlayEvent::StoppedOnGrid);
        }

        // The loop has rendered its last frame, and the main queue tells the player's handler.
        void reachEnd()
        {
            if (!playing)
                return;
            // Cleared before the handler runs, so the handler sees the loop as stopped, and if it
            // starts the loop again that start is not overwritten.
            playing = false;
            if (eventHandler)
                eventHandler(PlayEvent::ReachedEnd);
        }

        FakeAudioEngine& engine;
        std::string name;
        double seconds = 2;
        Repetition repetition = Repetition::On;
        Buffering buffering = Buffering::Streaming;
        bool prepared = false;
        double volume = 1.0;
        bool playing = false;
        bool waiting = false;
        bool stopWaiting = false;
        double beats = 0;
        double fraction = 0;
        int plays = 0;
        std::function<void(PlayEvent)> eventHandler;
    };

    // Starts as the audio thread would, and tells the player's handler at once, as the main queue would
    // once the cycle has run.
    struct AudioThread final : AudioThreadStarts {
        explicit AudioThread(FakeAudioEngine& owner)
            : engine(owner)
        {
        }
        bool startPlay(PlayerNode& node, std::uint32_t frameOffset) noexcept override
        {
            auto& player = static_cast<Player&>(node);
            if (!engine.running || !player.prepared)
                return false;
            engine.calls.push_back("audio-thread play " + player.name + " at " + std::to_string(frameOffset));
            if (engine.launchGrid.beatsPerLine > 0 && engine.hasGrid())
                engine.wait(player);
            else
                player.begin();
            return true;
        }
        bool stopAll(std::uint32_t frameOffset) noexcept override
        {
            if (!engine.running)
                return false;
            for (auto& player : engine.players) {
                static_cast<Player&>(*player).playing = false;
                static_cast<Player&>(*player).waiting = false;
                static_cast<Player&>(*player).stopWaiting = false;
            }
            engine.calls.push_back("audio-thread stop at " + std::to_string(frameOffset));
            return true;
        }

        FakeAudioEngine& engine;
    };

    struct TimePitch final : TimePitchNode {
        // Out-of-range rates are pulled to the nearest limit: 0.01 becomes 0.03125 and 40 becomes
        // 32.
        void setRate(double value) override { current = std::clamp(value, minimumRate, maximumRate); }
        double rate() const override { return current; }

        std::shared_ptr<PlayerNode> input;
        double current = 1.0;
        double pitchCents = 0;
        double overlap = 0;
    };

    struct Mixer final : MixerNode {
        std::vector<std::shared_ptr<TimePitchNode>> inputs;
    };

    ErrorOr<std::shared_ptr<AudioFile>> openFile(const Url& url) override
    {
        calls.push_back("open " + url.lastPathComponent());
        if (unreadableFiles.contains(url.lastPathComponent()))
            return Error { "cannot read " + url.path() };
        return std::shared_ptr<AudioFile>(std::make_shared<File>(url));
    }
    std::shared_ptr<PlayerNode> makePlayer(std::shared_ptr<AudioFile> file, FileReopening reopening) override
    {
        auto name = static_cast<File&>(*file).url.lastPathComponent();
        calls.push_back(
            std::string("player ") + name + (reopening == FileReopening::FromUrl ? " reopening" : ""));
        auto player = std::make_shared<Player>(*this, name);
        players.push_back(player);
        return player;
    }
    std::shared_ptr<TimePitchNode> makeTimePitch(
        std::shared_ptr<PlayerNode> input, double rate, double pitchCents, double overlap) override
    {
        auto node = std::make_shared<TimePitch>();
        node->input = std::move(input);
        node->setRate(rate);
        node->pitchCents = pitchCents;
        node->overlap = overlap;
        calls.push_back("time-pitch " + static_cast<Player&>(*node->input).name);
        timePitches.push_back(node);
        return node;
    }
    std::shared_ptr<MixerNode> makeMixer() override
    {
        calls.push_back("mixer");
        mixers.push_back(std::make_shared<Mixer>());
        return mixers.back();
    }
    void connect(std::shared_ptr<TimePitchNode> node, std::shared_ptr<MixerNode> mixer) override
    {
        auto& timePitch = static_cast<TimePitch&>(*node);
        calls.push_back("connect " + static_cast<Player&>(*timePitch.input).name);
        static_cast<Mixer&>(*mixer).inputs.push_back(std::move(node));
    }
    // One call, "rates" and each node's rate, as the real engine takes them as one change.
    void setRates(
        const std::vector<std::shared_ptr<TimePitchNode>>& nodes, const std::vector<double>& rates) override
    {
        // As the real engine's fatal error.
        if (rates.size() != nodes.size())
            std::abort();
        std::string call = "rates";
        for (std::size_t node = 0; node < nodes.size(); ++node) {
            call += " " + std::to_string(rates[node]);
            nodes[node]->setRate(rates[node]);
        }
        calls.push_back(call);
    }
    void setVolumes(const std::vector<std::shared_ptr<PlayerNode>>& loopPlayers, double gain) override
    {
        calls.push_back("volumes " + std::to_string(gain));
        for (const auto& player : loopPlayers)
            player->setVolume(gain);
    }
    void setLaunchGrid(LaunchGrid grid) override { launchGrid = grid; }
    void setBeatSource(BeatSource* source) override { beatSource = source; }
    // As the audio thread would once the grid reaches the next line: the start that waits begins, or the
    // loop whose stop waits fades out.
    void reachLine()
    {
        for (auto& player : players) {
            auto& each = static_cast<Player&>(*player);
            if (each.waiting) {
                each.begin();
                return;
            }
            if (each.isStopWaiting()) {
                each.stopOnLine();
                return;
            }
        }
    }
    // As the real engine: a shared grid, or a loop that sounds and knows its beats.
    bool hasGrid() const
    {
        return beatSource || std::any_of(players.begin(), players.end(), [](const auto& player) {
            auto& each = static_cast<const Player&>(*player);
            return each.playing && each.beats > 0;
        });
    }
    // A newer start replaces the one that waits.
    void wait(Player& player)
    {
        for (auto& other : players)
            static_cast<Player&>(*other).waiting = false;
        player.waiting = true;
    }
    void setOutput(std::shared_ptr<MixerNode> mixer) override
    {
        calls.push_back("output");
        output = std::move(mixer);
    }
    // Nothing here reaches an audio thread: the changes are made as they are called, and the plays and
    // stops of the outermost call are kept together in `batches`, as the audio thread would take them.
    void applyTogether(const std::function<void()>& changes) override
    {
        if (togetherDepth++ == 0)
            batches.emplace_back();
        changes();
        --togetherDepth;
    }
    std::optional<Error> start() override
    {
        calls.push_back("start");
        if (startError)
            return startError;
        running = true;
        return std::nullopt;
    }
    std::optional<Error> stop() override
    {
        calls.push_back("stop engine");
        running = false;
        return std::nullopt;
    }
    bool isRunning() const override { return running; }
    AudioThreadStarts& audioThreadStarts() override { return audioThread; }
    AudioOutputUnit* outputAudioUnit() override { return outputUnitMissing ? nullptr : &outputUnit; }
    std::optional<Error> setSession(AudioSessionCategory category, unsigned options) override
    {
        calls.push_back("session");
        sessions.emplace_back(category, options);
        return sessionError;
    }
    void setPlaybackWhileMuted(bool on) override { playbackWhileMuted = on; }

    Player& player(std::size_t index) { return static_cast<Player&>(*players.at(index)); }
    TimePitch& timePitch(std::size_t index) { return static_cast<TimePitch&>(*timePitches.at(index)); }
    // The rate of the loop in input `input` of the output's mixer: the loop `input` of those that play.
    double outputRate(std::size_t input) const
    {
        return static_cast<Mixer&>(*output).inputs.at(input)->rate();
    }
    bool called(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::vector<std::string> calls;
    std::vector<std::vector<std::string>> batches;
    int togetherDepth = 0;

    void record(std::string call)
    {
        if (togetherDepth > 0)
            batches.back().push_back(call);
        calls.push_back(std::move(call));
    }
    std::set<std::string> unreadableFiles;
    std::optional<Error> startError;
    std::vector<std::pair<AudioSessionCategory, unsigned>> sessions;
    std::optional<Error> sessionError;
    bool running = false;
    bool playbackWhileMuted = false;
    LaunchGrid launchGrid;
    BeatSource* beatSource = nullptr;
    // Every player and time-pitch node made, in the order they were made.
    std::vector<std::shared_ptr<PlayerNode>> players;
    std::vector<std::shared_ptr<TimePitchNode>> timePitches;
    std::vector<std::shared_ptr<Mixer>> mixers;
    std::shared_ptr<MixerNode> output;
    AudioOutputUnit outputUnit;
    bool outputUnitMissing = false;
    AudioThread audioThread { *this };
};

} // namespace tilebeat
