/*
 * Opens a context menu for the tile under the pointer. An event filter on the grid's content turns
 * the position into a tile number, and showMenu() builds a new menu each time, so the checked mode
 * is the one in effect at that moment.
 */
#include "controls/TileMenus.h"

#include "platform/qt/QtCollectionView.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>

namespace tilebeat {

namespace {

struct ModeEntry {
    PlayMode mode;
    const char* text;
};

constexpr ModeEntry modeEntries[] = {
    { PlayMode::Once, "Play Once" },
    { PlayMode::Loop, "Loop" },
    { PlayMode::Gate, "Play While Held" },
    { PlayMode::Toggle, "Start and Stop" },
};

} // namespace

TileMenus::TileMenus(QWidget& window, LoopControls& controls)
    : m_window(window)
    , m_controls(controls)
    , m_grid(window.findChild<QtCollectionView*>("collectionView"))
{
    // A tile ignores the menu's event, so it comes to the grid's content, the tiles' parent.
    if (m_grid && m_grid->widget())
        m_grid->widget()->installEventFilter(this);
}

bool TileMenus::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    auto tile = tileAt(menuEvent->pos());
    // Beside the tiles the event is passed on, not swallowed.
    if (!tile)
        return false;
    showMenu(*tile, menuEvent->globalPos());
    return true;
}

// The position and the cells' geometry are both in the coordinates of the grid's content. m_grid
// is not null here, as the filter is installed only when the grid was found.
std::optional<std::size_t> TileMenus::tileAt(QPoint position) const
{
    auto& cells = m_grid->visibleCells();
    for (std::size_t tile = 0; tile < cells.size(); ++tile) {
        if (cells[tile]->geometry().contains(position))
            return tile;
    }
    return std::nullopt;
}

void TileMenus::showMenu(std::size_t tile, QPoint globalPosition)
{
    // The window owns the menu, but closing deletes it, so menus do not pile up.
    auto* menu = new QMenu(&m_window);
    menu->setObjectName("tileMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addPlayModes(*menu, tile);
    for (const auto& entries : m_entries) {
        menu->addSeparator();
        entries(*menu, tile);
    }
    if (!m_grid->actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_grid->actions());
    }
    // popup() returns at once and the actions run later, so they capture the tile by value.
    menu->popup(globalPosition);
}

void TileMenus::addPlayModes(QMenu& menu, std::size_t tile)
{
    // An action group is exclusive by default, so checking one mode clears the others; the menu
    // owns it.
    auto* modes = new QActionGroup(&menu);
    auto current = m_controls.tileMode(tile);
    for (auto [mode, text] : modeEntries) {
        auto* action = menu.addAction(text, [this, tile, mode = mode] { m_controls.setTileMode(tile, mode); });
        action->setCheckable(true);
        action->setChecked(mode == current);
        modes->addAction(action);
    }
}

} // namespace tilebeat
