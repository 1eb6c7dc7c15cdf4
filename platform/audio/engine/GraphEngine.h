#pragma once

// The audio graph library's engine, on the main thread: it makes the nodes, applies the audio session,
// starts and stops the output, and turns the nodes' plays and stops into commands for the renderer,
// which the output driver pulls one period at a time on its own thread.
//
// A tap does nothing heavy: a play at rate 1.0 copies the loop's frames, a play at another rate copies
// the loop's whole play stretched ahead with the offline engine once the tempo rested, or, until that is
// made, starts with the loop's head, stretched ahead at that rate, and moves over to the whole play once
// it is there. Every play has a stretch stream, which rests while the play copies; a worker thread starts
// it at the input frame the play has reached when the rate moves or the head is about to run out, and
// the play crosses over to it. The audio thread only copies and mixes.
//
// While the engine is stopped a play does nothing: the player does not report playing. A stop through
// `stop`, and a lost output, silence every player. What happens to plays on the audio thread (a natural
// end, a start there) reaches the players' handlers on the main queue.
//
// The app makes one with its session and the output the command line chose (`openAudioOutput`), and
// installs it as the process-wide engine; restarts after a lost output and play events need the main
// queue installed.

#include "platform/audio/engine/GraphRenderer.h"
#include "platform/audio/engine/HeadMaker.h"
#include "platform/audio/engine/OutputDriver.h"
#include "platform/audio/engine/PlayCommands.h"
#include "platform/audio/engine/StretchedCopies.h"
#include "platform/audio/stretch/StretchStreamPool.h"
#include "platform/pool/WorkerThread.h"
#include "platform/sound/AudioGraph.h"

#include <memory>
#include <vector>

namespace tilebeat {

class Mixer;

class GraphEngine final : public AudioEngine,
                          private PlayCommands,
                          private AudioThreadStarts,
                          private OutputEvents {
public:
    // Settings of the library.
    static constexpr unsigned preferredPeriodFrames = 1024;

    // An output that renders only when asked (the offline one) wants its streams filled in the cycle.
    GraphEngine(AudioSession&, std::unique_ptr<OutputDriver>, StretchTiming = StretchTiming::Ahead);
    ~GraphEngine() override;

    [[nodiscard]] ErrorOr<std::shared_ptr<AudioFile>> openFile(const Url&) override;
    [[nodiscard]] std::vector<ErrorOr<std::shared_ptr<AudioFile>>> openFiles(
        const std::vector<Url>&) override;
    std::shared_ptr<PlayerNode> makePlayer(std::shared_ptr<AudioFile>, FileReopening) override;
    std::shared_ptr<TimePitchNode> makeTimePitch(
        std::shared_ptr<PlayerNode> input, double rate, double pitchCents, double overlap) override;
    std::shared_ptr<MixerNode> makeMixer() override;
    void connect(std::shared_ptr<TimePitchNode> node, std::shared_ptr<MixerNode> mixer) override;
    void setOutput(std::shared_ptr<MixerNode> mixer) override;
    void setRates(
        const std::vector<std::shared_ptr<TimePitchNode>>& nodes, const std::vector<double>& rates) override;
    void setVolumes(const std::vector<std::shared_ptr<PlayerNode>>& players, double gain) override;
    void applyTogether(const std::function<void()>& changes) override;
    void setLaunchGrid(LaunchGrid grid) override { m_renderer.setLaunchGrid(grid.beatsPerLine, grid.legato); }
    void setBeatSource(BeatSource* source) override { m_renderer.setBeatSource(source); }
    [[nodiscard]] std::optional<Error> start() override;
    [[nodiscard]] std::optional<Error> stop() override;
    bool isRunning() const override { return m_running; }
    AudioThreadStarts& audioThreadStarts() override { return *this; }
    AudioOutputUnit* outputAudioUnit() override { return &m_outputUnit; }
    [[nodiscard]] std::optional<Error> setSession(AudioSessionCategory, unsigned options) override;
    void setPlaybackWhileMuted(bool on) override { m_playbackWhileMuted = on; }

    OutputDriver& output() { return *m_output; }
    HeadMaker& headMaker() { return m_headMaker; }
    StretchedCopies& stretchedCopies() { return m_copies; }
    unsigned sampleRate() const { return m_output->sampleRate(); }

private:
    void play(FilePlayer&, double startSeconds, double endSeconds) override;
    void stop(FilePlayer&) override;
    void stopOnGrid(FilePlayer&) override;
    void cancelStopOnGrid(FilePlayer&) override;
    void rateChanged(FilePlayer&) override;
    void prepared(FilePlayer&) override;
    bool startPlay(PlayerNode&, std::uint32_t frameOffset) noexcept override;
    bool stopAll(std::uint32_t frameOffset) noexcept override;
    void outputLost() override;
    void outputReturned() override;

    [[nodiscard]] std::optional<Error> applySession();
    bool isRendered(const FilePlayer&) const;
    bool loopsAreAt(unsigned rate);
    [[nodiscard]] std::optional<Error> startOutput(unsigned periodFrames);
    void stopOutput();
    void restartOutput();
    void send(const VoiceCommand&);
    // Once the commands are on their way: the work a play leaves for later, so that it does not hold
    // them back.
    void afterSending();
    // What names the current play of `player` in a command about it.
    static PlayRequest currentPlay(FilePlayer&);
    // A play of `player` from its current settings; its stream, if any, is begun.
    PlayRequest request(
        FilePlayer&, const DecodedAudio&, std::size_t fromFrame, std::size_t endFrame) noexcept;
    // The worker thread.
    void work();
    void forwardEvents();
    // The main thread.
    void deliver(const VoiceEvent&);
    // Runs `action` on the main queue, if the engine still exists then.
    void onMainQueue(std::function<void(GraphEngine&)> action);

    AudioSession& m_session;
    std::unique_ptr<OutputDriver> m_output;
    AudioOutputUnit m_outputUnit;
    std::shared_ptr<Mixer> m_outputMixer;
    // Read by the audio thread for its own starts.
    std::atomic<bool> m_running = false;
    bool m_restartsWanted = false;
    bool m_playbackWhileMuted = false;
    StretchTiming m_timing;
    // Read by the worker thread.
    std::atomic<std::size_t> m_periodFrames = 256;
    StretchStreamPool m_streams;
    // Commands held back by `applyTogether`, and how deep its calls are.
    std::vector<VoiceCommand> m_heldCommands;
    int m_holdDepth = 0;
    // The players asked to play since the commands were last sent.
    std::vector<const FilePlayer*> m_playedPlayers;
    // The players whose voices the renderer mixes, while the output runs.
    std::vector<std::shared_ptr<FilePlayer>> m_renderedPlayers;
    // The engine as tasks queued from other threads see it: they hold it weakly and find it expired once
    // the engine is gone.
    std::shared_ptr<GraphEngine*> m_self = std::make_shared<GraphEngine*>(this);
    GraphRenderer m_renderer;
    // End before the players they stretch.
    HeadMaker m_headMaker;
    StretchedCopies m_copies;
    // Ends before the renderer and the streams it serves.
    WorkerThread m_worker;
};

} // namespace tilebeat
