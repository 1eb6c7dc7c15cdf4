#include "platform/qt/QtCollectionViewCell.h"

#include <QMouseEvent>

namespace tilebeat {

void QtCollectionViewCell::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press is what makes Qt deliver the release here.
    event->accept();
}

void QtCollectionViewCell::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the cell and released elsewhere is not a click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_clickHandler)
        m_clickHandler();
}

} // namespace tilebeat
