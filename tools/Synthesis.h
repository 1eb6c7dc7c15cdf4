#pragma once

// The building blocks of the bundled loops: oscillators, a filter, envelopes and noise, all of our
// own so that the generator needs no samples and gives the same output on every run.

#include <cstddef>
#include <cstdint>

namespace tilebeat {

constexpr int sampleRate = 44100;

std::size_t framesFor(double seconds);
double midiToHertz(int note);

// Uniform noise from a fixed seed; the standard library's distributions differ between
// implementations, this does not.
class NoiseSource {
public:
    explicit NoiseSource(std::uint32_t seed);
    float next();

private:
    std::uint32_t m_state;
};

enum class Waveform { Sine, Saw, Square };

// Saw and square are band-limited (PolyBLEP), so that high notes do not alias.
class Oscillator {
public:
    explicit Oscillator(Waveform, double startPhase = 0);
    float next(double frequency);

private:
    Waveform m_waveform;
    double m_phase;
};

struct FilterOutput {
    float lowpass;
    float bandpass;
    float highpass;
};

// A topology-preserving state-variable filter: it stays stable while the cutoff moves every sample.
class StateVariableFilter {
public:
    FilterOutput process(float input, double cutoff, double resonance);

private:
    double m_state1 { 0 };
    double m_state2 { 0 };
};

// Attack, decay to the sustain level while the gate is held, then release. Silent from
// gate + release on, so a note never rings past the length it was given.
struct Envelope {
    double attack;
    double decay;
    double sustain;
    double release;

    float at(double time, double gate) const;
};

float exponentialDecay(double time, double timeConstant);

} // namespace tilebeat
