#pragma once

// The instruments of the bundled loops. Each returns one mono note or hit that has died away by
// the end of the returned samples; the loops place and pan them.

#include "tools/Synthesis.h"

#include <span>
#include <vector>

namespace tilebeat {

using Sound = std::vector<float>;

Sound kick(NoiseSource&);
Sound snare(NoiseSource&);
Sound clap(NoiseSource&);
enum class HatLength { Closed, Open };
Sound hiHat(HatLength, NoiseSource&);
Sound conga(double frequency, NoiseSource&);
Sound woodBlock();
Sound shaker(NoiseSource&);

Sound bass(int note, double seconds);
// Accent and brightness from 0 to 1 open the resonant filter further.
Sound acidBass(int note, double seconds, double accent, double brightness);
Sound electricPiano(int note, double seconds);
// Detune in cents spreads the three saws of a pad voice; two voices make it wide.
Sound padVoice(int note, double seconds, double detuneCents);
Sound arpeggioPluck(int note, double seconds);
Sound squareLead(int note, double seconds);
Sound bell(int note, double seconds);
Sound pluckedString(int note, double seconds, NoiseSource&);
Sound organ(int note, double seconds, NoiseSource&);

} // namespace tilebeat
