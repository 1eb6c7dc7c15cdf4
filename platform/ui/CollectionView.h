#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <string_view>

namespace tilebeat {

class CollectionView;

// One item's view; made from the layout's cell prototype of its reuse identifier.
class CollectionViewCell : public View { };

class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;

    // Drops the computed item sizes and positions; they are asked for again before the next display.
    virtual void invalidateLayout() = 0;
};

// Lays items out in rows, left to right, starting a new row when the next item does not fit.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    virtual EdgeInsets sectionInset() const = 0;
    virtual double minimumInteritemSpacing() const = 0;
    virtual double minimumLineSpacing() const = 0;
};

// The collection view has one section.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    virtual std::int64_t numberOfItemsInSection(CollectionView&, std::int64_t section) = 0;
    // A cell from `dequeueReusableCell` of the same collection view, set up for `indexPath`.
    virtual CollectionViewCell& cellForItemAtIndexPath(CollectionView&, const IndexPath& indexPath) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;

    virtual Size sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, const IndexPath& indexPath)
        = 0;
    // The user chose the item: a click or tap, or Space or Enter on the focused item.
    virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath) = 0;
    // The user pressed the item (a mouse button, Space or Enter on the focused item) and let it go,
    // wherever the pointer went meanwhile: a press comes before the item's selection, a release after it.
    virtual void didHighlightItemAtIndexPath(CollectionView&, const IndexPath& indexPath) = 0;
    virtual void didUnhighlightItemAtIndexPath(CollectionView&, const IndexPath& indexPath) = 0;
};

// A scrolling grid of cells that asks its data source for them and its delegate for their sizes.
// The data source and the delegate are not owned and must outlive their use by the view; setting
// either loads the items again.
class CollectionView : public View {
public:
    virtual void setDataSource(CollectionViewDataSource*) = 0;
    virtual void setDelegate(CollectionViewDelegate*) = 0;
    // A cell of the prototype `identifier`: one no longer shown, else a new one. A fatal error when the
    // layout has no such prototype.
    virtual CollectionViewCell& dequeueReusableCell(std::string_view identifier, const IndexPath& indexPath)
        = 0;
    // Asks the data source again for the count and every cell.
    virtual void reloadData() = 0;
    virtual CollectionViewLayout& collectionViewLayout() = 0;
};

} // namespace tilebeat
