#pragma once

#include "loops/AudioViewModel.h"
#include "loops/LoopControls.h"
#include "platform/ui/CollectionView.h"

#include <memory>

namespace tilebeat {

// The loop grid's delegate: tiles a third of the screen wide, less the section's side insets, a
// tap on a tile plays its loop while the audio engine runs, and a tile's menu sets its loop's tempo.
class AudioCellDelegate final : public CollectionViewDelegate {
public:
    AudioCellDelegate(std::shared_ptr<AudioViewModel> audioViewModel, LoopControls& controls);

    Size sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, const IndexPath&) override;
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) override;
    std::vector<MenuItem> menuForItemAtIndexPath(CollectionView&, const IndexPath&) override;

private:
    std::shared_ptr<AudioViewModel> m_audioViewModel;
    LoopControls& m_controls;
};

} // namespace tilebeat
