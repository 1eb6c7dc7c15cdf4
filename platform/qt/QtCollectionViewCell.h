#pragma once

#include "platform/qt/QtView.h"
#include "platform/ui/CollectionView.h"

#include <QWidget>
#include <functional>

namespace tilebeat {

// A cell made from a prototype of the layout. A click on it (or on any of its views) chooses it; the
// press and the release of the left button are told apart as well.
class QtCollectionViewCell final : public QtView<QWidget, CollectionViewCell> {
public:
    using QtView::QtView;

    struct Handlers {
        std::function<void()> pressed;
        std::function<void()> clicked;
        std::function<void()> released;
    };
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Handlers m_handlers;
};

} // namespace tilebeat
