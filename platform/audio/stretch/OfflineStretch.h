#pragma once

#include "platform/audio/files/DecodedAudio.h"

#include <functional>
#include <optional>

namespace tilebeat {

// Stretches a whole loop to play at `rate` without changing its pitch, with Rubber Band's offline R3
// ("finer") engine, which studies the whole input before it processes it: it keeps transients far better
// than the real-time engine, at the cost of needing every frame first, which a loop held in memory has.
// The result starts with the loop's first frame and lasts its length divided by the rate, to the frame.
// It is the engine and the options `rubberband -3` runs, and gives what that writes, to the sample. Its
// standard window keeps the peaks of clicks far better than the real-time path's short one, but at
// three-quarter speed lets a click begin a few tenths of a millisecond earlier than that does.
//
// It takes a few hundred milliseconds a loop, so it runs on a worker thread; `cancelled` is asked between
// blocks, and a stretch it stops gives nothing.
std::optional<DecodedAudio> stretchOffline(
    const DecodedAudio&, double rate, const std::function<bool()>& cancelled = [] { return false; });

} // namespace tilebeat
