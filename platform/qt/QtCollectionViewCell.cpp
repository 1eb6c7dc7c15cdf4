#include "platform/qt/QtCollectionViewCell.h"

#include <QMouseEvent>

namespace tilebeat {

void QtCollectionViewCell::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press is what makes Qt deliver the release here.
    event->accept();
    if (event->button() == Qt::LeftButton && m_handlers.pressed)
        m_handlers.pressed();
}

void QtCollectionViewCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press that is dragged off the cell and released elsewhere is not a click, as with a button.
    if (rect().contains(event->position().toPoint()) && m_handlers.clicked)
        m_handlers.clicked();
    if (m_handlers.released)
        m_handlers.released();
}

} // namespace tilebeat
