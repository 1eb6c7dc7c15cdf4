#pragma once

// The audio graph library's engine: file players feed time-pitch nodes, a mixer sums them, and an output
// driver pulls the mixer one period at a time on its own thread.
//
// Every call is made on the main thread. The audio thread only renders: it takes the main thread's
// commands from a lock-free queue at the start of each period and reads volumes and rates through
// atomics. It publishes each play's progress and end through atomics, which `isPlaying` reads.
//
// While the engine is stopped a play does nothing: the player does not report playing. A stop through
// `stop`, and a lost output, silence every player.
//
// The app makes one with its session and the output the command line chose (`openAudioOutput`), and
// installs it as the process-wide engine; restarts after a lost output need the main queue installed.

#include "platform/audio/AudioRenderer.h"
#include "platform/audio/OutputDriver.h"
#include "platform/audio/SingleProducerQueue.h"
#include "platform/sound/AudioGraph.h"

#include <memory>
#include <vector>

namespace tilebeat {

class FilePlayer;
class Mixer;
class Stretcher;
class TimePitch;
struct DecodedAudio;

class GraphEngine final : public AudioEngine, private AudioRenderer, private OutputEvents {
public:
    // Settings of the library.
    static constexpr unsigned preferredPeriodFrames = 1024;

    GraphEngine(AudioSession&, std::unique_ptr<OutputDriver>);
    ~GraphEngine() override;

    ErrorOr<std::shared_ptr<AudioFile>> openFile(const Url&) override;
    std::shared_ptr<PlayerNode> makePlayer(std::shared_ptr<AudioFile>, FileReopening) override;
    std::shared_ptr<TimePitchNode> makeTimePitch(
        std::shared_ptr<PlayerNode> input, double rate, double pitchCents, double overlap) override;
    std::shared_ptr<MixerNode> makeMixer() override;
    void connect(std::shared_ptr<TimePitchNode> node, std::shared_ptr<MixerNode> mixer) override;
    void setOutput(std::shared_ptr<MixerNode> mixer) override;
    std::optional<Error> start() override;
    std::optional<Error> stop() override;
    bool isRunning() const override { return m_running; }
    AudioOutputUnit* outputAudioUnit() override { return &m_outputUnit; }
    std::optional<Error> setSession(AudioSessionCategory, unsigned options) override;
    void setPlaybackWhileMuted(bool on) override { m_playbackWhileMuted = on; }

    OutputDriver& output() { return *m_output; }
    unsigned sampleRate() const { return m_output->sampleRate(); }

    // From the nodes.
    void play(FilePlayer&, double startSeconds, double endSeconds);
    void stopPlay(FilePlayer&);
    void rateChanged(TimePitch&);

private:
    struct Command {
        enum class Kind {
            Play,
            Stop,
            HandOver,
        };
        Kind kind = Kind::Stop;
        TimePitch* node = nullptr;
        const DecodedAudio* audio = nullptr;
        Stretcher* stretcher = nullptr;
        std::size_t fromFrame = 0;
        std::size_t endFrame = 0;
        std::uint32_t generation = 0;
    };

    void render(float* left, float* right, std::size_t frames) noexcept override;
    void outputLost() override;
    void outputReturned() override;

    std::optional<Error> applySession();
    void stopOutput();
    void restartOutput();
    Stretcher& takeStretcher();
    void send(const Command&);

    AudioSession& m_session;
    std::unique_ptr<OutputDriver> m_output;
    AudioOutputUnit m_outputUnit;
    std::shared_ptr<Mixer> m_outputMixer;
    bool m_running = false;
    bool m_restartsWanted = false;
    bool m_playbackWhileMuted = false;
    std::vector<std::unique_ptr<Stretcher>> m_stretchers;

    // Read by the audio thread; changed only while the output is stopped.
    std::vector<TimePitch*> m_renderedNodes;
    std::vector<float> m_scratch;
    SingleProducerQueue<Command, 256> m_commands;
};

} // namespace tilebeat
