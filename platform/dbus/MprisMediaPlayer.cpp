/*
 * Puts the application's media controls on the D-Bus session bus as an MPRIS player, so that the
 * desktop and its media keys can drive it. Two adaptors turn property reads and method calls into
 * calls on one shared Object, which holds the controls and the values last announced. News goes
 * the other way through playbackChanged and playStarted, which queue a comparison on the event
 * loop that announces only the properties that differ. Without a session bus nothing is registered
 * and both of them do nothing.
 */
#include "platform/dbus/MprisMediaPlayer.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace tilebeat {

namespace {

constexpr auto serviceName = "org.mpris.MediaPlayer2.tilebeat";
constexpr auto objectPath = "/org/mpris/MediaPlayer2";
constexpr auto playerInterface = "org.mpris.MediaPlayer2.Player";
// Serves only as an identifier: no object is registered at this path, and every loop shares it.
constexpr auto currentLoopTrack = "/org/tilebeat/Tilebeat/CurrentLoop";
// The path MPRIS reserves for having no current track.
constexpr auto noTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

} // namespace

// Being a QObject, it can own the adaptors as children and be the context of queued timers, so
// neither outlives it.
class MprisMediaPlayer::Object final : public QObject {
public:
    explicit Object(MediaControls mediaControls)
        : controls(std::move(mediaControls))
    {
    }

    QString playbackStatus() const { return controls.isPlaying() ? "Playing" : "Stopped"; }
    QVariantMap metadata() const
    {
        auto track = controls.track();
        if (!track)
            return { { "mpris:trackid", QVariant::fromValue(QDBusObjectPath(noTrack)) } };
        QVariantMap described { { "mpris:trackid", QVariant::fromValue(QDBusObjectPath(currentLoopTrack)) },
            { "xesam:title", QString::fromStdString(track->title) } };
        // MPRIS takes this as microseconds and the value passes through unconverted, so the track
        // must already give it in that unit. An unknown length or picture is left out, not sent
        // empty.
        if (track->length)
            described.insert("mpris:length", qlonglong { *track->length });
        if (track->artUrl)
            described.insert("mpris:artUrl", QString::fromStdString(*track->artUrl));
        return described;
    }

    // What the desktop shows, by property name.
    QVariantMap shownProperties() const
    {
        // Position is not here: MPRIS clients count it on by themselves, and the Seeked signal
        // corrects them.
        return { { "PlaybackStatus", playbackStatus() }, { "Metadata", metadata() },
            { "CanPlay", controls.canPlay() }, { "Volume", controls.volume.value() },
            { "Rate", controls.rate.value() } };
    }

    void tellChanges()
    {
        // Collects just the differences: if the volume alone moved from 0.5 to 0.8, only Volume is
        // sent. A property not yet in `shown` compares as an invalid value and so counts as
        // changed.
        QVariantMap changed;
        auto current = shownProperties();
        for (auto property = current.begin(); property != current.end(); ++property) {
            if (shown.value(property.key()) != property.value())
                changed.insert(property.key(), property.value());
        }
        shown = current;
        if (changed.isEmpty())
            return;
        auto signal
            = QDBusMessage::createSignal(objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        // The empty last list would name properties that changed without their new value; here
        // each one carries its value. The signal is built by hand because Qt's adaptors do not
        // send PropertiesChanged themselves.
        signal << QString(playerInterface) << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }

    void tellStart()
    {
        // A desktop that saw a play goes on counting from where it was: the position went back.
        bool wasPlaying = shown.value("PlaybackStatus") == "Playing";
        // Must follow the reading of wasPlaying, as it overwrites `shown`.
        tellChanges();
        // From a stop, the change of PlaybackStatus already tells the desktop that play began.
        if (!wasPlaying)
            return;
        auto signal = QDBusMessage::createSignal(objectPath, playerInterface, "Seeked");
        signal << qlonglong { controls.position() };
        QDBusConnection::sessionBus().send(signal);
    }

    MediaControls controls;
    bool registered = false;
    // What the desktop was last told.
    QVariantMap shown;
};

namespace {

// Q_OBJECT classes defined in a source file need the .moc include at its end for their meta-object
// code.
class RootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    explicit RootAdaptor(MprisMediaPlayer::Object& object)
        : QDBusAbstractAdaptor(&object)
        , m_object(object)
    {
    }

    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return "tilebeat"; }
    // The installed desktop entry, without its ".desktop".
    QString desktopEntry() const { return "org.tilebeat.Tilebeat"; }
    // No schemes or types are offered, in keeping with OpenUri, which does nothing.
    QStringList none() const { return {}; }

public slots:
    void Raise() { m_object.controls.raise(); }
    // Answered before the application quits, so that the caller hears back.
    void Quit()
    {
        QTimer::singleShot(0, &m_object, [object = &m_object] { object->controls.quit(); });
    }

private:
    MprisMediaPlayer::Object& m_object;
};

class PlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit PlayerAdaptor(MprisMediaPlayer::Object& object)
        : QDBusAbstractAdaptor(&object)
        , m_object(object)
    {
    }

    QString playbackStatus() const { return m_object.playbackStatus(); }
    QVariantMap metadata() const { return m_object.metadata(); }
    double rate() const { return m_object.controls.rate.value(); }
    double minimumRate() const { return m_object.controls.rate.minimum; }
    double maximumRate() const { return m_object.controls.rate.maximum; }
    // A rate of 0 is a pause, as MPRIS has it.
    void setRate(double rate)
    {
        // Returns before the clamp, which would move 0 into the slider's range instead of pausing.
        if (rate == 0)
            return Pause();
        moveWithin(m_object.controls.rate, rate);
    }
    double volume() const { return m_object.controls.volume.value(); }
    void setVolume(double volume) { moveWithin(m_object.controls.volume, volume); }
    bool canPlay() const { return m_object.controls.canPlay(); }
    qlonglong position() const { return m_object.controls.position(); }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void PlayPause() { m_object.controls.toggle(); }
    void Play()
    {
        // The control only toggles, so without this check a second Play would stop the loop.
        if (!m_object.controls.isPlaying())
            m_object.controls.toggle();
    }
    void Pause()
    {
        if (m_object.controls.isPlaying())
            m_object.controls.toggle();
    }
    void Stop() { m_object.controls.stop(); }
    // MPRIS requires these methods to exist; they do nothing, as CanGoNext, CanGoPrevious and
    // CanSeek say.
    void Next() { }
    void Previous() { }
    void Seek(qlonglong) { }
    void SetPosition(const QDBusObjectPath&, qlonglong) { }
    void OpenUri(const QString&) { }

signals:
    // Declared so that the exported interface lists it; tellStart builds and sends the message
    // itself.
    void Seeked(qlonglong position);

private:
    void moveWithin(const MediaSlider& slider, double value)
    {
        // With a range of 0.5 to 2, a request for 3 moves the slider to 2.
        slider.moveTo(std::clamp(value, slider.minimum, slider.maximum));
        // Announces the new value at once; a later comparison then finds it unchanged and does not
        // repeat it.
        m_object.tellChanges();
    }

    MprisMediaPlayer::Object& m_object;
};

} // namespace

MprisMediaPlayer::MprisMediaPlayer(MediaControls controls)
    : m_object(std::make_unique<Object>(std::move(controls)))
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cerr << "tilebeat: no D-Bus session bus, so the media keys do not reach tilebeat\n";
        return;
    }
    // The adaptors belong to the Object as its QObject children, so nothing deletes them here.
    // They must be attached before registerObject exports them, and the object is exported before
    // the service name is taken, so that a client that sees the name finds the player.
    new RootAdaptor(*m_object);
    new PlayerAdaptor(*m_object);
    bus.registerObject(objectPath, m_object.get(), QDBusConnection::ExportAdaptors);
    // A second tilebeat takes an instance name of its own, as media players do.
    if (!bus.registerService(serviceName))
        bus.registerService(QString(serviceName) + ".instance" + QString::number(getpid()));
    m_object->registered = true;
    // The starting point for tellChanges: clients read these values for themselves, and only later
    // differences are announced.
    m_object->shown = m_object->shownProperties();
}

// Defined here because destroying the unique_ptr needs the complete Object type.
MprisMediaPlayer::~MprisMediaPlayer() = default;

void MprisMediaPlayer::playbackChanged()
{
    if (!m_object->registered)
        return;
    // Runs from the event loop, so the controls are read after the caller has finished its change.
    // With the Object as context, a pending call is dropped when it is destroyed, which keeps the
    // raw pointer valid.
    QTimer::singleShot(0, m_object.get(), [object = m_object.get()] { object->tellChanges(); });
}

void MprisMediaPlayer::playStarted()
{
    if (!m_object->registered)
        return;
    QTimer::singleShot(0, m_object.get(), [object = m_object.get()] { object->tellStart(); });
}

} // namespace tilebeat

#include "MprisMediaPlayer.moc"
