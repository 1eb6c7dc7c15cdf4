#include "screens/main/AudioCellDelegate.h"

#include "platform/core/FatalError.h"
#include "platform/sound/AudioGraph.h"
#include "platform/ui/Screen.h"
#include "screens/main/TileMenu.h"

namespace tilebeat {

AudioCellDelegate::AudioCellDelegate(std::shared_ptr<AudioViewModel> audioViewModel, LoopControls& controls)
    : m_audioViewModel(std::move(audioViewModel))
    , m_controls(controls)
{
}

Size AudioCellDelegate::sizeForItemAtIndexPath(
    CollectionView&, CollectionViewLayout& layout, const IndexPath&)
{
    auto* flowLayout = dynamic_cast<CollectionViewFlowLayout*>(&layout);
    if (!flowLayout)
        fatalError("");
    // The screen's width, not the grid's: a narrower grid still gets tiles sized from the full width.
    double screenWidth = Screen::shared().bounds().width;
    auto inset = flowLayout->sectionInset();
    double side = screenWidth / 3 - inset.left - inset.right;
    return { side, side };
}

void AudioCellDelegate::didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath)
{
    if (!AudioEngine::shared().isRunning())
        return;
    if (m_audioViewModel)
        m_audioViewModel->playLoop(indexPath.row);
    collectionView.reloadData();
}

std::vector<MenuItem> AudioCellDelegate::menuForItemAtIndexPath(CollectionView&, const IndexPath& indexPath)
{
    return tileMenu(m_controls, static_cast<std::size_t>(indexPath.row));
}

} // namespace tilebeat
