#pragma once

// A tile's context menu: how the tile plays (its mode), then the entries other controls add for a tile
// (learning MIDI), then the grid's own (the loop folder), which a full grid leaves no room to reach
// beside the tiles. Main thread only.

#include "loops/LoopControls.h"

#include <QObject>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace tilebeat {

class QtCollectionView;

class TileMenus final : public QObject {
public:
    // Adds a control's entries for tile `tile` to its menu.
    using Entries = std::function<void(QMenu&, std::size_t tile)>;

    // `window` holds the main screen, whose grid is found by its name.
    TileMenus(QWidget& window, LoopControls&);

    void addEntries(Entries entries) { m_entries.push_back(std::move(entries)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<std::size_t> tileAt(QPoint position) const;
    void showMenu(std::size_t tile, QPoint globalPosition);
    void addPlayModes(QMenu&, std::size_t tile);

    QWidget& m_window;
    LoopControls& m_controls;
    QtCollectionView* m_grid = nullptr;
    std::vector<Entries> m_entries;
};

} // namespace tilebeat
