#include "platform/qt/application/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tilebeat {

void QtMainQueue::async(std::function<void()> task)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

} // namespace tilebeat
