#pragma once

// The media keys: tilebeat as an MPRIS media player on the session bus, under the name
// "org.mpris.MediaPlayer2.tilebeat" and the object "/org/mpris/MediaPlayer2". Desktops send their
// play, pause and stop keys to it, and show what it reports.
//
// PlayPause toggles; Play toggles only when nothing plays, Pause only when something does; Stop stops.
// PlaybackStatus is "Playing" or "Stopped", Metadata names the current loop's file. Tracks, seeking,
// rate, volume, raising and quitting are not offered. Without a session bus it says so once on standard
// error and does nothing else. Needs a running QCoreApplication; everything happens on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tilebeat {

// What the media keys act on, and what they show. Called on the main thread.
struct MediaControls {
    // Plays the current loop when nothing plays, else stops: the remote play/stop trigger.
    std::function<void()> toggle;
    // What the stop button does.
    std::function<void()> stop;
    // A loop sounds now, so a toggle would stop.
    std::function<bool()> isPlaying;
    // The remote trigger's state is 1 (playing). It stays so after a loop ends by itself.
    std::function<bool()> reportsPlaying;
    // The file name of the loop that a toggle would play, if any.
    std::function<std::optional<std::string>()> currentLoopFileName;
};

class MprisMediaPlayer {
public:
    explicit MprisMediaPlayer(MediaControls);
    ~MprisMediaPlayer();

    MprisMediaPlayer(const MprisMediaPlayer&) = delete;
    MprisMediaPlayer& operator=(const MprisMediaPlayer&) = delete;

    // Tells the desktop what changed since the last call, once the event loop is back: the action
    // that changed the state (a tap, a remote toggle) has finished by then.
    void playbackChanged();

    class Object;

private:
    std::unique_ptr<Object> m_object;
};

} // namespace tilebeat
