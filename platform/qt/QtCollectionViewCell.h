#pragma once

#include "platform/qt/QtView.h"
#include "platform/ui/CollectionView.h"

#include <QWidget>
#include <functional>

namespace tilebeat {

// A cell made from a prototype of the layout. A click on it (or on any of its views) chooses it.
class QtCollectionViewCell final : public QtView<QWidget, CollectionViewCell> {
public:
    using QtView::QtView;

    void setClickHandler(std::function<void()> handler) { m_clickHandler = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::function<void()> m_clickHandler;
};

} // namespace tilebeat
