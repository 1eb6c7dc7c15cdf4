#pragma once

#include "platform/audio/files/DecodedAudio.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace tilebeat {

// Plays a decoded loop at another rate without changing its pitch, through Rubber Band in real-time mode.
//
// The engine is R3 ("finer") with its short window: of the engines tried it is the one that keeps a pure
// tone's pitch exactly at every rate and still fits a 256-frame period. R2 ("faster") costs about the
// same but moves a pure tone by up to 27 cents; R3 with its standard window overruns the period (1.5
// times the budget); SoundTouch is cheap but drops transients from 4x up. In this graph, on an 8 s loop
// in 256-frame periods, it takes 7 to 9% of a core at rates 0.5 to 2, its worst period a quarter of the
// budget (a third while the rate changes every period). It softens an attack out of silence over about
// 600 frames at half speed, so a play's first frames fade in from the loop's own. The loop's end is carried
// out with silence rather than a final block, which would process the whole tail in one period.
//
// `preRoll` fills the stretcher's start delay so that the first frame taken out is the loop's first
// frame; it costs a few milliseconds, so it runs on a worker thread, as does everything else here: the
// audio thread never touches a stretcher.
class Stretcher {
public:
    explicit Stretcher(unsigned sampleRate);
    ~Stretcher();
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;

    // How the first frames come out: faded in from the loop's own frames, for a play's start, or as
    // they are, for a stretcher that takes over from another in the middle of a play.
    enum class Start {
        FromLoopFrames,
        Stretched,
    };

    // Starts playing frames `fromFrame` to `endFrame` of `audio` (which must outlive the play) at `rate`.
    // With `repeatFrom`, the input goes on from that frame each time it reaches `endFrame`, and the play
    // never ends: the stretcher hears the loop's end run into its start, as a listener does.
    void preRoll(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, double rate, Start,
        std::optional<std::size_t> repeatFrom = std::nullopt);

    void setRate(double rate) noexcept;
    // Writes up to `frames` frames; fewer only when the loop has ended: the play then lasts its input
    // length divided by the rate.
    std::size_t render(float* left, float* right, std::size_t frames) noexcept;
    bool hasEnded() const { return m_ended; }

private:
    // Frames over which a play's start fades from the loop's own frames to the stretched ones.
    static constexpr std::size_t attackFrames = 1024;

    void feed() noexcept;
    // Feeds `frames` input frames from `from` on, going round the repeated frames at their end.
    void process(std::size_t from, std::size_t frames) noexcept;
    // The input frame `offset` frames after `from`, round the repeated frames.
    std::size_t inputFrame(std::size_t from, std::size_t offset) const noexcept;
    void keepAttack(float* left, float* right, std::size_t frames) noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    std::vector<float> m_silence;
    std::vector<float> m_discarded;
    // A block of input round the end of the repeated frames.
    std::vector<float> m_roundLeft;
    std::vector<float> m_roundRight;
    const DecodedAudio* m_audio = nullptr;
    std::size_t m_fromFrame = 0;
    Start m_start = Start::FromLoopFrames;
    std::size_t m_nextInputFrame = 0;
    std::size_t m_endFrame = 0;
    std::optional<std::size_t> m_repeatFrom;
    double m_rate = 1.0;
    // Output frames that the input fed so far stands for, and those already taken out.
    double m_owedFrames = 0;
    std::size_t m_renderedFrames = 0;
    bool m_inputEnded = false;
    bool m_ended = false;
};

} // namespace tilebeat
