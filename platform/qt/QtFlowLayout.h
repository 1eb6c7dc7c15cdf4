#pragma once

// The flow layout of a collection view. Its insets and spacings come from the collection view's
// layout properties "sectionInsetTop", "sectionInsetLeft", "sectionInsetBottom", "sectionInsetRight",
// "minimumInteritemSpacing" and "minimumLineSpacing".

#include "platform/ui/CollectionView.h"

#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

namespace tilebeat {

class QtFlowLayout final : public CollectionViewFlowLayout {
public:
    // `invalidated` runs on each invalidation, to lay the items out again.
    QtFlowLayout(QWidget& collectionView, std::function<void()> invalidated);

    void readLayoutProperties();

    void invalidateLayout() override;
    EdgeInsets sectionInset() const override { return m_sectionInset; }
    double minimumInteritemSpacing() const override { return m_interitemSpacing; }
    double minimumLineSpacing() const override { return m_lineSpacing; }

    bool isValid() const { return m_valid; }
    // Places items of the given sizes in rows within `width`, and remembers that the layout is
    // valid. Full rows spread their spare width evenly between their items.
    std::vector<QRect> arrange(const std::vector<Size>& sizes, int width);
    // The height that holds every item of the last arrangement and the bottom inset.
    int contentHeight() const { return m_contentHeight; }

private:
    QWidget& m_collectionView;
    std::function<void()> m_invalidated;
    EdgeInsets m_sectionInset;
    double m_interitemSpacing = 10;
    double m_lineSpacing = 10;
    bool m_valid = false;
    int m_contentHeight = 0;
};

} // namespace tilebeat
