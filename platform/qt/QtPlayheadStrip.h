#pragma once

// The playhead on Qt: a small window of its own over the sounding tile's waveform, which draws that
// part of the tile and the line across it. The main window is composed with OpenGL (for the
// information page's web view), so any repaint of a widget in it composes the whole window again: a
// line moved thirty times a second cost several percent of a core where OpenGL is drawn in software.
// A window of its own is drawn and shown alone, and only where the line moves to another column.

#include <QPixmap>
#include <QRasterWindow>

namespace tilebeat {

class QtPlayheadStrip final : public QRasterWindow {
public:
    QtPlayheadStrip();

    // What lies under the strip, drawn behind the line.
    void setBackground(QPixmap background);
    // The line `fraction` (0 to 1) of the way across.
    void setFraction(double fraction);
    // Where the line is drawn, in the strip.
    QRect lineGeometry() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_background;
    double m_fraction = 0;
};

} // namespace tilebeat
