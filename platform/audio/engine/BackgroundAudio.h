#pragma once

namespace tilebeat {

// Whether the main bundle's Info.plist declares background audio: its "UIBackgroundModes" list holds
// "audio". False when there is no bundle, no property-list reader or no such file. Main thread.
bool bundleDeclaresBackgroundAudio();

} // namespace tilebeat
