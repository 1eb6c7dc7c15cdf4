#pragma once

#include "platform/dbus/MprisMediaPlayer.h"
#include "screens/main/ViewController.h"

#include <memory>

class QWidget;

namespace tilebeat {

// The desktop's media keys on the main screen: play and pause fire the remote play/stop trigger, stop
// is the stop button, volume and rate move the sliders, raise and quit act on `window`; the desktop
// shows whether a loop sounds and the lit loop.
// Made once the main screen's view has loaded; main thread only.
class MediaKeys {
public:
    MediaKeys(ViewController& mainScreen, QWidget& window);

private:
    std::unique_ptr<MprisMediaPlayer> m_player;
};

} // namespace tilebeat
