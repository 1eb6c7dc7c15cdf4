#pragma once

#include "main/ViewController.h"
#include "platform/dbus/MprisMediaPlayer.h"

#include <memory>

namespace tilebeat {

// The desktop's media keys on the main screen: play and pause fire the remote play/stop trigger, stop
// is the stop button, and the desktop shows the trigger's state and the current loop's file.
// Made once the main screen's view has loaded; main thread only.
class MediaKeys {
public:
    explicit MediaKeys(ViewController& mainScreen);

private:
    std::unique_ptr<MprisMediaPlayer> m_player;
};

} // namespace tilebeat
