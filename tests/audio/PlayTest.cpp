// One play and its stretch stream with the real stretcher, the test's thread standing for both the
// worker thread and the audio thread: tempo moves, and a stream that rests while nothing needs it.

#include "platform/audio/engine/Play.h"

#include "platform/audio/stretch/LoopHead.h"
#include "platform/audio/stretch/StretchStream.h"
#include "platform/audio/stretch/Stretcher.h"
#include "tests/support/TestAudio.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace tilebeat;

namespace {

constexpr unsigned sampleRate = 44100;
constexpr std::size_t loopFrames = 3 * sampleRate;
constexpr std::size_t periodFrames = 256;

DecodedAudio sineLoop()
{
    auto signal = sine(1000, loopFrames);
    DecodedAudio audio { sampleRate, {}, {} };
    for (std::size_t frame = 0; frame < signal.frameCount(); ++frame) {
        audio.left.push_back(signal.samples[2 * frame]);
        audio.right.push_back(signal.samples[2 * frame + 1]);
    }
    return audio;
}

// The step between frames of the half-scale 1 kHz sine.
const double sineStep = 0.5 * 2 * std::sin(std::numbers::pi * 1000 / sampleRate);

// The loop's whole play stretched at `rate`, or its first `frames`, as the engine makes them ahead.
LoopHead stretchedAhead(const DecodedAudio& audio, double rate, std::size_t frames)
{
    Stretcher stretcher(sampleRate);
    stretcher.preRoll(audio, 0, audio.frameCount(), rate, Stretcher::Start::FromLoopFrames);
    LoopHead head { rate, 0, false, std::vector<float>(frames), std::vector<float>(frames) };
    head.frameCount = stretcher.render(head.left.data(), head.right.data(), frames);
    head.isWholePlay = head.frameCount < frames || stretcher.hasEnded();
    return head;
}

// How the worker fills the stream: in the cycle, as for the offline output, or between cycles with the
// lead and the restart point the engine gives it for a real output.
struct Worker {
    const char* name;
    std::size_t lead;
    std::size_t passes;
};
const Worker inCycle { "in the cycle", periodFrames + Play::crossFrames, 0 };
const Worker ahead { "ahead", periodFrames + 512, periodFrames + 256 };

class PlayRun {
public:
    PlayRun(const DecodedAudio& audio, double rate, const LoopHead* head, Worker worker)
        : m_worker(worker)
        , m_rate(rate)
        , m_stream(sampleRate)
        , m_scratch(4 * periodFrames)
    {
        EXPECT_TRUE(m_stream.tryTake());
        auto ownUntil = StretchStream::noIndex;
        if (head && !head->isWholePlay)
            ownUntil = head->frameCount;
        else if (!head && rate != 1.0)
            ownUntil = 0;
        m_stream.begin(audio, 0, audio.frameCount(), false, rate, m_rate, ownUntil);
        m_play.start(audio, 0, audio.frameCount(), false, rate, head, &m_stream, 1);
    }

    void setRate(double rate) { m_rate.store(rate); }
    // One period; false once the play has ended.
    bool cycle(const LoopHead* copy = nullptr)
    {
        m_stream.work(m_worker.lead, m_worker.passes);
        std::vector<float> left(periodFrames);
        std::vector<float> right(periodFrames);
        PlayScratch scratch { m_scratch.data(), m_scratch.data() + periodFrames,
            m_scratch.data() + 2 * periodFrames, m_scratch.data() + 3 * periodFrames };
        bool ended
            = m_play.renderAdding(left.data(), right.data(), periodFrames, 1.0f, m_rate, copy, scratch);
        heard.insert(heard.end(), left.begin(), left.end());
        return !ended;
    }
    // Until the play has ended, with its trailing silence cut.
    void toEnd()
    {
        while (cycle())
            ASSERT_LT(heard.size(), 10 * loopFrames);
        while (!heard.empty() && std::fabs(heard.back()) < 1e-4f)
            heard.pop_back();
    }
    bool isStretching() const { return m_stream.isStretching(); }
    ~PlayRun()
    {
        m_play.end();
        m_stream.work(0, 0);
    }

    std::vector<float> heard;

private:
    Worker m_worker;
    std::atomic<double> m_rate;
    StretchStream m_stream;
    Play m_play;
    std::vector<float> m_scratch;
};

double largestStep(const std::vector<float>& heard)
{
    double largest = 0;
    for (std::size_t frame = 1; frame < heard.size(); ++frame)
        largest = std::max(largest, static_cast<double>(std::fabs(heard[frame] - heard[frame - 1])));
    return largest;
}

// A play at 1.0 copies the loop, and one whose whole play was stretched ahead copies that: neither
// stretches anything, until the rate moves.
TEST(Play, APlayOfItsOwnFramesLeavesItsStreamRestingUntilTheRateMoves)
{
    auto audio = sineLoop();
    auto copy = stretchedAhead(audio, 1.5, loopFrames);
    ASSERT_TRUE(copy.isWholePlay);
    struct Case {
        const char* name;
        double rate;
        const LoopHead* head;
    };
    for (auto [name, rate, head] :
        { Case { "the loop at 1.0", 1.0, nullptr }, Case { "a copy", 1.5, &copy } }) {
        SCOPED_TRACE(name);
        const auto& own = head ? head->left : audio.left;
        PlayRun run(audio, rate, head, ahead);
        for (int period = 0; period < 200; ++period) {
            ASSERT_TRUE(run.cycle(head));
            ASSERT_FALSE(run.isStretching()) << period;
        }
        EXPECT_TRUE(std::equal(run.heard.begin(), run.heard.end(), own.begin()));
        run.setRate(1.25);
        run.cycle(head);
        EXPECT_TRUE(run.isStretching());
        run.toEnd();
        EXPECT_LT(largestStep(run.heard), 1.5 * sineStep);
    }
}

// A head that is not the whole play: the stream starts only when the head is about to run out, and
// the play goes on from it without a gap or a step.
TEST(Play, AStreamStartsOnlyWhenTheHeadIsAboutToRunOut)
{
    auto audio = sineLoop();
    auto head = stretchedAhead(audio, 1.5, LoopHeads::headFrames);
    ASSERT_FALSE(head.isWholePlay);
    PlayRun run(audio, 1.5, &head, ahead);
    while (run.heard.size() + 2 * (ahead.lead + ahead.passes) < head.frameCount) {
        ASSERT_TRUE(run.cycle());
        ASSERT_FALSE(run.isStretching()) << run.heard.size();
    }
    run.toEnd();
    EXPECT_TRUE(std::equal(run.heard.begin(), run.heard.begin() + 4096, head.left.begin()));
    EXPECT_LT(largestStep(run.heard), 1.5 * sineStep);
    EXPECT_NEAR(static_cast<double>(run.heard.size()), loopFrames / 1.5, 64);
    EXPECT_NEAR(rootMeanSquare(run.heard, 0, 4096), rootMeanSquare(run.heard, 16384, 32768), 0.02);
}

// The rate moves while the play sounds: from the loop itself, from the stream, and from a copy. The
// move is heard from where the stream starts again, and the play's length tells where that was: it
// lasts the frames played before at the old rate, and the rest of the loop at the new one.
TEST(Play, ATempoMoveIsHeardWhereTheStreamStartsAgainWithoutAStep)
{
    auto audio = sineLoop();
    auto copy = stretchedAhead(audio, 1.5, loopFrames);
    struct Case {
        double from;
        double to;
        const LoopHead* head;
    };
    constexpr std::size_t movedAt = sampleRate / 2 / periodFrames * periodFrames;
    for (auto worker : { inCycle, ahead }) {
        for (auto [from, to, head] : { Case { 1.0, 1.5, nullptr }, Case { 1.25, 2.0, nullptr },
                 Case { 1.5, 1.0, &copy }, Case { 1.5, 0.75, nullptr } }) {
            SCOPED_TRACE(std::string(worker.name) + ", " + std::to_string(from) + " to " + std::to_string(to)
                + (head ? " from a copy" : ""));
            PlayRun run(audio, from, head, worker);
            while (run.heard.size() < movedAt)
                ASSERT_TRUE(run.cycle(head));
            run.setRate(to);
            run.toEnd();
            auto played = static_cast<double>(run.heard.size());
            // played = movedAt + d + (loopFrames - (movedAt + d) * from) / to, solved for d.
            auto heardAfter = (played - movedAt - (loopFrames - movedAt * from) / to) / (1 - from / to);
            EXPECT_NEAR(heardAfter, static_cast<double>(worker.passes), 32);
            EXPECT_LT(largestStep(run.heard), 1.5 * sineStep);
        }
    }
}

// Several moves in a row: each is heard where the stream starts again, and the length adds up over
// every stretch of the play at its rate.
TEST(Play, TheLengthFollowsEveryMoveOfSeveral)
{
    auto audio = sineLoop();
    const double rates[] = { 1.0, 1.5, 0.75, 2.0, 1.25 };
    constexpr std::size_t periodsBetweenMoves = 40;
    for (auto worker : { inCycle, ahead }) {
        SCOPED_TRACE(worker.name);
        PlayRun run(audio, rates[0], nullptr, worker);
        double input = 0;
        for (std::size_t move = 1; move < std::size(rates); ++move) {
            for (std::size_t period = 0; period < periodsBetweenMoves; ++period)
                ASSERT_TRUE(run.cycle());
            run.setRate(rates[move]);
            input += periodsBetweenMoves * periodFrames * rates[move - 1];
        }
        run.toEnd();
        // Each move heard `passes` frames after it, those at the rate before it.
        input += static_cast<double>(worker.passes) * (rates[0] - rates[std::size(rates) - 1]);
        auto expected = (std::size(rates) - 1) * periodsBetweenMoves * periodFrames
            + (loopFrames - input) / rates[std::size(rates) - 1];
        EXPECT_NEAR(static_cast<double>(run.heard.size()), expected, 32);
        EXPECT_LT(largestStep(run.heard), 1.5 * sineStep);
    }
}

// The tempo dragged, a move every period: the stretcher starts again only now and then, at the latest
// rate, and the sound goes on whole, without a gap or a step.
TEST(Play, ATempoDraggedEveryPeriodKeepsTheSoundWhole)
{
    auto audio = sineLoop();
    for (auto worker : { inCycle, ahead }) {
        SCOPED_TRACE(worker.name);
        PlayRun run(audio, 1.0, nullptr, worker);
        for (int period = 0; period < 200; ++period) {
            run.setRate(1.0 + 0.5 * std::sin(period / 20.0));
            ASSERT_TRUE(run.cycle());
        }
        run.toEnd();
        EXPECT_LT(largestStep(run.heard), 1.5 * sineStep);
        for (std::size_t frame = 1; frame < run.heard.size(); ++frame)
            ASSERT_FALSE(run.heard[frame] == 0.0f && run.heard[frame - 1] == 0.0f) << frame;
    }
}

} // namespace
