#include "platform/qt/QtCollectionView.h"

#include "platform/core/FatalError.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

constexpr auto reuseIdentifierProperty = "reuseIdentifier";

} // namespace

QtCollectionView::QtCollectionView(QWidget* parent)
    : QtView(parent)
    , m_layout(*this, [this] { layOutCells(); })
    , m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content->setObjectName("collectionViewContent");
    m_focusRing = new QFrame(m_content);
    m_focusRing->setObjectName("focusRing");
    m_focusRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_focusRing->hide();
    setWidget(m_content);
    m_dropArea = new QtLoopDropArea(*this);
    m_playheadStrip = new QtPlayheadStrip;
    // Beside the grid, not in it: inside a scroll area, a window container turns every widget around
    // it into a native window of its own.
    m_playhead = QWidget::createWindowContainer(m_playheadStrip, parent ? parent : this);
    m_playhead->setObjectName("playhead");
    m_playhead->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playhead->setFocusPolicy(Qt::NoFocus);
    m_playhead->hide();
}

void QtCollectionView::showPlayhead(std::int64_t item, double fraction)
{
    if (item < 0 || static_cast<std::size_t>(item) >= m_frames.size()
        || static_cast<std::size_t>(item) >= m_cells.size() || !placePlayhead(item)) {
        m_playhead->hide();
        return;
    }
    m_playheadStrip->setFraction(fraction);
}

bool QtCollectionView::placePlayhead(std::int64_t item)
{
    // Not while another screen shows in the grid's place.
    if (!isVisible())
        return false;
    // Over the tiles' waveform, which spans this much of a tile, across and down.
    constexpr double waveformLeft = 30.0 / 240, waveformWidth = 180.0 / 240;
    constexpr double waveformTop = 100.0 / 240, waveformHeight = 88.0 / 240;
    const auto& frame = m_frames[static_cast<std::size_t>(item)];
    QRect inTile(static_cast<int>(waveformLeft * frame.width()), static_cast<int>(waveformTop * frame.height()),
        static_cast<int>(waveformWidth * frame.width()), static_cast<int>(waveformHeight * frame.height()));
    auto inContent = inTile.translated(frame.topLeft());
    // Nothing clips it to the grid: it shows only while it is whole inside.
    if (!viewport()->rect().contains(QRect(m_content->mapTo(viewport(), inContent.topLeft()), inContent.size())))
        return false;
    auto* top = window();
    QRect geometry(
        m_playhead->parentWidget()->mapFrom(top, m_content->mapTo(top, inContent.topLeft())), inContent.size());
    bool moved = geometry != m_playhead->geometry() || m_playhead->isHidden();
    // Shown first: a window container places its window inside itself only once it shows.
    m_playhead->show();
    m_playhead->raise();
    if (moved)
        m_playhead->setGeometry(geometry);
    if (moved || !m_playheadBackgroundCurrent) {
        m_playheadStrip->setBackground(m_cells[static_cast<std::size_t>(item)]->grab(inTile));
        m_playheadBackgroundCurrent = true;
    }
    return true;
}

void QtCollectionView::addCellPrototype(std::string identifier, CellFactory makeCell)
{
    m_prototypes.insert_or_assign(std::move(identifier), std::move(makeCell));
}

CollectionViewCell& QtCollectionView::dequeueReusableCell(std::string_view identifier, const IndexPath&)
{
    auto reusable = m_reusableCells.find(identifier);
    if (reusable != m_reusableCells.end() && !reusable->second.empty()) {
        auto* cell = reusable->second.back();
        reusable->second.pop_back();
        return *cell;
    }
    auto prototype = m_prototypes.find(identifier);
    if (prototype == m_prototypes.end())
        fatalError("the layout has no cell prototype '" + std::string(identifier) + "'");
    auto* cell = prototype->second(m_content);
    cell->setProperty(reuseIdentifierProperty, QString::fromStdString(std::string(identifier)));
    // The handler finds the cell's item when it runs: a reused cell shows another item.
    cell->setHandlers({
        .pressed = [this, cell] { tellDelegate(*cell, &CollectionViewDelegate::didHighlightItemAtIndexPath); },
        .clicked =
            [this, cell] {
                // The ring is for keyboard use; a pointer needs no help to find its tile.
                m_showsFocusRing = false;
                select(*cell);
            },
        .released = [this, cell] { tellDelegate(*cell, &CollectionViewDelegate::didUnhighlightItemAtIndexPath); },
    });
    return *cell;
}

void QtCollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void QtCollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    // The cells stay as they are: layOutCells runs again and asks the new delegate for the sizes.
    m_delegate = delegate;
    m_layout.invalidateLayout();
}

void QtCollectionView::reloadData()
{
    // Each cell goes back to the item it showed, last one first, so that the items dequeue their own
    // cells again: a cell whose item looks the same is not drawn again.
    for (auto cell = m_cells.rbegin(); cell != m_cells.rend(); ++cell)
        m_reusableCells[(*cell)->property(reuseIdentifierProperty).toString().toStdString()].push_back(*cell);
    m_cells.clear();

    std::int64_t count = m_dataSource ? m_dataSource->numberOfItemsInSection(*this, 0) : 0;
    for (std::int64_t row = 0; row < count; ++row) {
        auto* cell
            = dynamic_cast<QtCollectionViewCell*>(&m_dataSource->cellForItemAtIndexPath(*this, { 0, row }));
        if (!cell)
            fatalError("the data source gave a cell that the collection view did not make");
        m_cells.push_back(cell);
    }
    // Those no item took any more.
    for (auto& [identifier, cells] : m_reusableCells) {
        for (auto* cell : cells)
            cell->hide();
    }
    m_focusedItem = std::clamp<std::int64_t>(m_focusedItem, 0, std::max<std::int64_t>(count - 1, 0));
    m_playheadBackgroundCurrent = false;
    m_dropArea->setItemCount(m_cells.size());
    m_layout.invalidateLayout();
}

void QtCollectionView::layOutCells()
{
    if (!m_layout.isValid()) {
        std::vector<Size> sizes;
        for (std::size_t row = 0; row < m_cells.size(); ++row) {
            IndexPath indexPath { 0, static_cast<std::int64_t>(row) };
            // Without a delegate every item has the flow layout's customary size.
            sizes.push_back(m_delegate ? m_delegate->sizeForItemAtIndexPath(*this, m_layout, indexPath)
                                       : Size { 50, 50 });
        }
        m_frames = m_layout.arrange(sizes, viewport()->width());
    }
    // arrange has just set the content height. Resizing the content can show or hide the scroll
    // bar, which changes the viewport's width and lays the cells out again from within this call;
    // the loop below reads m_frames afterwards and so uses the newest frames.
    m_content->resize(viewport()->width(), m_layout.contentHeight());
    for (std::size_t row = 0; row < m_cells.size(); ++row) {
        m_cells[row]->setGeometry(m_frames[row]);
        m_cells[row]->show();
    }
    showFocus();
}

// With rows ending at 110, 220 and 330 and a bottom inset of 10, the candidates are 120, 230 and
// 340: 300 available gives 230. With 50 available nothing fits, but the test for 0 still lets the
// first frame in, which gives 120.
int QtCollectionView::heightForWholeRows(int available) const
{
    auto bottomInset = static_cast<int>(std::ceil(m_layout.sectionInset().bottom));
    int tallest = 0;
    for (const auto& frame : m_frames) {
        int rowEnd = frame.bottom() + 1 + bottomInset;
        if (rowEnd <= available || tallest == 0)
            tallest = std::max(tallest, rowEnd);
    }
    return tallest > 0 ? tallest : m_layout.contentHeight();
}

bool QtCollectionView::viewportEvent(QEvent* event)
{
    // The item sizes depend on the bounds, so a new size lays the cells out again.
    if (event->type() == QEvent::Resize)
        m_layout.invalidateLayout();
    return QScrollArea::viewportEvent(event);
}

void QtCollectionView::select(QtCollectionViewCell& cell)
{
    auto item = itemOf(cell);
    if (!item)
        return;
    m_focusedItem = *item;
    showFocus();
    if (m_delegate)
        m_delegate->didSelectItemAtIndexPath(*this, { 0, *item });
}

void QtCollectionView::tellDelegate(QtCollectionViewCell& cell, ItemEvent told)
{
    auto item = itemOf(cell);
    if (item && m_delegate)
        (m_delegate->*told)(*this, { 0, *item });
}

std::optional<std::int64_t> QtCollectionView::itemOf(const QtCollectionViewCell& cell) const
{
    auto found = std::find(m_cells.begin(), m_cells.end(), &cell);
    if (found == m_cells.end())
        return std::nullopt;
    return found - m_cells.begin();
}

// Counts the frames that share the first one's top, which Up and Down use as the number of
// columns. The result is at least 1, also without frames.
std::int64_t QtCollectionView::itemsInFirstRow() const
{
    auto sameRow = std::count_if(m_frames.begin(), m_frames.end(),
        [this](const QRect& frame) { return frame.top() == m_frames.front().top(); });
    return std::max<std::int64_t>(sameRow, 1);
}

void QtCollectionView::keyPressEvent(QKeyEvent* event)
{
    if (m_cells.empty())
        return QScrollArea::keyPressEvent(event);
    auto count = static_cast<std::int64_t>(m_cells.size());
    auto columns = itemsInFirstRow();
    m_showsFocusRing = true;
    switch (event->key()) {
    case Qt::Key_Left:
        return moveFocus(std::max<std::int64_t>(m_focusedItem - 1, 0));
    case Qt::Key_Right:
        return moveFocus(std::min(m_focusedItem + 1, count - 1));
    case Qt::Key_Up:
        return moveFocus(m_focusedItem >= columns ? m_focusedItem - columns : m_focusedItem);
    case Qt::Key_Down:
        return moveFocus(m_focusedItem + columns < count ? m_focusedItem + columns : m_focusedItem);
    case Qt::Key_Home:
        return moveFocus(0);
    case Qt::Key_End:
        return moveFocus(count - 1);
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A key held down repeats: it is one press, as a held mouse button is.
        if (event->isAutoRepeat())
            return;
        auto& cell = *m_cells[static_cast<std::size_t>(m_focusedItem)];
        m_heldItem = m_focusedItem;
        tellDelegate(cell, &CollectionViewDelegate::didHighlightItemAtIndexPath);
        return select(cell);
    }
    default:
        return QScrollArea::keyPressEvent(event);
    }
}

void QtCollectionView::keyReleaseEvent(QKeyEvent* event)
{
    auto key = event->key();
    bool choosing = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!choosing || event->isAutoRepeat() || !m_heldItem)
        return QScrollArea::keyReleaseEvent(event);
    // The item pressed is let go, wherever the focus moved meanwhile.
    auto held = static_cast<std::size_t>(*m_heldItem);
    m_heldItem.reset();
    if (held < m_cells.size())
        tellDelegate(*m_cells[held], &CollectionViewDelegate::didUnhighlightItemAtIndexPath);
}

void QtCollectionView::focusInEvent(QFocusEvent* event)
{
    QScrollArea::focusInEvent(event);
    // The ring is for focus that came from the keyboard: Tab, or a shortcut such as Alt+Left back to
    // the grid.
    auto reason = event->reason();
    m_showsFocusRing
        = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    showFocus();
    if (!m_cells.empty()) {
        QAccessibleEvent focus(m_cells[static_cast<std::size_t>(m_focusedItem)], QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void QtCollectionView::focusOutEvent(QFocusEvent* event)
{
    QScrollArea::focusOutEvent(event);
    showFocus();
}

// `item` must be the number of an existing cell; keyPressEvent limits it before calling.
void QtCollectionView::moveFocus(std::int64_t item)
{
    m_focusedItem = item;
    showFocus();
    auto* cell = m_cells[static_cast<std::size_t>(item)];
    ensureWidgetVisible(cell, 0, 0);
    if (hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void QtCollectionView::showFocus()
{
    // The comparison of sizes covers the time in a reload when the cells are new and the frames
    // are still the old ones.
    if (!hasFocus() || !m_showsFocusRing || m_cells.empty() || m_frames.size() != m_cells.size()) {
        m_focusRing->hide();
        return;
    }
    m_focusRing->setGeometry(m_frames[static_cast<std::size_t>(m_focusedItem)].adjusted(-3, -3, 3, 3));
    m_focusRing->raise();
    m_focusRing->show();
}

} // namespace tilebeat
