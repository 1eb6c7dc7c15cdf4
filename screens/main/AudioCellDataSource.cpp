#include "screens/main/AudioCellDataSource.h"

#include "platform/core/FatalError.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/LoopTiles.h"

namespace tilebeat {

namespace {

constexpr auto cellIdentifier = "loopCell";
constexpr int imageViewTag = 1;

} // namespace

AudioCellDataSource::AudioCellDataSource(
    std::shared_ptr<AudioViewModel> audioViewModel, const LoopControls& controls)
    : m_audioViewModel(std::move(audioViewModel))
    , m_controls(controls)
{
}

std::int64_t AudioCellDataSource::numberOfItemsInSection(CollectionView&, std::int64_t)
{
    if (!m_audioViewModel)
        fatalError("the loop grid has no loop engine");
    return static_cast<std::int64_t>(m_audioViewModel->loopCount());
}

CollectionViewCell& AudioCellDataSource::cellForItemAtIndexPath(
    CollectionView& collectionView, const IndexPath& indexPath)
{
    auto row = indexPath.row;
    auto& cell = collectionView.dequeueReusableCell(cellIdentifier, indexPath);
    auto* imageView = dynamic_cast<ImageView*>(cell.viewWithTag(imageViewTag));

    auto lit = m_audioViewModel ? m_audioViewModel->litLoop() : std::nullopt;
    bool active = lit && static_cast<std::int64_t>(*lit) == row;
    auto waiting = m_controls.waitingTile();
    auto look = active ? TileLook::Lit : TileLook::Idle;
    if (waiting && static_cast<std::int64_t>(*waiting) == row)
        look = TileLook::Waiting;
    bool showsLit = look == TileLook::Lit || (look == TileLook::Waiting && m_controls.waitingTileShowsLit());
    // The image is set every time, so a reused cell never keeps the image of its previous tile.
    if (imageView)
        imageView->setImage(tileImage(row, showsLit));
    if (active && m_audioViewModel)
        m_audioViewModel->currentPlayerIndex = row;

    // After a loop that cannot be read, the engine does not run: no tile can play.
    cell.setEnabled(!m_audioViewModel || !m_audioViewModel->loadError);
    auto fileName = m_audioViewModel ? m_audioViewModel->loopFileNames.at(static_cast<std::size_t>(row)) : "";
    cell.setAccessibilityLabel(loopAccessibilityLabel(row, fileName, look));
    // A tile drawn from the sound may show its name cut short; the bundled tiles need no name.
    bool userLoop = m_audioViewModel && m_audioViewModel->loopSource() == LoopSource::UserLoops;
    cell.setToolTip(userLoop ? fileName : "");
    return cell;
}

const Image* AudioCellDataSource::tileImage(std::int64_t row, bool active) const
{
    // The user's own loops come without images: theirs are drawn from their sound.
    if (m_audioViewModel && m_audioViewModel->loopSource() == LoopSource::UserLoops
        && LoopTiles::isInstalled()) {
        return LoopTiles::shared().tileForLoop(row,
            m_audioViewModel->loopFiles.at(static_cast<std::size_t>(row)),
            active ? TileState::Active : TileState::Inactive);
    }
    auto name = "i" + std::to_string(row) + (active ? "i" : "");
    return ImageLibrary::shared().imageNamed(name);
}

std::string loopAccessibilityLabel(std::int64_t row, const std::string& fileName, TileLook look)
{
    auto label = "Loop " + std::to_string(row);
    if (!fileName.empty())
        label += ", " + fileName;
    if (look == TileLook::Lit)
        label += ", active";
    if (look == TileLook::Waiting)
        label += ", waiting";
    return label;
}

} // namespace tilebeat
