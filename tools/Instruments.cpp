/*
 * Synthesises the drums and pitched notes sample by sample. Each function sets up its oscillators,
 * filters or phase counters and hands render a formula that turns time into one sample. That state
 * advances with each call, so the formula must run once per frame and in order of time. A fade at
 * the end, from tailFade or from an envelope's release, brings the sound down by its last frame.
 * Noise comes from a source owned by the caller, so the order in which sounds are made affects
 * their samples.
 */
#include "tools/Instruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilebeat {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// Calls voice(time) for every frame of the given length.
template<typename Voice> Sound render(double seconds, Voice voice)
{
    Sound sound(framesFor(seconds));
    // Frames are visited in ascending order, which the stateful voices rely on; frame i stands for
    // the time i / sampleRate.
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<float>(voice(static_cast<double>(i) / sampleRate));
    return sound;
}

// Short enough to be inaudible as a fade, long enough that a cut never clicks.
constexpr double releaseSeconds = 0.03;

double tailFade(double time, double seconds)
{
    return std::clamp((seconds - time) / releaseSeconds, 0.0, 1.0);
}

} // namespace

Sound kick(NoiseSource& noise)
{
    constexpr double seconds = 0.45;
    double phase = 0;
    return render(seconds, [&](double t) {
        // The pitch drops from 166 Hz at the strike towards 46 Hz.
        double frequency = 46 + 120 * std::exp(-t / 0.03);
        // The phase is summed frame by frame because the frequency moves; multiplying the current
        // frequency by the time would give a wrong pitch during the drop.
        phase += frequency / sampleRate;
        double body = std::sin(twoPi * phase) * exponentialDecay(t, 0.17);
        double click = noise.next() * exponentialDecay(t, 0.0015) * 0.25;
        // tanh rounds off the peaks and keeps the result within -1 and 1, and the fade follows it
        // so the end still reaches zero.
        return std::tanh(1.6 * (body + click)) * tailFade(t, seconds);
    });
}

Sound snare(NoiseSource& noise)
{
    constexpr double seconds = 0.3;
    StateVariableFilter filter;
    Oscillator low(Waveform::Sine);
    Oscillator high(Waveform::Sine);
    return render(seconds, [&](double t) {
        double tone = (0.7 * low.next(185) + 0.35 * high.next(330)) * exponentialDecay(t, 0.05);
        // The high-passed noise is given a longer decay than the two tones, 0.09 against 0.05, so
        // the rattle outlasts the drum's pitch.
        double rattle = filter.process(noise.next(), 1800, 0.7).highpass * exponentialDecay(t, 0.09);
        return (0.6 * tone + 0.8 * rattle) * tailFade(t, seconds);
    });
}

Sound clap(NoiseSource& noise)
{
    constexpr double seconds = 0.35;
    StateVariableFilter filter;
    return render(seconds, [&](double t) {
        double envelope = 0;
        // Three short bursts 11 ms apart imitate several hands. Taking the larger value rather
        // than the sum lets a new burst restart the level without stacking on the previous one.
        for (double burst : { 0.0, 0.011, 0.022 })
            envelope = t >= burst ? std::max<double>(envelope, exponentialDecay(t - burst, 0.004)) : envelope;
        // The fourth onset, at 33 ms, has the long decay and forms the tail of the clap.
        if (t >= 0.033)
            envelope = std::max<double>(envelope, 0.8 * exponentialDecay(t - 0.033, 0.08));
        return 1.8 * filter.process(noise.next(), 1150, 1.4).bandpass * envelope * tailFade(t, seconds);
    });
}

Sound hiHat(HatLength length, NoiseSource& noise)
{
    // Six detuned squares, the classic drum-machine metal, brightened by noise.
    constexpr double partials[] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    double decay = length == HatLength::Closed ? 0.03 : 0.16;
    // The open hat is longer as well as slower to decay; its 0.25 s equal half a beat of the
    // loops.
    double seconds = length == HatLength::Closed ? 0.12 : 0.25;
    // Copies of one oscillator, each of which then runs at its own partial.
    std::vector<Oscillator> metal(std::size(partials), Oscillator(Waveform::Square));
    StateVariableFilter band;
    StateVariableFilter high;
    return render(seconds, [&](double t) {
        double sum = 0.3 * noise.next();
        // Scaling moves the partials to about 328 to 1280 Hz, and dividing by 6 averages them. The
        // filters above then keep mainly their high overtones.
        for (std::size_t i = 0; i < metal.size(); ++i)
            sum += metal[i].next(partials[i] * 1.6) / 6;
        double shaped
            = high.process(band.process(static_cast<float>(sum), 9500, 0.9).bandpass, 6500, 0.7).highpass;
        return 2.2 * shaped * exponentialDecay(t, decay) * tailFade(t, seconds);
    });
}

Sound conga(double frequency, NoiseSource& noise)
{
    constexpr double seconds = 0.25;
    double phase = 0;
    return render(seconds, [&](double t) {
        // The skin starts a quarter sharp and settles within a few hundredths of a second: 220 Hz
        // begins at 275 Hz.
        phase += frequency * (1 + 0.25 * std::exp(-t / 0.01)) / sampleRate;
        double skin = std::sin(twoPi * phase) * exponentialDecay(t, 0.11);
        double slap = noise.next() * exponentialDecay(t, 0.003) * 0.3;
        return (skin + slap) * tailFade(t, seconds);
    });
}

Sound woodBlock()
{
    constexpr double seconds = 0.12;
    return render(seconds, [](double t) {
        // Both frequencies are constant, so the phase follows directly from the time and no state
        // is needed. Their ratio of 1.58 is not a whole number, which gives a wooden knock rather
        // than a note.
        double body = std::sin(twoPi * 1000 * t) + 0.5 * std::sin(twoPi * 1580 * t);
        return body * exponentialDecay(t, 0.018) * tailFade(t, seconds);
    });
}

Sound shaker(NoiseSource& noise)
{
    constexpr double seconds = 0.12;
    StateVariableFilter filter;
    return render(seconds, [&](double t) {
        // Swells for 8 ms instead of starting at full level, so the grains hiss without a click.
        double envelope = std::min(1.0, t / 0.008) * exponentialDecay(t, 0.035);
        return 1.5 * filter.process(noise.next(), 6000, 0.8).bandpass * envelope * tailFade(t, seconds);
    });
}

Sound bass(int note, double seconds)
{
    double frequency = midiToHertz(note);
    Oscillator sub(Waveform::Sine);
    Oscillator saw(Waveform::Saw);
    StateVariableFilter filter;
    Envelope envelope { 0.004, 0.15, 0.7, 0.04 };
    return render(seconds, [&](double t) {
        // The filter closes from 1300 Hz towards 200 Hz, giving a bright start and a dark sustain.
        // The sine bypasses it and keeps the low end steady.
        double cutoff = 200 + 1100 * std::exp(-t / 0.07);
        double body
            = 0.7 * sub.next(frequency) + 0.45 * filter.process(saw.next(frequency), cutoff, 0.9).lowpass;
        // The release starts early enough to finish with the sound: for 0.225 s it begins at 0.185
        // s. A length below the release time would place that start before zero.
        return body * envelope.at(t, seconds - envelope.release);
    });
}

Sound acidBass(int note, double seconds, double accent, double brightness)
{
    double frequency = midiToHertz(note);
    Oscillator saw(Waveform::Saw);
    StateVariableFilter filter;
    Envelope envelope { 0.003, 0.08, 0.75, 0.02 };
    return render(seconds, [&](double t) {
        // Added to the base of 180 Hz below, this starts the cutoff at 480 Hz with accent and
        // brightness at 0, and at 5140 Hz with both at 1. An accent also makes the sweep fall more
        // slowly.
        double sweep = (500 + 2600 * brightness) * (0.6 + accent) * std::exp(-t / (0.09 + 0.06 * accent));
        double filtered = filter.process(saw.next(frequency), 180 + sweep, 5 + 3 * accent).lowpass;
        // The accent is applied after tanh; before it, the saturation would flatten much of the
        // difference in loudness.
        return std::tanh(1.5 * filtered) * (0.7 + 0.3 * accent) * envelope.at(t, seconds - envelope.release);
    });
}

Sound electricPiano(int note, double seconds)
{
    // Two-operator FM at 1:1 gives the bell-like strike of a tine piano; a high partial adds the tine.
    double frequency = midiToHertz(note);
    Envelope envelope { 0.002, 1.8, 0.0, 0.08 };
    return render(seconds, [&](double t) {
        // The modulation depth falls from 1.85 towards 0.25, so the strike is rich in overtones
        // and the rest of the note is mellow.
        double index = 0.25 + 1.6 * std::exp(-t / 0.35);
        double modulator = std::sin(twoPi * frequency * t);
        double carrier = std::sin(twoPi * frequency * t + index * modulator);
        double tine = 0.12 * std::sin(twoPi * frequency * 14 * t) * exponentialDecay(t, 0.015);
        return (carrier * exponentialDecay(t, 0.9) + tine) * envelope.at(t, seconds - envelope.release);
    });
}

Sound padVoice(int note, double seconds, double detuneCents)
{
    double frequency = midiToHertz(note);
    Oscillator saws[] = { Oscillator(Waveform::Saw, 0.0), Oscillator(Waveform::Saw, 0.37),
        Oscillator(Waveform::Saw, 0.71) };
    double detunes[] = { -detuneCents, 0, detuneCents };
    StateVariableFilter filter;
    Envelope envelope { 0.45, 0.3, 0.85, 0.4 };
    return render(seconds, [&](double t) {
        double sum = 0;
        // Cents become a frequency ratio through 2^(cents / 1200): 14 cents turn 220 Hz into about
        // 221.8 Hz. The slight differences make the saws drift against each other.
        for (std::size_t i = 0; i < std::size(saws); ++i)
            sum += saws[i].next(frequency * std::exp2(detunes[i] / 1200)) / 3;
        // The cutoff moves between 200 and 1200 Hz in a cycle of 4 s, counted from the start of
        // the note.
        double cutoff = 700 + 500 * std::sin(twoPi * 0.25 * t);
        return filter.process(static_cast<float>(sum), cutoff, 0.8).lowpass
            * envelope.at(t, seconds - envelope.release);
    });
}

Sound arpeggioPluck(int note, double seconds)
{
    double frequency = midiToHertz(note);
    Oscillator square(Waveform::Square);
    Oscillator saw(Waveform::Saw);
    StateVariableFilter filter;
    return render(seconds, [&](double t) {
        // The saw is about 5 cents sharp of the square, so the two beat slowly instead of merging.
        double mix = 0.5 * square.next(frequency) + 0.5 * saw.next(frequency * 1.003);
        double cutoff = 500 + 3200 * std::exp(-t / 0.05);
        // The 2 ms ramp avoids a click at the start, as tailFade does at the end.
        return filter.process(static_cast<float>(mix), cutoff, 1.2).lowpass * std::min(1.0, t / 0.002)
            * exponentialDecay(t, 0.12) * tailFade(t, seconds);
    });
}

Sound squareLead(int note, double seconds)
{
    double frequency = midiToHertz(note);
    Oscillator square(Waveform::Square);
    StateVariableFilter filter;
    Envelope envelope { 0.01, 0.12, 0.75, 0.05 };
    return render(seconds, [&](double t) {
        // Vibrato waits 0.2 s and reaches its full 12 cents at 0.5 s. Short notes stay almost
        // straight: one of 0.25 s gets to 2 cents.
        double vibratoDepth = 12 * std::clamp((t - 0.2) / 0.3, 0.0, 1.0);
        double bent = frequency * std::exp2(vibratoDepth * std::sin(twoPi * 5.5 * t) / 1200);
        return filter.process(square.next(bent), 2800, 0.9).lowpass
            * envelope.at(t, seconds - envelope.release);
    });
}

Sound bell(int note, double seconds)
{
    // An inharmonic modulator ratio makes FM sound struck and metallic.
    double frequency = midiToHertz(note);
    return render(seconds, [&](double t) {
        // As the depth dies away the metallic strike settles towards a plain sine.
        double index = 2.2 * std::exp(-t / 0.4);
        double carrier = std::sin(twoPi * frequency * t + index * std::sin(twoPi * frequency * 3.5 * t));
        return carrier * std::min(1.0, t / 0.002) * exponentialDecay(t, 0.6) * tailFade(t, seconds);
    });
}

Sound pluckedString(int note, double seconds, NoiseSource& noise)
{
    // Karplus-Strong: a burst of noise circulating in a delay line one period long, softened on every pass.
    auto period = static_cast<std::size_t>(std::lround(sampleRate / midiToHertz(note)));
    std::vector<float> line(period);
    StateVariableFilter exciter;
    // Low-passing the noise first takes the harshness off the pluck.
    for (float& sample : line)
        sample = exciter.process(noise.next(), 3500, 0.7).lowpass;
    std::size_t position = 0;
    float previous = 0;
    return render(seconds, [&](double t) {
        float current = line[position];
        // The mean of this sample and the one before it goes back into the line and is heard one
        // period later. Averaging dulls high overtones first; 0.4985 instead of 0.5 also takes 0.3
        // percent off each pass, so the whole string dies away.
        line[position] = 0.4985f * (current + previous);
        previous = current;
        position = (position + 1) % period;
        return current * tailFade(t, seconds);
    });
}

Sound organ(int note, double seconds, NoiseSource& noise)
{
    // Drawbars: sub-octave, fundamental, octave, twelfth and fifteenth, and a key click.
    constexpr double harmonics[] = { 0.5, 1, 2, 3, 4 };
    // Levels pair with the harmonics by index and add up to 2.7, the divisor below that keeps the
    // summed tone within -1 and 1. Changing a level means changing that divisor.
    constexpr double levels[] = { 0.5, 1.0, 0.6, 0.35, 0.25 };
    double frequency = midiToHertz(note);
    Envelope envelope { 0.004, 0.01, 1.0, 0.025 };
    return render(seconds, [&](double t) {
        double sum = 0;
        for (std::size_t i = 0; i < std::size(harmonics); ++i)
            sum += levels[i] * std::sin(twoPi * frequency * harmonics[i] * t);
        double click = 0.2 * noise.next() * exponentialDecay(t, 0.002);
        return (sum / 2.7 + click) * envelope.at(t, seconds - envelope.release);
    });
}

} // namespace tilebeat
