/*
 * Computes sound one sample at a time, with noise, oscillators, a filter and level curves. Noise,
 * oscillator and filter carry state from call to call, so separate voices need separate objects,
 * called in sample order. The envelope and the decay keep no state and can be asked for any time
 * in any order.
 */
#include "tools/Synthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilebeat {

std::size_t framesFor(double seconds)
{
    return static_cast<std::size_t>(std::lround(seconds * sampleRate));
}

double midiToHertz(int note)
{
    // Note 69 is 440 Hz and 12 notes double it, so 81 gives 880.
    return 440.0 * std::exp2((note - 69) / 12.0);
}

// A xorshift state of zero would stay zero for ever, so seed 0 becomes 1 and gives the same noise
// as seed 1.
NoiseSource::NoiseSource(std::uint32_t seed)
    : m_state(seed == 0 ? 1 : seed)
{
}

float NoiseSource::next()
{
    // xorshift32
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return static_cast<float>(m_state / 2147483648.0 - 1.0);
}

Oscillator::Oscillator(Waveform waveform, double startPhase)
    : m_waveform(waveform)
    , m_phase(startPhase)
{
}

// Smooths a jump of 2 at the wrap of the phase, within one increment on either side. With
// increment 0.01, phase 0.005 gives t = 0.5 and a correction of -0.25.
static double polyBlep(double phase, double increment)
{
    if (phase < increment) {
        double t = phase / increment;
        return t + t - t * t - 1;
    }
    if (phase > 1 - increment) {
        double t = (phase - 1) / increment;
        return t * t + t + t + 1;
    }
    return 0;
}

float Oscillator::next(double frequency)
{
    double increment = frequency / sampleRate;
    double value = 0;
    switch (m_waveform) {
    case Waveform::Sine:
        value = std::sin(2 * std::numbers::pi * m_phase);
        break;
    case Waveform::Saw:
        value = 2 * m_phase - 1 - polyBlep(m_phase, increment);
        break;
    case Waveform::Square:
        // The square rises at phase 0 and falls at 0.5, so the second correction is shifted by
        // half a cycle and subtracted.
        value = (m_phase < 0.5 ? 1 : -1) + polyBlep(m_phase, increment)
            - polyBlep(std::fmod(m_phase + 0.5, 1.0), increment);
        break;
    }
    m_phase += increment;
    // Keeps the phase from 0 up to but not including 1, the range polyBlep relies on.
    m_phase -= std::floor(m_phase);
    return static_cast<float>(value);
}

FilterOutput StateVariableFilter::process(float input, double cutoff, double resonance)
{
    // The tangent has its pole at half the sample rate; the clamp stops at 0.45 of it, 19845 Hz.
    double g = std::tan(std::numbers::pi * std::clamp(cutoff, 10.0, 0.45 * sampleRate) / sampleRate);
    // Resonance must not be zero; a larger value means less damping.
    double k = 1 / resonance;
    double a1 = 1 / (1 + g * (g + k));
    double a2 = g * a1;
    double a3 = g * a2;
    double v3 = input - m_state2;
    double v1 = a1 * m_state1 + a2 * v3;
    double v2 = m_state2 + a2 * m_state1 + a3 * v3;
    m_state1 = 2 * v1 - m_state1;
    m_state2 = 2 * v2 - m_state2;
    return { static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(input - k * v1 - v2) };
}

float Envelope::at(double time, double gate) const
{
    auto held = [this](double t) {
        if (t < attack)
            return t / attack;
        if (t < attack + decay)
            return 1 - (1 - sustain) * (t - attack) / decay;
        return sustain;
    };
    if (time < 0)
        return 0;
    if (time < gate)
        return static_cast<float>(held(time));
    // Release starts from the level reached at the gate, even in mid-attack, and falls as a
    // square: halfway through, a quarter is left.
    double left = 1 - (time - gate) / release;
    return left <= 0 ? 0 : static_cast<float>(held(gate) * left * left);
}

float exponentialDecay(double time, double timeConstant)
{
    return static_cast<float>(std::exp(-time / timeConstant));
}

} // namespace tilebeat
