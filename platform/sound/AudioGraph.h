#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/core/ProcessWide.h"
#include "platform/core/Url.h"
#include "platform/sound/AudioSession.h"
#include "platform/sound/BeatSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tilebeat {

// The audio graph library: one engine per process, which owns file players, time-pitch nodes and
// mixers and renders them to the audio output. Every call here is made on the main thread.
// Units: seconds for file positions, a linear gain for volumes (1.0 leaves the level unchanged),
// a factor for rates (1.0 plays at the recorded tempo, 2.0 twice as fast).

// An audio file open for reading.
class AudioFile {
public:
    virtual ~AudioFile() = default;
};

enum class Repetition {
    Off,
    On,
};

enum class Buffering {
    Streaming,
    WholeFile,
};

// How starts wait for the beat grid.
struct LaunchGrid {
    // The beats from one line of the grid to the next (1 for every beat, the beats per bar for every
    // bar); 0: a play starts at once.
    unsigned beatsPerLine = 0;
    // A start that waited begins the new loop where the one it replaces stands, in beats since that one's
    // first frame, within the new loop's length.
    bool legato = false;
};

enum class FileReopening {
    Off,
    FromUrl,
};

// What the library tells a player's handler about its plays, on the main thread, once a play.
enum class PlayEvent {
    // A play that the audio thread started (`AudioThreadStarts`), or one that waited for the beat grid,
    // has begun.
    StartedOnAudioThread,
    // A play reached the end it was asked to play to, by itself: the player no longer plays.
    ReachedEnd,
    // A stop that waited for the beat grid (`PlayerNode::stopOnGrid`) has begun its fade: the player no
    // longer plays.
    StoppedOnGrid,
};

class PlayerNode {
public:
    virtual ~PlayerNode() = default;

    // Off by default. With repetition on, the plays asked for from then on go round their frames, the
    // last followed by the first, until they are stopped or replaced: they never reach their end.
    virtual void setRepetition(Repetition) = 0;
    virtual void setBuffering(Buffering) = 0;
    // With whole-file buffering, decodes the whole file now, so that a later play starts at once.
    virtual void prepare() = 0;
    // The player's linear gain, applied in single precision to this player alone.
    virtual void setVolume(double gain) = 0;
    // Plays the file from `startSeconds` to `endSeconds`, starting now; an end of 0 means the end of
    // the file. The player reports playing from this call on, until it is stopped or reaches the end.
    virtual void play(double startSeconds, double endSeconds) = 0;
    // Stops at once and reports not playing; does nothing when the player does not play. A start that
    // waits for the beat grid is cancelled, and only it.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // A play was asked for while the engine has a launch grid, and the audio thread has not begun it
    // yet: it waits for its line. Once it begins, the handler is told (`PlayEvent::StartedOnAudioThread`)
    // and the player reports playing.
    virtual bool isWaiting() const = 0;
    // While the engine has a launch grid: fades the play out on the grid's next line, the one a start
    // asked for now would begin on, from the audio thread, and tells the handler then
    // (`PlayEvent::StoppedOnGrid`); the player reports playing until then. One change waits at a time:
    // this stop replaces a start that waits, and a later start or stop replaces it. With no launch grid it
    // stops at once, as `stop` does. Does nothing when the player does not play.
    virtual void stopOnGrid() = 0;
    // A stop asked for by `stopOnGrid` waits for its line.
    virtual bool isStopWaiting() const = 0;
    // Cancels a stop that waits: the play goes on as if it had not been asked for.
    virtual void cancelStopOnGrid() = 0;
    // The loop's length in beats, which gives the grid of its plays; 0 (the default) when unknown: its
    // plays then give no grid.
    virtual void setBeats(double beats) = 0;
    // The file's length at rate 1.0, in seconds; with whole-file buffering, once it is prepared.
    virtual double duration() = 0;
    // Told of the events of this player's plays, on the main queue.
    virtual void setPlayEventHandler(std::function<void(PlayEvent)>) = 0;
    // How far the current play has come through the file, from 0 at its start to 1 at its end; none
    // while the player does not play.
    virtual std::optional<double> playedFraction() const = 0;
};

// Changes the playback rate of its input without changing its pitch.
class TimePitchNode {
public:
    static constexpr double minimumRate = 1.0 / 32;
    static constexpr double maximumRate = 32;

    virtual ~TimePitchNode() = default;

    // Clamped to minimumRate .. maximumRate.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
};

// Sums its inputs, in the order they were connected, at level 1.0.
class MixerNode {
public:
    virtual ~MixerNode() = default;
};

// What taps the engine's final output (the inter-app sender port carries it).
class AudioOutputUnit {
public:
    virtual ~AudioOutputUnit() = default;
};

// Starts and stops plays from the audio thread, at an exact frame of the cycle the output is about to
// render: for code that runs inside the output's own cycle, such as a JACK process callback reading MIDI
// events or the transport. Called only on the thread that renders, between cycles; never allocates, locks
// or waits.
class AudioThreadStarts {
public:
    virtual ~AudioThreadStarts() = default;

    // Plays the whole of a prepared player's file, from `frameOffset` frames into the coming cycle, and
    // fades out every other player of the engine's output there, as the main thread's stop-then-play
    // would. The player reports playing from then on, and its handler is told on the main queue
    // (`PlayEvent::StartedOnAudioThread`). False, and nothing starts, when the player is not prepared,
    // not connected to the output, or the engine does not run.
    virtual bool startPlay(PlayerNode&, std::uint32_t frameOffset) noexcept = 0;
    // Fades out every player of the engine's output from `frameOffset` frames into the coming cycle, as
    // the main thread's stop of each would; they report not playing from then on. False, and nothing
    // stops, when the engine does not run or too many starts and stops wait already.
    virtual bool stopAll(std::uint32_t frameOffset) noexcept = 0;
};

class AudioEngine : public ProcessWide<AudioEngine> {
public:
    virtual ~AudioEngine() = default;

    [[nodiscard]] virtual ErrorOr<std::shared_ptr<AudioFile>> openFile(const Url&) = 0;
    // Opens every file, each result in its url's place; an engine may open them in parallel.
    [[nodiscard]] virtual std::vector<ErrorOr<std::shared_ptr<AudioFile>>> openFiles(
        const std::vector<Url>& urls)
    {
        std::vector<ErrorOr<std::shared_ptr<AudioFile>>> files;
        for (const auto& url : urls)
            files.push_back(openFile(url));
        return files;
    }
    virtual std::shared_ptr<PlayerNode> makePlayer(std::shared_ptr<AudioFile>, FileReopening) = 0;
    virtual std::shared_ptr<TimePitchNode> makeTimePitch(
        std::shared_ptr<PlayerNode> input, double rate, double pitchCents, double overlap)
        = 0;
    virtual std::shared_ptr<MixerNode> makeMixer() = 0;
    // Feeds `node` into the mixer's next free input.
    virtual void connect(std::shared_ptr<TimePitchNode> node, std::shared_ptr<MixerNode> mixer) = 0;
    // Sets the rate of each node of `nodes` to the rate in its place of `rates` (clamped as
    // `TimePitchNode::setRate` clamps it), as one change: what follows a move of the tempo (the plays'
    // streams, the heads, the stretched copies) is started once, not once a loop. The two are as long.
    virtual void setRates(
        const std::vector<std::shared_ptr<TimePitchNode>>& nodes, const std::vector<double>& rates)
        = 0;
    // Sets the gain of every player of `players`.
    virtual void setVolumes(const std::vector<std::shared_ptr<PlayerNode>>& players, double gain) = 0;
    // Makes the plays and stops called inside `changes` reach the audio thread together, in one period:
    // a stop of one loop and the play of another then leave no silent period between them.
    virtual void applyTogether(const std::function<void()>& changes) = 0;
    // From now on, while there is a beat grid, every start (`PlayerNode::play`, and
    // `AudioThreadStarts::startPlay`) waits for the grid's next line and begins there to the frame, on
    // the audio thread, fading out every other player of the output on that frame: the caller does not
    // stop them. With no grid a start begins at once, and fades the others out as well. Stops stay
    // immediate and cancel what waits; a newer start replaces the one that waits, or a stop that waits
    // (`PlayerNode::stopOnGrid`).
    virtual void setLaunchGrid(LaunchGrid) = 0;
    // The grid starts wait for: with none (the default), that of the loop that sounds, from its first
    // frame in whole beats at the rate it plays; else `source`'s, which must outlive the engine's output
    // (stop the engine, or set another source and let a period pass, before it goes).
    virtual void setBeatSource(BeatSource* source) = 0;
    // Makes `mixer` feed the engine's output, and applies the audio session again.
    virtual void setOutput(std::shared_ptr<MixerNode> mixer) = 0;

    // Prepares the graph, applies and activates the audio session and starts rendering. From the
    // first start until `stop`, an engine that stops because its output went away is started again
    // on the main thread when the output comes back.
    [[nodiscard]] virtual std::optional<Error> start() = 0;
    // Stops rendering and deactivates the session; the engine is no longer restarted by itself.
    [[nodiscard]] virtual std::optional<Error> stop() = 0;
    virtual bool isRunning() const = 0;

    // For code on the audio thread; the object lives as long as the engine.
    virtual AudioThreadStarts& audioThreadStarts() = 0;

    // The engine's output, or none when the output has no unit that others can tap.
    virtual AudioOutputUnit* outputAudioUnit() = 0;

    // The library's session set-up: the category with mode default and these options, haptics and
    // system sounds during recording off, the preferred period of 1024 frames at 44,100 Hz, activation.
    [[nodiscard]] virtual std::optional<Error> setSession(AudioSessionCategory, unsigned options) = 0;
    // When on, later session set-ups by the library choose the playback category. Off by default.
    virtual void setPlaybackWhileMuted(bool) = 0;
};

} // namespace tilebeat
