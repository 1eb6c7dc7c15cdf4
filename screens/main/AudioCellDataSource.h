#pragma once

#include "loops/AudioViewModel.h"
#include "loops/LoopControls.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace tilebeat {

// The loop grid's data source: one tile per loop, in loop order. The tile of the loop engine's lit loop
// shows its active image and becomes the loop engine's current loop; a tile whose start waits for the
// beat grid blinks between its images. `controls` must outlive the data source.
class AudioCellDataSource final : public CollectionViewDataSource {
public:
    AudioCellDataSource(std::shared_ptr<AudioViewModel> audioViewModel, const LoopControls& controls);

    std::int64_t numberOfItemsInSection(CollectionView&, std::int64_t section) override;
    CollectionViewCell& cellForItemAtIndexPath(CollectionView&, const IndexPath&) override;

private:
    // The bundled loops' tile images; for the user's own loops, tiles drawn from their sound.
    const Image* tileImage(std::int64_t row, bool active) const;

    std::shared_ptr<AudioViewModel> m_audioViewModel;
    const LoopControls& m_controls;
};

// How a tile is shown: idle, lit, or waiting for the beat grid's line to start.
enum class TileLook {
    Idle,
    Lit,
    Waiting,
};

// What a screen reader says of tile `row`: "Loop 2, s2.mp3, active", or "…, waiting".
std::string loopAccessibilityLabel(std::int64_t row, const std::string& fileName, TileLook);

} // namespace tilebeat
