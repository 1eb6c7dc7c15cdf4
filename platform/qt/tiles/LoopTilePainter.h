#pragma once

// Draws a loop's tile in tilebeat's look: a calm dark card with the loop's number, the waveform in the
// loop's accent colour and its name; optionally one dot a beat. The active tile glows. Safe on any
// thread (it paints into a QImage).

#include "platform/ui/LoopTiles.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

namespace tilebeat {

// The waveform has this many bars.
constexpr int tileWaveformBars = 48;

struct TileArt {
    QColor accent;
    // No number when negative.
    int loopIndex = 0;
    QString name;
    // One peak a bar, from 0 to 1.
    std::vector<double> peaks;
    // Dots under the waveform; none when the loop's beats are not known.
    int beats = 0;
    int beatsPerBar = 4;
};

// The four accent colours of the bundled tiles: rhythm, bass, harmony, melody.
QColor tileAccent(int family);

// The name as a tile shows it: cut at its end when it is too long, but with a number that ends it
// (a take, a velocity layer) kept whole after the ellipsis, as it tells the loops of a kit apart.
QString tileCaption(const QString& name);

// A square image `side` pixels wide.
QImage paintLoopTile(const TileArt&, TileState, int side);

} // namespace tilebeat
