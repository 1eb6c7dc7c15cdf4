#pragma once

#include "engine/AudioViewModel.h"

namespace tilebeat {

// Lets the inter-app service see whether a loop of `model` sounds, so that the JACK transport fires the
// model's play toggle only when it disagrees with it: the trigger's state alone still says playing
// after a loop has ended by itself. `model` must outlive its trigger; main thread only.
void letTransportSeePlayback(AudioViewModel& model);

} // namespace tilebeat
