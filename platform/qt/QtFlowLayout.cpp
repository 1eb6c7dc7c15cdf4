/*
 * Computes where the items of a collection view go: left to right in rows, from the top down.
 * invalidateLayout marks the arrangement as outdated and runs the owner's callback, which is
 * expected to call arrange with the item sizes. arrange returns the frames and stores the content
 * height, so contentHeight belongs to the latest arrange call.
 */
#include "platform/qt/QtFlowLayout.h"

#include <QVariant>
#include <algorithm>
#include <cmath>

namespace tilebeat {

QtFlowLayout::QtFlowLayout(QWidget& collectionView, std::function<void()> invalidated)
    : m_collectionView(collectionView)
    , m_invalidated(std::move(invalidated))
{
}

void QtFlowLayout::invalidateLayout()
{
    // Cleared before the callback, which looks at isValid to decide whether to arrange again.
    m_valid = false;
    m_invalidated();
}

void QtFlowLayout::readLayoutProperties()
{
    // A missing inset counts as 0, while a missing spacing keeps its present value, 10 at first.
    auto number = [this](const char* name, double fallback) {
        auto property = m_collectionView.property(name);
        return property.isValid() ? property.toDouble() : fallback;
    };
    m_sectionInset = { number("sectionInsetTop", 0), number("sectionInsetLeft", 0),
        number("sectionInsetBottom", 0), number("sectionInsetRight", 0) };
    m_interitemSpacing = number("minimumInteritemSpacing", m_interitemSpacing);
    m_lineSpacing = number("minimumLineSpacing", m_lineSpacing);
    invalidateLayout();
}

std::vector<QRect> QtFlowLayout::arrange(const std::vector<Size>& sizes, int width)
{
    std::vector<QRect> frames(sizes.size());
    double available = width - m_sectionInset.left - m_sectionInset.right;
    double top = m_sectionInset.top;
    // The last row keeps the spacing of the full rows above it when it can, so that columns line up.
    double fullRowSpacing = m_interitemSpacing;
    // The content ends where the frames, rounded to pixels, end: else a pixel's rounding scrolls.
    int framesBottom = static_cast<int>(std::lround(top));
    std::size_t first = 0;
    while (first < sizes.size()) {
        // Take items into the row while they fit; a row always holds at least one.
        std::size_t end = first + 1;
        double used = sizes[first].width;
        while (end < sizes.size() && used + m_interitemSpacing + sizes[end].width <= available) {
            used += m_interitemSpacing + sizes[end].width;
            ++end;
        }
        // Full means that more items follow; the last row is not stretched, even when it is just
        // as long.
        bool fullRow = end < sizes.size();
        auto gaps = static_cast<double>(end - first - 1);
        double spacing = m_interitemSpacing;
        // With a width of 320, side insets of 10, a spacing of 10 and items 90 wide, 300 are
        // available and three items use 290. The spare 10 spreads over 2 gaps, so the spacing is
        // 15 and the items start at 10, 115 and 220. A last row of two uses 15 as well, since 190
        // + 5 still fits.
        if (fullRow && gaps > 0)
            spacing = fullRowSpacing = m_interitemSpacing + (available - used) / gaps;
        else if (used + gaps * (fullRowSpacing - m_interitemSpacing) <= available)
            spacing = fullRowSpacing;

        double x = m_sectionInset.left;
        double rowHeight = 0;
        for (std::size_t index = first; index < end; ++index) {
            frames[index] = QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(top)),
                static_cast<int>(std::lround(sizes[index].width)),
                static_cast<int>(std::lround(sizes[index].height)));
            framesBottom = std::max(framesBottom, frames[index].bottom() + 1);
            x += sizes[index].width + spacing;
            rowHeight = std::max(rowHeight, sizes[index].height);
        }
        // Line spacing goes between rows and not below the last one.
        top += rowHeight + (end < sizes.size() ? m_lineSpacing : 0);
        first = end;
    }
    // Without items this is the top and bottom insets alone.
    m_contentHeight = framesBottom + static_cast<int>(std::ceil(m_sectionInset.bottom));
    m_valid = true;
    return frames;
}

} // namespace tilebeat
