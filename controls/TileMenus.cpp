#include "controls/TileMenus.h"

#include "platform/qt/QtCollectionView.h"
#include "screens/main/SliderMapping.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QInputDialog>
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

// The tempi a user may type: whole beats of any loop a few seconds long fall well inside.
constexpr double slowestTypedTempo = 10;
constexpr double fastestTypedTempo = 1000;

} // namespace

TileMenus::TileMenus(QWidget& window, LoopControls& controls)
    : m_window(window)
    , m_controls(controls)
    , m_grid(window.findChild<QtCollectionView*>("collectionView"))
{
    // A tile ignores the menu's event, so it comes to the grid's content, the tiles' parent; the menu key
    // comes to the grid, which has the focus.
    if (m_grid && m_grid->widget()) {
        m_grid->widget()->installEventFilter(this);
        m_grid->installEventFilter(this);
    }
}

bool TileMenus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    if (watched == m_grid) {
        auto focused = static_cast<std::size_t>(m_grid->focusedItem());
        auto& cells = m_grid->visibleCells();
        if (menuEvent->reason() != QContextMenuEvent::Keyboard || focused >= cells.size())
            return false;
        showMenu(focused, cells[focused]->mapToGlobal(cells[focused]->rect().center()));
        return true;
    }
    auto tile = tileAt(menuEvent->pos());
    if (!tile)
        return false;
    showMenu(*tile, menuEvent->globalPos());
    return true;
}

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
    auto* menu = new QMenu(&m_window);
    menu->setObjectName("tileMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addPlayModes(*menu, tile);
    menu->addSeparator();
    addTempo(*menu, tile);
    for (const auto& entries : m_entries) {
        menu->addSeparator();
        entries(*menu, tile);
    }
    if (!m_grid->actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_grid->actions());
    }
    menu->popup(globalPosition);
}

void TileMenus::addPlayModes(QMenu& menu, std::size_t tile)
{
    auto* modes = new QActionGroup(&menu);
    auto current = m_controls.tileMode(tile);
    for (auto [mode, text] : modeEntries) {
        auto* action = menu.addAction(text, [this, tile, mode = mode] { m_controls.setTileMode(tile, mode); });
        action->setCheckable(true);
        action->setChecked(mode == current);
        modes->addAction(action);
    }
}

void TileMenus::addTempo(QMenu& menu, std::size_t tile)
{
    auto tempo = m_controls.tileTempo(tile);
    if (!tempo) {
        menu.addAction("Tempo not found yet")->setEnabled(false);
        return;
    }
    auto beats = std::to_string(tempo->beats) + (tempo->beats == 1 ? " beat" : " beats");
    menu.addAction(QString::fromStdString(beatsPerMinuteText(tempo->bpm) + ", " + beats + " ("
                       + std::string(tempoSourceName(tempo->source)) + ")"))
        ->setEnabled(false);
    // Half of an odd number of beats would not fill the loop.
    menu.addAction("½×", [this, tile, bpm = tempo->bpm] { m_controls.setTileTempo(tile, bpm / 2); })
        ->setEnabled(tempo->beats % 2 == 0);
    menu.addAction("2×", [this, tile, bpm = tempo->bpm] { m_controls.setTileTempo(tile, bpm * 2); });
    menu.addAction("Tempo…", [this, tile, bpm = tempo->bpm] { askForTempo(tile, bpm); });
    menu.addAction("Detect again", [this, tile] { m_controls.detectTileTempoAgain(tile); })
        ->setEnabled(tempo->source == TempoSource::Set);
}

void TileMenus::askForTempo(std::size_t tile, double bpm)
{
    // Opened rather than run: the main thread goes on while it shows.
    auto* dialog = new QInputDialog(&m_window);
    dialog->setObjectName("tempoDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setInputMode(QInputDialog::DoubleInput);
    dialog->setLabelText(QString("Tempo of loop %1 in BPM, fitted to whole beats:").arg(tile));
    dialog->setDoubleRange(slowestTypedTempo, fastestTypedTempo);
    dialog->setDoubleDecimals(1);
    dialog->setDoubleValue(bpm);
    connect(dialog, &QInputDialog::doubleValueSelected, this,
        [this, tile](double typed) { m_controls.setTileTempo(tile, typed); });
    dialog->open();
}

} // namespace tilebeat
