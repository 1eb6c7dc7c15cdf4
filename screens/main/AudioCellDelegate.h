#pragma once

#include "loops/LoopControls.h"
#include "platform/ui/CollectionView.h"

namespace tilebeat {

// The loop grid's delegate: tiles a third of the screen wide, less the section's side insets, and a
// tap on a tile plays its loop while the audio engine runs. A Gate tile plays from its press to its
// release instead. `controls` must outlive the delegate.
class AudioCellDelegate final : public CollectionViewDelegate {
public:
    explicit AudioCellDelegate(LoopControls& controls);

    Size sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, const IndexPath&) override;
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) override;
    void didHighlightItemAtIndexPath(CollectionView&, const IndexPath&) override;
    void didUnhighlightItemAtIndexPath(CollectionView&, const IndexPath&) override;

private:
    bool isGate(const IndexPath&) const;

    LoopControls& m_controls;
};

} // namespace tilebeat
