#pragma once

#include "loops/AudioViewModel.h"

namespace tilebeat {

// Lets the inter-app service see what the loop engine `model` plays: the JACK transport then fires the
// model's play toggle only when it disagrees with what sounds (the trigger's state alone still says
// playing after a loop has ended by itself), and a transport start plays the current loop from the
// transport's first rolling frame. `model` must outlive its trigger; main thread only.
void letTransportSeePlayback(AudioViewModel& model);

} // namespace tilebeat
