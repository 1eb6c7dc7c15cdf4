#pragma once

#include "loops/AudioViewModel.h"
#include "platform/ui/CollectionView.h"

#include <memory>

namespace tilebeat {

// The loop grid's delegate: tiles a third of the screen wide, less the section's side insets, and a
// tap on a tile plays its loop while the audio engine runs.
class AudioCellDelegate final : public CollectionViewDelegate {
public:
    explicit AudioCellDelegate(std::shared_ptr<AudioViewModel> audioViewModel);

    Size sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, const IndexPath&) override;
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) override;

private:
    std::shared_ptr<AudioViewModel> m_audioViewModel;
};

} // namespace tilebeat
