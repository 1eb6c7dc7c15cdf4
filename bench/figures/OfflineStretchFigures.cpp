// The loops stretched whole ahead with the offline engine: how well it keeps the clicks of a click
// train against the command-line tool and the real-time path, what a play of a ready loop costs, how
// soon the lit bundled loop is ready once the tempo rests, the memory the copies hold, and the pitch and
// length of a tone and a chord against the tool.

#include "bench/Figures.h"
#include "bench/Hits.h"
#include "bench/Measure.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/files/SoundFileDecoder.h"
#include "platform/audio/stretch/OfflineStretch.h"
#include "platform/audio/stretch/Stretcher.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/outputs/OfflineOutput.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>

namespace tilebeat {

namespace {

constexpr unsigned sampleRate = 44100;
// 120 bpm: a click every half second.
constexpr std::size_t beatFrames = sampleRate / 2;
constexpr std::size_t beats = 16;
constexpr std::size_t repetitions = 5;
constexpr float clickPeak = 0.8f;
// A click has arrived once it reaches a tenth of the original's peak.
constexpr float onsetLevel = 0.1f;
// Where the first click of each repetition's train is: how well an engine keeps a click depends on
// where it falls in the engine's hops, so the trains start a few hundred frames apart.
constexpr std::size_t trainStarts[repetitions] = { 0, 101, 211, 307, 401 };

DecodedAudio clickTrain(std::size_t firstClickFrame)
{
    DecodedAudio audio;
    audio.sampleRate = sampleRate;
    audio.left.assign(beats * beatFrames, 0.0f);
    for (std::size_t beat = 0; beat < beats; ++beat) {
        for (std::size_t frame = 0; frame < 441; ++frame) {
            auto time = static_cast<double>(frame);
            audio.left[firstClickFrame + beat * beatFrames + frame] = static_cast<float>(clickPeak
                * std::sin(2 * std::numbers::pi * 2000 * time / sampleRate) * std::exp(-time / 80.0));
        }
    }
    audio.right = audio.left;
    return audio;
}

struct Clicks {
    // The mean of every click's peak over the original's, and of how far each starts from where it
    // belongs, in milliseconds.
    double peakRatio = 0;
    double onsetErrorMs = 0;
};

Clicks clicksOf(const std::vector<float>& channel, double rate, std::size_t firstClickFrame)
{
    // The original's own click, measured as the stretched ones are: it starts a frame in.
    static const auto [sourcePeak, sourceOnset] = [] {
        auto train = clickTrain(0);
        auto peak = *std::max_element(train.left.begin(), train.left.end());
        return std::pair { peak, firstHit(train.left, onsetLevel * peak) };
    }();
    Clicks clicks;
    for (std::size_t beat = 0; beat < beats; ++beat) {
        auto expected = static_cast<double>(firstClickFrame + beat * beatFrames + sourceOnset) / rate;
        auto onset = firstHit(
            channel, onsetLevel * sourcePeak, static_cast<std::size_t>(std::max(0.0, expected - 2000)));
        float peak = 0;
        for (auto frame = onset; frame < std::min(channel.size(), onset + 1000); ++frame)
            peak = std::max(peak, std::abs(channel[frame]));
        clicks.peakRatio += peak / sourcePeak / beats;
        clicks.onsetErrorMs += std::abs(static_cast<double>(onset) - expected) * 1000 / sampleRate / beats;
    }
    return clicks;
}

std::vector<float> realTimeStretch(const DecodedAudio& audio, double rate)
{
    Stretcher stretcher(sampleRate);
    stretcher.preRoll(audio, 0, audio.frameCount(), rate, Stretcher::Start::FromLoopFrames);
    std::vector<float> left;
    std::vector<float> blockLeft(1024);
    std::vector<float> blockRight(1024);
    while (!stretcher.hasEnded()) {
        auto frames = stretcher.render(blockLeft.data(), blockRight.data(), blockLeft.size());
        left.insert(left.end(), blockLeft.begin(), blockLeft.begin() + static_cast<std::ptrdiff_t>(frames));
    }
    return left;
}

DecodedAudio toDecoded(const Signal& signal)
{
    DecodedAudio audio;
    audio.sampleRate = signal.sampleRate;
    for (std::size_t frame = 0; frame < signal.frameCount(); ++frame) {
        audio.left.push_back(signal.samples[2 * frame]);
        audio.right.push_back(signal.samples[2 * frame + 1]);
    }
    return audio;
}

std::vector<float> toolStretch(
    const Fixtures& fixtures, const DecodedAudio& audio, double rate, const std::filesystem::path& log)
{
    Signal signal { sampleRate, 2, {} };
    for (std::size_t frame = 0; frame < audio.frameCount(); ++frame)
        signal.samples.insert(signal.samples.end(), { audio.left[frame], audio.right[frame] });
    auto input = fixtures.scratch() / "clicks.wav";
    auto output = fixtures.scratch() / "clicks-stretched.wav";
    writeSoundFile(input, signal, SoundFormat::WavFloat);
    auto run = runProgram(
        { "rubberband", "-q", "-3", "--tempo", std::to_string(rate), input.string(), output.string() }, log);
    auto decoded = decodeSoundFile(output.string(), std::nullopt);
    if (run.exitStatus != 0 || decoded.isError())
        return {};
    return decoded.value().left;
}

// The clicks of every train, one a start: each figure is the median over them.
struct ClicksOverStarts {
    std::vector<double> peakRatios;
    std::vector<double> onsetErrorsMs;

    void add(const Clicks& clicks)
    {
        peakRatios.push_back(clicks.peakRatio);
        onsetErrorsMs.push_back(clicks.onsetErrorMs);
    }
    double peakRatio() const { return median(peakRatios); }
    double onsetErrorMs() const { return median(onsetErrorsMs); }
};

std::vector<Finding> measureClicks(const Fixtures& fixtures, const std::filesystem::path& log)
{
    std::vector<Finding> findings;
    for (double rate : { 0.5, 0.75, 1.25, 1.5, 2.0 }) {
        ClicksOverStarts ours;
        ClicksOverStarts tool;
        ClicksOverStarts realTime;
        for (auto firstClickFrame : trainStarts) {
            auto train = clickTrain(firstClickFrame);
            ours.add(clicksOf(stretchOffline(train, rate)->left, rate, firstClickFrame));
            tool.add(clicksOf(toolStretch(fixtures, train, rate, log), rate, firstClickFrame));
            realTime.add(clicksOf(realTimeStretch(train, rate), rate, firstClickFrame));
        }
        auto label = "rate " + rateText(rate) + ", 16 clicks at 120 bpm, median of 5 starts";
        auto peak = ours.peakRatio();
        findings.push_back({ "17 transients", label + ": peak over the original's", { peak, "" },
            "rubberband -3", Measurement { tool.peakRatio(), "" }, peak / tool.peakRatio(),
            "within 5% of rubberband -3", std::abs(peak / tool.peakRatio() - 1) <= 0.05 });
        // A click louder than the original's is as far off as one as much softer.
        findings.push_back({ "17 transients", label + ": peak against the real-time path's", { peak, "" },
            "real-time path", Measurement { realTime.peakRatio(), "" }, std::nullopt, "nearer 1 than it",
            std::abs(peak - 1) < std::abs(realTime.peakRatio() - 1) });
        auto onset = ours.onsetErrorMs();
        // Errors well under a millisecond count as equal.
        findings.push_back({ "17 transients", label + ": onset error", { onset, "ms" }, "rubberband -3",
            Measurement { tool.onsetErrorMs(), "ms" }, std::nullopt, "within 5% (or 0.1 ms) of rubberband -3",
            onset <= std::max(tool.onsetErrorMs() * 1.05, tool.onsetErrorMs() + 0.1) });
        findings.push_back({ "17 transients", label + ": onset error against the real-time path",
            { onset, "ms" }, "real-time path", Measurement { realTime.onsetErrorMs(), "ms" }, std::nullopt,
            "below it", onset < realTime.onsetErrorMs() });
    }
    return findings;
}

// The frequency of the strongest partial within 3% of `around`, from the middle of `channel`: the
// magnitude of its spectrum under a Hann window, searched in steps and refined between the best three.
double partialFrequency(const std::vector<float>& channel, double around)
{
    constexpr std::size_t window = 32768;
    auto from = (channel.size() - window) / 2;
    auto magnitude = [&](double frequency) {
        double real = 0;
        double imaginary = 0;
        for (std::size_t frame = 0; frame < window; ++frame) {
            double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(frame) / window);
            double phase = 2 * std::numbers::pi * frequency * static_cast<double>(frame) / sampleRate;
            real += hann * channel[from + frame] * std::cos(phase);
            imaginary += hann * channel[from + frame] * std::sin(phase);
        }
        return std::hypot(real, imaginary);
    };
    constexpr double step = 0.25;
    double best = around * 0.97;
    double bestMagnitude = 0;
    for (double frequency = around * 0.97; frequency <= around * 1.03; frequency += step) {
        if (auto value = magnitude(frequency); value > bestMagnitude) {
            best = frequency;
            bestMagnitude = value;
        }
    }
    double below = magnitude(best - step);
    double above = magnitude(best + step);
    double bend = below - 2 * bestMagnitude + above;
    return bend < 0 ? best + step * 0.5 * (below - above) / bend : best;
}

// A pure tone and a chord (C major, a fifth of full scale each), four seconds.
struct Tone {
    const char* name;
    DecodedAudio audio;
    std::vector<double> notes;
};

std::vector<Tone> tones()
{
    auto tone = toDecoded(sine(1000, 4 * sampleRate));
    auto chord = toDecoded(sine(261.63, 4 * sampleRate, sampleRate, 2, 0.2f));
    for (double frequency : { 329.63, 392.0 }) {
        auto note = toDecoded(sine(frequency, 4 * sampleRate, sampleRate, 2, 0.2f));
        for (std::size_t frame = 0; frame < chord.frameCount(); ++frame) {
            chord.left[frame] += note.left[frame];
            chord.right[frame] += note.right[frame];
        }
    }
    std::vector<Tone> all;
    all.push_back({ "1 kHz sine", std::move(tone), { 1000 } });
    all.push_back({ "C major chord", std::move(chord), { 261.63, 329.63, 392.0 } });
    return all;
}

std::vector<Finding> measurePitch(const Fixtures& fixtures, const std::filesystem::path& log)
{
    std::vector<Finding> findings;
    for (const auto& [name, audio, notes] : tones()) {
        for (double rate : { 0.5, 0.75, 1.25, 1.5, 2.0 }) {
            auto ours = stretchOffline(audio, rate)->left;
            auto tool = toolStretch(fixtures, audio, rate, log);
            // The note furthest from the tool's.
            double cents = 0;
            for (double note : notes) {
                auto apart = centsBetween(partialFrequency(ours, note), partialFrequency(tool, note));
                cents = std::abs(apart) > std::abs(cents) ? apart : cents;
            }
            auto label = std::string(name) + " at " + rateText(rate);
            findings.push_back({ "21 pitch and length",
                label + ": pitch of the note furthest from rubberband -3's", { cents, "cents" }, "",
                std::nullopt, std::nullopt, "within 1 cent", std::abs(cents) <= 1 });
            auto frames = static_cast<double>(ours.size()) - static_cast<double>(tool.size());
            findings.push_back(
                { "21 pitch and length", label + ": length against rubberband -3", { frames, "frames" },
                    "rubberband -3", Measurement { static_cast<double>(tool.size()), "frames" }, std::nullopt,
                    "0 frames", frames == 0 });
        }
    }
    return findings;
}

// The bundled loops in the real graph, on the offline output, stretched ahead as for a real output.
struct BundledGraph {
    explicit BundledGraph(const Fixtures& fixtures)
        : output(new OfflineOutput)
        , engine(session, std::unique_ptr<OutputDriver>(output), StretchTiming::Ahead)
    {
        auto mixer = engine.makeMixer();
        for (const auto& path : fixtures.bundledLoops()) {
            auto file = engine.openFile(Url(path.string()));
            if (file.isError())
                continue;
            players.push_back(engine.makePlayer(file.value(), FileReopening::Off));
            timePitches.push_back(engine.makeTimePitch(players.back(), 1.0, 0, 8.0));
            engine.connect(timePitches.back(), mixer);
        }
        engine.setOutput(mixer);
        (void)engine.start();
        for (auto& player : players)
            player->prepare();
    }
    FilePlayer& lit() { return static_cast<FilePlayer&>(*players.front()); }
    void setRate(double rate)
    {
        engine.applyTogether([&] {
            for (auto& timePitch : timePitches)
                timePitch->setRate(rate);
        });
    }
    bool litIsReady(double rate)
    {
        const auto* copy = lit().voice().copy();
        return copy && copy->rate == rate;
    }
    double pcmBytes()
    {
        double bytes = 0;
        for (auto& player : players)
            bytes += 2.0 * sizeof(float)
                * static_cast<double>(static_cast<FilePlayer&>(*player).audio().frameCount());
        return bytes;
    }

    LinuxAudioSession session;
    OfflineOutput* output;
    GraphEngine engine;
    std::vector<std::shared_ptr<PlayerNode>> players;
    std::vector<std::shared_ptr<TimePitchNode>> timePitches;
};

// Waits for `condition`, for at most `seconds`; returns the seconds it took, or none.
template<typename Condition> std::optional<double> waitFor(Condition condition, double seconds)
{
    double start = wallSeconds();
    while (!condition()) {
        if (wallSeconds() - start > seconds)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return wallSeconds() - start;
}

std::vector<Finding> measureReadiness(const Fixtures& fixtures)
{
    std::vector<Finding> findings;
    BundledGraph graph(fixtures);
    std::vector<float> left(1024);
    std::vector<float> right(1024);

    // From the tempo's last move, less the rest it waits for; at a new rate each time, as a rate
    // played before may still have its copy.
    std::vector<double> readyAfter;
    for (double rate : { 1.5, 1.45, 1.4, 1.35, 1.3 }) {
        graph.setRate(rate);
        graph.players.front()->play(0, 0);
        graph.output->pull(left.data(), right.data(), left.size());
        auto waited = waitFor([&] { return graph.litIsReady(rate); }, 20);
        readyAfter.push_back(waited ? *waited - 0.3 : 20);
        graph.players.front()->stop();
        graph.output->pull(left.data(), right.data(), left.size());
    }
    findings.push_back({ "18 ready after rest", "the lit bundled loop at 1.3x to 1.5x, median of 5",
        { median(readyAfter) * 1000, "ms" }, "", std::nullopt, std::nullopt, "under 1 s",
        median(readyAfter) < 1 });

    // A play of the ready loop: the pulls copy its frames.
    graph.setRate(1.5);
    (void)waitFor([&] { return graph.litIsReady(1.5); }, 20);
    std::vector<double> shares;
    for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
        graph.players.front()->play(0, 0);
        double cpu = 0;
        std::size_t frames = 0;
        while (graph.lit().isPlaying() && frames < 30 * sampleRate) {
            double before = processCpuSeconds();
            graph.output->pull(left.data(), right.data(), left.size());
            cpu += processCpuSeconds() - before;
            frames += left.size();
        }
        shares.push_back(cpu / (static_cast<double>(frames) / sampleRate));
    }
    findings.push_back(
        { "19 ready play", "the lit bundled loop at 1.5x, copied, 1024-frame pulls, median of 5",
            { median(shares) * 100, "% of a core" }, "", std::nullopt, std::nullopt, "under 1%",
            median(shares) < 0.01 });

    // Every loop at half speed: the copies that fit.
    graph.setRate(0.5);
    auto& copies = graph.engine.stretchedCopies();
    // Settled once no copy was added for two seconds.
    std::size_t settled = 0;
    for (double lastChange = wallSeconds();
         wallSeconds() - lastChange < 2 && wallSeconds() - lastChange < 60;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (copies.bytes() != settled) {
            settled = copies.bytes();
            lastChange = wallSeconds();
        }
    }
    auto pcm = graph.pcmBytes();
    auto held = static_cast<double>(copies.bytes());
    findings.push_back({ "20 copy memory", "every bundled loop at 0.5x: copies held beyond the PCM",
        { held / (1 << 20), "MiB" }, "decoded PCM", Measurement { pcm / (1 << 20), "MiB" }, held / pcm,
        "at most 2x the PCM, within the bound", held <= 2 * pcm && copies.bytes() <= copies.limitBytes() });
    return findings;
}

} // namespace

std::vector<Finding> measureOfflineStretch(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto findings = measureClicks(fixtures, log);
    for (const auto& more : { measureReadiness(fixtures), measurePitch(fixtures, log) })
        findings.insert(findings.end(), more.begin(), more.end());
    return findings;
}

} // namespace tilebeat
