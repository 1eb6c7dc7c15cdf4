#pragma once

#include "loops/LoopControls.h"

namespace tilebeat {

// Lets the inter-app service see what the loops play: the JACK transport then fires the loop engine's
// play toggle only when it disagrees with what sounds (the trigger's state alone still says playing
// after a loop has ended by itself), and a transport start plays the current loop from the transport's
// first rolling frame. `controls` must outlive the trigger; main thread only.
void letTransportSeePlayback(LoopControls& controls);

} // namespace tilebeat
