#pragma once

// Draws a bundled loop's tile: its number, its name, the waveform of the mp3 as it ships and a dot a
// beat, in the accent colour of its kind of loop.

#include "platform/qt/tiles/LoopTilePainter.h"
#include "tools/BundledLoops.h"
#include "tools/Mp3Decoder.h"

#include <QImage>

namespace tilebeat {

constexpr int tileSide = 240;

QImage paintTile(const LoopRecipe&, int loopIndex, const DecodedMp3&, TileState);

} // namespace tilebeat
