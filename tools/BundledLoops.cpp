/*
 * Composes the loops by placing synthesised notes and hits into a stereo buffer at times counted
 * in beats. The harmonic parts and the bass line walk one shared chord progression, while the
 * drums, acid line, lead and bells carry their own patterns. A table pairs each part with its
 * length in bars, and renderLoop allocates the buffer from that length, runs the part and then
 * finishes the result. The parts only add to the buffer they are given, which is how the groove
 * can layer three of them.
 */
#include "tools/BundledLoops.h"

#include "tools/Instruments.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tilebeat {

namespace {

// Times are in beats from the start of the loop and pitches are MIDI note numbers. The guitar
// notes run from the lowest string to the highest, an order the strumming depends on.
struct Chord {
    double startBeat;
    double beats;
    int root;
    std::array<int, 3> voicing;
    std::array<int, 5> guitar;
};

// The chords follow one another without a gap and fill 8 beats (4 + 2 + 2). Lengths must stay
// multiples of 2, because the parts walk them in half bars.
constexpr Chord progression[] = {
    { 0, 4, 45, { 57, 60, 64 }, { 45, 52, 57, 60, 64 } }, // A minor
    { 4, 2, 41, { 57, 60, 65 }, { 41, 48, 53, 57, 60 } }, // F major
    { 6, 2, 43, { 55, 59, 62 }, { 43, 50, 55, 59, 62 } }, // G major
};

// Turns beats into seconds: beat 2.5 falls at 1.25 s.
double at(double beat)
{
    return beat * secondsPerBeat;
}

// Calls play(chord, offset) for every half bar of the progression, offset being the half bar's first beat.
template<typename Play> void forEachHalfBar(Play play)
{
    // The 4-beat chord is visited at offsets 0 and 2, the others once at 4 and 6, which makes four
    // calls for the two bars.
    for (const auto& chord : progression)
        for (double offset = chord.startBeat; offset < chord.startBeat + chord.beats; offset += 2)
            play(chord, offset);
}

// The sounds of one drum machine, each made once and placed many times.
struct DrumKit {
    Sound kick;
    Sound snare;
    Sound clap;
    Sound closedHat;
    Sound openHat;
};

// One noise source serves the whole kit, and a braced list is evaluated from left to right.
// Reordering the drums would therefore change the noise each of them draws.
DrumKit drumKit(std::uint32_t seed)
{
    NoiseSource noise(seed);
    return { kick(noise), snare(noise), clap(noise), hiHat(HatLength::Closed, noise),
        hiHat(HatLength::Open, noise) };
}

void hits(StereoBuffer& loop, const Sound& sound, std::initializer_list<double> beats, float gain, float pan)
{
    for (double b : beats)
        loop.addMono(at(b), sound, gain, pan);
}

void beat(StereoBuffer& loop)
{
    auto kit = drumKit(11);
    hits(loop, kit.kick, { 0, 2, 2.5, 4, 5.75, 6.5 }, 1.0f, 0);
    hits(loop, kit.snare, { 1, 3, 5, 7 }, 0.8f, 0);
    hits(loop, kit.snare, { 7.25, 7.5 }, 0.35f, 0);
    for (int step = 0; step < 16; ++step) {
        double b = step * 0.5;
        // The hi-hat leaves the last eighth to the soft snare placed there. Comparing with == is
        // exact here, since multiples of 0.5 have exact binary values.
        if (b == 7.5)
            continue;
        // Step 7, beat 3.5, gets the open hat. Even steps fall on the beat and are louder than
        // those between.
        loop.addMono(at(b), b == 3.5 ? kit.openHat : kit.closedHat, step % 2 == 0 ? 0.5f : 0.3f, 0.25f);
    }
}

void house(StereoBuffer& loop)
{
    auto kit = drumKit(23);
    hits(loop, kit.kick, { 0, 1, 2, 3 }, 1.0f, 0);
    hits(loop, kit.openHat, { 0.5, 1.5, 2.5, 3.5 }, 0.4f, 0.2f);
    // The closed hats fill the sixteenths on either side of the open hat, the second slightly
    // louder.
    hits(loop, kit.closedHat, { 0.25, 1.25, 2.25, 3.25 }, 0.18f, -0.3f);
    hits(loop, kit.closedHat, { 0.75, 1.75, 2.75, 3.75 }, 0.22f, -0.3f);
    hits(loop, kit.clap, { 1, 3 }, 0.7f, 0);
}

void breakbeat(StereoBuffer& loop)
{
    auto kit = drumKit(37);
    hits(loop, kit.kick, { 0, 0.75, 2.5, 4, 4.75, 6.25, 6.5 }, 1.0f, 0);
    hits(loop, kit.snare, { 1, 3, 5, 7 }, 0.85f, 0.05f);
    // Quiet extra strokes between the main snare hits on 1, 3, 5 and 7.
    hits(loop, kit.snare, { 1.75, 3.25, 5.5, 6.75 }, 0.22f, 0.05f);
    // One weight for each sixteenth of a beat: the beat itself is strongest, then its middle.
    constexpr float accents[] = { 0.45f, 0.15f, 0.3f, 0.2f };
    for (int step = 0; step < 32; ++step)
        loop.addMono(at(step * 0.25), kit.closedHat, accents[step % 4], 0.3f);
}

void percussion(StereoBuffer& loop)
{
    NoiseSource noise(41);
    auto low = conga(220, noise);
    auto high = conga(330, noise);
    auto block = woodBlock();
    auto shake = shaker(noise);
    hits(loop, low, { 0, 1.5, 2.5 }, 0.8f, -0.35f);
    hits(loop, high, { 0.75, 1, 2, 2.75, 3.25, 3.5 }, 0.6f, 0.35f);
    hits(loop, block, { 0, 0.75, 1.5, 2.5, 3 }, 0.3f, -0.6f);
    // Sixteen sixteenths fill the single bar; the odd ones are louder, so the shaker pushes
    // against the beat.
    for (int step = 0; step < 16; ++step)
        loop.addMono(at(step * 0.25), shake, step % 2 == 1 ? 0.35f : 0.18f, 0.6f);
}

// Repeats one figure in each half bar: a longer root, a short repeat and a jump up an octave. Root
// 45 is played as 33, 33 and 45.
void bassLine(StereoBuffer& loop)
{
    forEachHalfBar([&](const Chord& chord, double offset) {
        int root = chord.root - 12;
        loop.addMono(at(offset), bass(root, at(0.45)), 1.0f, 0);
        loop.addMono(at(offset + 0.75), bass(root, at(0.2)), 0.7f, 0);
        loop.addMono(at(offset + 1.5), bass(root + 12, at(0.4)), 0.8f, 0);
    });
}

void acid(StereoBuffer& loop)
{
    // Sixteenths; 0 is a rest.
    constexpr int notes[32] = { 45, 45, 57, 45, 48, 0, 52, 45, 45, 57, 55, 0, 52, 50, 48, 45, 41, 41, 53, 0,
        48, 41, 53, 45, 43, 43, 55, 0, 50, 43, 55, 47 };
    // The accents span one bar and repeat in the second through step % 16, while the notes run
    // through both bars.
    constexpr bool accented[16] = { true, false, false, true, false, false, true, false, false, false, true,
        false, false, true, false, false };
    for (int step = 0; step < 32; ++step) {
        if (notes[step] == 0)
            continue;
        double accent = accented[step % 16] ? 1.0 : 0.0;
        // Rises from 0 at the first step to 1 at step 31, so the filter opens gradually over the
        // loop.
        double brightness = step / 31.0;
        // A note lasts 0.22 of a beat in a step of 0.25, which leaves a short gap before the next.
        loop.addMono(at(step * 0.25), acidBass(notes[step], at(0.22), accent, brightness), 1.0f, 0);
    }
}

void keys(StereoBuffer& loop)
{
    forEachHalfBar([&](const Chord& chord, double offset) {
        for (double hit : { 0.0, 1.5 }) {
            // The first chord ends at 1.2 beats, before the second at 1.5; that one ends at 1.95,
            // before the next half bar.
            double length = hit == 0 ? 1.2 : 0.45;
            for (std::size_t i = 0; i < chord.voicing.size(); ++i) {
                // Spreads the three notes from low to high over -0.3, 0 and 0.3.
                float pan = -0.3f + 0.3f * static_cast<float>(i);
                loop.addMono(at(offset + hit), electricPiano(chord.voicing[i], at(length)), 0.5f, pan);
            }
        }
    });
}

void pad(StereoBuffer& loop)
{
    // Each chord reaches into the next so the pad never dips between them; the last ends on the bar line.
    constexpr double overlapBeats = 0.6;
    for (std::size_t c = 0; c < std::size(progression); ++c) {
        const auto& chord = progression[c];
        // A minor lasts 4.6 beats, 2.3 s, and so runs 0.6 beats into F. The last chord gets no
        // overlap and stops at beat 8.
        double beats = chord.beats + (c + 1 < std::size(progression) ? overlapBeats : 0);
        for (int note : chord.voicing) {
            // The two sides use different detuning, 9 and 14 cents, so they are not copies of each
            // other and the pad sounds wide.
            loop.addMono(at(chord.startBeat), padVoice(note, at(beats), 9), 0.5f, -0.8f);
            loop.addMono(at(chord.startBeat), padVoice(note, at(beats), 14), 0.5f, 0.8f);
        }
        loop.addMono(at(chord.startBeat), padVoice(chord.root, at(beats), 5), 0.45f, 0);
    }
}

void arpeggio(StereoBuffer& loop)
{
    // Indexes the five tones up and back down without repeating the top or bottom one. Eight steps
    // of a quarter beat fill the half bar exactly.
    constexpr int pattern[8] = { 0, 1, 2, 3, 4, 3, 2, 1 };
    forEachHalfBar([&](const Chord& chord, double offset) {
        int tones[5] = { chord.voicing[0] + 12, chord.voicing[1] + 12, chord.voicing[2] + 12,
            chord.voicing[0] + 24, chord.voicing[1] + 24 };
        for (int step = 0; step < 8; ++step) {
            float pan = step % 2 == 0 ? -0.5f : 0.5f;
            loop.addMono(at(offset + step * 0.25), arpeggioPluck(tones[pattern[step]], at(0.25)),
                step % 4 == 0 ? 0.7f : 0.45f, pan);
        }
    });
}

// Start and length in beats, and a MIDI note number.
struct Note {
    double beat;
    double beats;
    int note;
};

void lead(StereoBuffer& loop)
{
    constexpr Note melody[] = { { 0, 0.5, 76 }, { 0.5, 0.5, 74 }, { 1, 1, 72 }, { 2, 0.5, 69 },
        { 2.5, 0.5, 72 }, { 3, 1, 76 }, { 4, 0.75, 77 }, { 4.75, 0.75, 76 }, { 5.5, 0.5, 72 }, { 6, 0.5, 74 },
        { 6.5, 0.5, 71 }, { 7, 0.9, 74 } };
    for (const auto& note : melody)
        loop.addMono(at(note.beat), squareLead(note.note, at(note.beats)), 0.6f, 0.1f);
}

void bells(StereoBuffer& loop)
{
    // Notes ring into one another, the first until beat 2 although the second starts at 1.5; none
    // lasts beyond beat 8.
    constexpr Note motif[] = { { 0, 2, 81 }, { 1.5, 2, 76 }, { 2.5, 2, 84 }, { 4, 2, 77 }, { 5, 2, 81 },
        { 6, 2, 79 }, { 6.5, 1.45, 74 } };
    for (std::size_t i = 0; i < std::size(motif); ++i) {
        float pan = i % 2 == 0 ? -0.4f : 0.4f;
        loop.addMono(at(motif[i].beat), bell(motif[i].note, at(motif[i].beats)), 0.5f, pan);
    }
}

void guitar(StereoBuffer& loop)
{
    // Down, up, down in every half bar; a strum spreads its strings over a few milliseconds.
    NoiseSource noise(59);
    constexpr double strumSeconds = 0.012;
    forEachHalfBar([&](const Chord& chord, double offset) {
        struct Strum {
            double beat;
            double beats;
            bool down;
        };
        for (auto strum : { Strum { 0, 1, true }, Strum { 1, 0.45, false }, Strum { 1.5, 0.45, true } }) {
            auto strings = chord.guitar.size();
            for (std::size_t i = 0; i < strings; ++i) {
                // A downstroke runs from the lowest string to the highest, an upstroke the other
                // way.
                std::size_t string = strum.down ? i : strings - 1 - i;
                // An upstroke catches just the three highest strings.
                if (!strum.down && i >= 3)
                    break;
                double start = at(offset + strum.beat) + static_cast<double>(i) * strumSeconds;
                // The strings start one after another but stop together. In a strum of 0.45 beats,
                // 0.225 s, the fifth string starts 0.048 s late and sounds for 0.177 s.
                double seconds = at(offset + strum.beat + strum.beats) - start;
                auto sound = pluckedString(chord.guitar[string], seconds, noise);
                loop.addMono(start, sound, 0.5f, -0.35f);
                // A quieter copy 15 ms later on the other side widens the guitar. The last one
                // ends at 3.99 s, still inside the 4 s loop.
                loop.addMono(start + 0.015, sound, 0.25f, 0.5f);
            }
        }
    });
}

void organChords(StereoBuffer& loop)
{
    NoiseSource noise(67);
    forEachHalfBar([&](const Chord& chord, double offset) {
        // Both stabs fall between the beats, and they alternate sides.
        for (double hit : { 0.5, 1.5 }) {
            float pan = hit == 0.5 ? -0.25f : 0.25f;
            for (int note : chord.voicing)
                loop.addMono(at(offset + hit), organ(note, at(0.3), noise), 0.45f, pan);
        }
    });
}

void groove(StereoBuffer& loop)
{
    // Each part is rendered into an empty buffer of the loop's own length, so that its gain
    // applies to it alone. Without the fresh buffer the beat would be added again along with the
    // bass.
    StereoBuffer part(loop.frameCount());
    beat(part);
    loop.add(part, 0.8f);
    part = StereoBuffer(loop.frameCount());
    bassLine(part);
    loop.add(part, 0.8f);
    part = StereoBuffer(loop.frameCount());
    keys(part);
    loop.add(part, 0.45f);
}

// The bar count must cover the beats its function writes: the parts built on the progression run
// to beat 8 whatever the buffer's length, so they need 2 bars.
constexpr LoopRecipe loops[] = {
    { "Beat", LoopFamily::Rhythm, 2, beat },
    { "House", LoopFamily::Rhythm, 1, house },
    { "Break", LoopFamily::Rhythm, 2, breakbeat },
    { "Congas", LoopFamily::Rhythm, 1, percussion },
    { "Bass", LoopFamily::Bass, 2, bassLine },
    { "Acid", LoopFamily::Bass, 2, acid },
    { "Keys", LoopFamily::Harmony, 2, keys },
    { "Pad", LoopFamily::Harmony, 2, pad },
    { "Guitar", LoopFamily::Harmony, 2, guitar },
    { "Organ", LoopFamily::Harmony, 2, organChords },
    { "Arpeggio", LoopFamily::Melody, 2, arpeggio },
    { "Lead", LoopFamily::Melody, 2, lead },
    { "Bells", LoopFamily::Melody, 2, bells },
    { "Groove", LoopFamily::Rhythm, 2, groove },
};

} // namespace

std::span<const LoopRecipe> bundledLoops()
{
    // The span refers to a table with static lifetime, so callers may keep it.
    return loops;
}

StereoBuffer renderLoop(const LoopRecipe& recipe)
{
    // Two bars come to 2 * 4 * 0.5 = 4 s, one bar to 2 s.
    StereoBuffer loop(framesFor(recipe.bars * beatsPerBar * secondsPerBeat));
    recipe.render(loop);
    // Finishing comes last, because the level can be judged only once all notes are summed.
    loop.finish();
    return loop;
}

} // namespace tilebeat
