#pragma once

// Draws a loop's tile: its number, its name and the waveform of the mp3 as it ships, on a calm
// dark card whose accent colour says what kind of loop it is. The active tile glows.

#include "tools/BundledLoops.h"
#include "tools/Mp3Decoder.h"

#include <QImage>

namespace tilebeat {

enum class TileState { Inactive, Active };

constexpr int tileSide = 240;

QImage paintTile(const LoopRecipe&, int loopIndex, const DecodedAudio&, TileState);

} // namespace tilebeat
