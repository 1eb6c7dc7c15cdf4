/*
 * Sizes the grid's tiles and passes touches on to the loop controls. The tile's mode, asked anew
 * at each event, decides whether selection or highlight counts as the press.
 */
#include "screens/main/AudioCellDelegate.h"

#include "platform/core/FatalError.h"
#include "platform/ui/Screen.h"

namespace tilebeat {

AudioCellDelegate::AudioCellDelegate(LoopControls& controls)
    : m_controls(controls)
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
    // With a screen 390 wide and insets of 5 on both sides, 390 / 3 - 5 - 5 gives tiles of 120.
    double side = screenWidth / 3 - inset.left - inset.right;
    return { side, side };
}

void AudioCellDelegate::didSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath)
{
    // The highlight has already pressed a Gate tile; without this check one touch would press it
    // twice.
    if (!isGate(indexPath))
        m_controls.pressTile(static_cast<std::size_t>(indexPath.row));
}

void AudioCellDelegate::didHighlightItemAtIndexPath(CollectionView&, const IndexPath& indexPath)
{
    if (isGate(indexPath))
        m_controls.pressTile(static_cast<std::size_t>(indexPath.row));
}

// Passes on releases of tiles in every mode, not just Gate.
void AudioCellDelegate::didUnhighlightItemAtIndexPath(CollectionView&, const IndexPath& indexPath)
{
    m_controls.releaseTile(static_cast<std::size_t>(indexPath.row));
}

bool AudioCellDelegate::isGate(const IndexPath& indexPath) const
{
    return m_controls.tileMode(static_cast<std::size_t>(indexPath.row)) == PlayMode::Gate;
}

} // namespace tilebeat
