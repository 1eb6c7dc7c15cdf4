#include "platform/qt/QtPlayheadStrip.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace tilebeat {

namespace {

constexpr int lineWidth = 3;
const QColor lineColour(0xff, 0xff, 0xff);

} // namespace

QtPlayheadStrip::QtPlayheadStrip()
{
    // Clicks, drops and the pointer's tooltips go through to the tile under it.
    setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

void QtPlayheadStrip::setBackground(QPixmap background)
{
    m_background = std::move(background);
    update();
}

void QtPlayheadStrip::setFraction(double fraction)
{
    auto before = lineGeometry();
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    // Only the columns that change are drawn again.
    if (lineGeometry() != before)
        update(before.united(lineGeometry()));
}

QRect QtPlayheadStrip::lineGeometry() const
{
    // The line stays whole inside the strip, at both ends.
    return { static_cast<int>(m_fraction * (width() - lineWidth)), 0, lineWidth, height() };
}

void QtPlayheadStrip::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(QRect(QPoint(), size()), m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lineColour);
    painter.drawRoundedRect(lineGeometry(), 1, 1);
}

} // namespace tilebeat
