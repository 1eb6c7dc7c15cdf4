/*
 * Paints a loop's tile from back to front: glow, card, number, waveform, caption and beat dots.
 * Everything is placed in a square design 240 units wide, which the painter scales to the side
 * asked for. The caption is measured in the same units, so the size of the tile does not decide
 * where a name is cut.
 */
#include "platform/qt/tiles/LoopTilePainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <iterator>

namespace tilebeat {

namespace {

constexpr int designSide = 240;
constexpr double margin = 9; // Room for the glow of the active tile.
constexpr double cornerRadius = 26;
const QColor cardTop(0x1e, 0x21, 0x2a);
const QColor cardBottom(0x15, 0x17, 0x1d);
const QColor quietText(0x8d, 0x93, 0xa3);

QColor mixed(const QColor& from, const QColor& to, double amount)
{
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
        static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
        static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The name's place under the waveform, in the design's units: a little wider than the waveform, so
// that the names of a kit ("BongoHi-Softest") fit whole.
constexpr double captionLeft = 24;
// 240 - 2 * 24 = 192 units, against 180 for the waveform.
constexpr double captionWidth = designSide - 2 * captionLeft;

QFont captionFont()
{
    return font(19, QFont::DemiBold);
}

} // namespace

QString tileCaption(const QString& name)
{
    // The metrics are taken for an image, as the tile is painted into one, and not for a screen.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    QFontMetrics metrics(captionFont(), &device);
    auto width = static_cast<int>(captionWidth);
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    // Steps back over the digits at the end: "LongName-12" splits into "LongName-" and "12", and
    // only the first part is shortened, to the width the number leaves. Without such digits the
    // number is empty and the whole name is elided.
    auto numberStart = name.size();
    while (numberStart > 0 && name[numberStart - 1].isDigit())
        --numberStart;
    auto number = name.mid(numberStart);
    return metrics.elidedText(name.left(numberStart), Qt::ElideRight, width - metrics.horizontalAdvance(number))
        + number;
}

QColor tileAccent(int family)
{
    static const QColor accents[] = { QColor(0xf6, 0xad, 0x55), QColor(0xa7, 0x8b, 0xfa),
        QColor(0x4f, 0xd1, 0xc5), QColor(0xf6, 0x87, 0xb3) };
    // Families wrap around: 5 takes the second colour, as 5 % 4 is 1. A negative family becomes a
    // large unsigned value, so the remainder still falls inside the table.
    return accents[static_cast<std::size_t>(family) % std::size(accents)];
}

QImage paintLoopTile(const TileArt& art, TileState state, int side)
{
    bool active = state == TileState::Active;
    const QColor& accent = art.accent;

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; cleared, the margin and the rounded corners stay
    // see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Drawn in the design's units, whatever the size.
    double scale = static_cast<double>(side) / designSide;
    // For a side of 160 the scale is 2/3, and the 9-unit margin takes 6 pixels.
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QRectF card(margin, margin, designSide - 2 * margin, designSide - 2 * margin);
    QPainterPath outline;
    outline.addRoundedRect(card, cornerRadius, cornerRadius);

    if (active) {
        // Goes from the widest, faintest stroke (10 units, alpha 22) to the narrowest, strongest
        // (4 units, alpha 52), so the glow fades outwards. Half of a stroke lies outside the
        // outline: at most 5 units, within the margin of 9. The card's fill then covers the inner
        // half.
        for (int ring = 4; ring >= 1; --ring) {
            painter.setPen(QPen(withAlpha(accent, 22 + 10 * (4 - ring)), 2.0 * ring + 2));
            painter.drawPath(outline);
        }
    }
    QLinearGradient fill(card.topLeft(), card.bottomLeft());
    fill.setColorAt(0, active ? mixed(cardTop, accent, 0.28) : cardTop);
    fill.setColorAt(1, active ? mixed(cardBottom, accent, 0.10) : cardBottom);
    painter.fillPath(outline, fill);
    painter.setPen(active ? QPen(accent, 3) : QPen(QColor(0x2e, 0x32, 0x3d), 1.5));
    painter.drawPath(outline);

    if (art.loopIndex >= 0) {
        painter.setFont(font(68, QFont::Bold));
        painter.setPen(active ? QColor(Qt::white) : QColor(0xe4, 0xe7, 0xee));
        painter.drawText(
            QRectF(28, 16, 184, 84), Qt::AlignLeft | Qt::AlignVCenter, QString::number(art.loopIndex));
    }

    // The waveform, mirrored about its centre line.
    constexpr double left = 30;
    constexpr double width = designSide - 2 * left;
    constexpr double centre = 144;
    constexpr double halfHeight = 40;
    // 180 / 48 = 3.75 units a bar. The pitch does not follow the number of peaks, so fewer peaks
    // leave the right end empty and none draws no waveform.
    double pitch = width / tileWaveformBars;
    QColor waveColour = active ? accent : mixed(accent, quietText, 0.55);
    const auto& peaks = art.peaks;
    auto drawBars = [&](const QPen& pen) {
        painter.setPen(pen);
        for (std::size_t bar = 0; bar < peaks.size(); ++bar) {
            double x = left + (static_cast<double>(bar) + 0.5) * pitch;
            // A peak of 0.5 reaches 20 units each way, from 124 to 164; a silent bar still shows
            // as a short line.
            double reach = std::max(1.0, peaks[bar] * halfHeight);
            painter.drawLine(QPointF(x, centre - reach), QPointF(x, centre + reach));
        }
    };
    // The halo goes first, beneath the bars: its 6-unit strokes are wider than the pitch and run
    // together, while the bars of 2.25 units stay apart.
    if (active)
        drawBars(QPen(withAlpha(accent, 60), pitch * 1.6, Qt::SolidLine, Qt::RoundCap));
    drawBars(QPen(waveColour, pitch * 0.6, Qt::SolidLine, Qt::RoundCap));

    constexpr double bottomRow = 210;
    painter.setFont(captionFont());
    painter.setPen(active ? accent : quietText);
    painter.drawText(QRectF(captionLeft, bottomRow - 16, captionWidth, 32), Qt::AlignLeft | Qt::AlignVCenter,
        tileCaption(art.name));

    // One dot a beat, larger on each bar line, so a loop's length shows at a glance.
    constexpr double dotSpacing = 7;
    int beats = art.beats;
    painter.setPen(Qt::NoPen);
    for (int beat = 0; beat < beats; ++beat) {
        // Counted back from the right, so the last dot stays at 207 whatever the number of beats;
        // with 16 beats the first is at 207 - 15 * 7 = 102.
        double x = left + width - (beats - 1 - beat) * dotSpacing - 3;
        // With 4 beats a bar, beats 0, 4 and 8 get the larger dot. The remainder needs a
        // beatsPerBar other than zero whenever there are beats.
        bool barLine = beat % art.beatsPerBar == 0;
        painter.setBrush(barLine ? (active ? accent : quietText) : withAlpha(quietText, 110));
        double radius = barLine ? 3.5 : 2.2;
        painter.drawEllipse(QPointF(x, bottomRow), radius, radius);
    }
    return image;
}

} // namespace tilebeat
