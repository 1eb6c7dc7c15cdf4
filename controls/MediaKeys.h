#pragma once

#include "loops/LoopControls.h"
#include "platform/dbus/MprisMediaPlayer.h"

#include <memory>

class QWidget;

namespace tilebeat {

// The desktop's media keys on the loops: play and pause fire the remote play/stop trigger, stop is
// Stop, volume and rate move the volume and the tempo, raise and quit act on `window`; the desktop
// shows whether a loop sounds and the lit loop, also after the tiles changed. Main thread only.
class MediaKeys {
public:
    MediaKeys(LoopControls&, QWidget& window);

private:
    std::unique_ptr<MprisMediaPlayer> m_player;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tilebeat
