#pragma once

// The media keys: tilebeat as an MPRIS media player on the session bus, under the name
// "org.mpris.MediaPlayer2.tilebeat" and the object "/org/mpris/MediaPlayer2". Desktops send their
// play, pause and stop keys to it, and show what it reports.
//
// PlayPause toggles; Play toggles only when nothing plays, Pause only when something does; Stop stops.
// PlaybackStatus is "Playing" while a loop sounds, else "Stopped". Metadata names the lit loop: its
// file, its length at the current tempo and its tile's image; with no lit loop there is no track.
// CanPlay is false while there is no loop to play. Position is how far the lit loop's play has come, at
// the current tempo; a play that starts again from the loop's beginning while one was shown playing is
// signalled as Seeked. Raise and Quit act on the window; Volume and Rate are the volume and tempo
// sliders, within the tempo slider's range. Tracks and seeking are not offered. Without a session bus it says so once on standard error and does nothing else. Needs a
// running QCoreApplication; everything happens on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tilebeat {

// The loop that the desktop shows as the track.
struct MediaTrack {
    std::string title;
    // Microseconds, at the current tempo.
    std::optional<std::int64_t> length;
    // A file: address of its tile's image, if it has one.
    std::optional<std::string> artUrl;
};

// A slider that the desktop reads and moves.
struct MediaSlider {
    std::function<double()> value;
    // Moves the slider as the user would, to `value` within its range.
    std::function<void(double value)> moveTo;
    double minimum = 0;
    double maximum = 1;
};

// What the media keys act on, and what they show. Called on the main thread.
struct MediaControls {
    // Plays the current loop when nothing plays, else stops: the remote play/stop trigger.
    std::function<void()> toggle;
    // What the stop button does.
    std::function<void()> stop;
    // A loop sounds now, so a toggle would stop.
    std::function<bool()> isPlaying;
    // There is a loop that a toggle would play.
    std::function<bool()> canPlay;
    std::function<std::optional<MediaTrack>()> track;
    // Microseconds into the track's play, at the current tempo; 0 while it does not play.
    std::function<std::int64_t()> position;
    // Brings the window up, and quits as the window's close does.
    std::function<void()> raise;
    std::function<void()> quit;
    MediaSlider volume;
    MediaSlider rate;
};

class MprisMediaPlayer {
public:
    explicit MprisMediaPlayer(MediaControls);
    ~MprisMediaPlayer();

    MprisMediaPlayer(const MprisMediaPlayer&) = delete;
    MprisMediaPlayer& operator=(const MprisMediaPlayer&) = delete;

    // Tells the desktop what changed since the last call, once the event loop is back: the action
    // that changed the state (a tap, a remote toggle, a slider's move) has finished by then.
    void playbackChanged();
    // The same, for a play that started from its loop's beginning.
    void playStarted();

    class Object;

private:
    std::unique_ptr<Object> m_object;
};

} // namespace tilebeat
