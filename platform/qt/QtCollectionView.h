#pragma once

// The collection view on Qt: a vertically scrolling area of cells in a flow layout, one section.
// Cells come from prototypes of the layout, found by their "reuseIdentifier" property; a reload
// builds every item's cell and keeps the cells it no longer shows for reuse.
// Keyboard: the arrow keys move a visible focus between the cells, Space and Enter choose the
// focused cell as a click does. The focus ring shows from the first key or a Tab into the grid.

#include "platform/qt/QtCollectionViewCell.h"
#include "platform/qt/QtFlowLayout.h"
#include "platform/qt/QtLoopDropArea.h"
#include "platform/qt/QtPlayheadStrip.h"
#include "platform/qt/QtView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PlayheadDisplay.h"

#include <QFrame>
#include <QScrollArea>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

class QtCollectionView final : public QtView<QScrollArea, CollectionView>,
                               public LoopDropTarget,
                               public PlayheadDisplay {
public:
    using CellFactory = std::function<QtCollectionViewCell*(QWidget* parent)>;

    explicit QtCollectionView(QWidget* parent);

    void addCellPrototype(std::string identifier, CellFactory makeCell);
    void readLayoutProperties() { m_layout.readLayoutProperties(); }

    // Both load the items again, as their answers change what is shown.
    void setDataSource(CollectionViewDataSource*) override;
    void setDelegate(CollectionViewDelegate*) override;
    CollectionViewCell& dequeueReusableCell(std::string_view identifier, const IndexPath&) override;
    void reloadData() override;
    CollectionViewLayout& collectionViewLayout() override { return m_layout; }

    void setLoopSourceDelegate(LoopSourceDelegate* delegate) override { m_dropArea->setDelegate(delegate); }
    void setEmptyHint(std::string_view hint) override { m_dropArea->setHint(hint); }
    QtLoopDropArea& dropArea() const { return *m_dropArea; }

    void showPlayhead(std::int64_t item, double fraction) override;
    void hidePlayhead() override { m_playhead->hide(); }
    // What holds the playhead over the sounding tile's waveform, and where its line is, both in the
    // coordinates of the grid's parent.
    const QWidget& playhead() const { return *m_playhead; }
    QRect playheadLine() const { return m_playheadStrip->lineGeometry().translated(m_playhead->pos()); }

    // The cells on show, in item order.
    const std::vector<QtCollectionViewCell*>& visibleCells() const { return m_cells; }
    std::int64_t focusedItem() const { return m_focusedItem; }
    // The tallest height of the grid, at most `available`, that ends just after a whole row of the
    // current arrangement: the height of every row when they fit, and at least the first row's (the
    // insets alone without items).
    int heightForWholeRows(int available) const;

protected:
    bool viewportEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    using ItemEvent = void (CollectionViewDelegate::*)(CollectionView&, const IndexPath&);

    void select(QtCollectionViewCell&);
    void tellDelegate(QtCollectionViewCell&, ItemEvent);
    std::optional<std::int64_t> itemOf(const QtCollectionViewCell&) const;
    void layOutCells();
    void moveFocus(std::int64_t item);
    void showFocus();
    std::int64_t itemsInFirstRow() const;
    // Puts the playhead over item `item`'s waveform, where it shows whole, with what the tile shows
    // there behind it; false when that part of the tile is scrolled out of sight or the grid hidden.
    bool placePlayhead(std::int64_t item);

    QtFlowLayout m_layout;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_delegate = nullptr;
    QWidget* m_content = nullptr;
    QFrame* m_focusRing = nullptr;
    QtLoopDropArea* m_dropArea = nullptr;
    QtPlayheadStrip* m_playheadStrip = nullptr;
    QWidget* m_playhead = nullptr;
    // False once the tiles may have been drawn anew under the playhead.
    bool m_playheadBackgroundCurrent = false;
    std::map<std::string, CellFactory, std::less<>> m_prototypes;
    std::map<std::string, std::vector<QtCollectionViewCell*>, std::less<>> m_reusableCells;
    std::vector<QtCollectionViewCell*> m_cells;
    std::vector<QRect> m_frames;
    std::int64_t m_focusedItem = 0;
    // The item Space or Enter holds down, until the key is let go.
    std::optional<std::int64_t> m_heldItem;
    // The focus ring shows once the keyboard is in use on the grid.
    bool m_showsFocusRing = false;
};

} // namespace tilebeat
