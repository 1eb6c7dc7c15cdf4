#include "platform/dbus/MprisMediaPlayer.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QVariantMap>
#include <iostream>
#include <unistd.h>

namespace tilebeat {

namespace {

constexpr auto serviceName = "org.mpris.MediaPlayer2.tilebeat";
constexpr auto objectPath = "/org/mpris/MediaPlayer2";
constexpr auto playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr auto currentLoopTrack = "/org/tilebeat/Tilebeat/CurrentLoop";
constexpr auto noTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

} // namespace

class MprisMediaPlayer::Object final : public QObject {
public:
    explicit Object(MediaControls mediaControls)
        : controls(std::move(mediaControls))
    {
    }

    QString playbackStatus() const { return controls.reportsPlaying() ? "Playing" : "Stopped"; }
    QVariantMap metadata() const
    {
        auto fileName = controls.currentLoopFileName();
        if (!fileName)
            return { { "mpris:trackid", QVariant::fromValue(QDBusObjectPath(noTrack)) } };
        return { { "mpris:trackid", QVariant::fromValue(QDBusObjectPath(currentLoopTrack)) },
            { "xesam:title", QString::fromStdString(*fileName) } };
    }

    void tellChanges()
    {
        QVariantMap changed;
        if (auto status = playbackStatus(); status != shownStatus) {
            shownStatus = status;
            changed.insert("PlaybackStatus", status);
        }
        if (auto current = metadata(); current != shownMetadata) {
            shownMetadata = current;
            changed.insert("Metadata", current);
        }
        if (changed.isEmpty())
            return;
        auto signal
            = QDBusMessage::createSignal(objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString(playerInterface) << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }

    MediaControls controls;
    bool registered = false;
    // What the desktop was last told.
    QString shownStatus;
    QVariantMap shownMetadata;
};

namespace {

class RootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    explicit RootAdaptor(QObject& object)
        : QDBusAbstractAdaptor(&object)
    {
    }

    bool no() const { return false; }
    QString identity() const { return "tilebeat"; }
    // The installed desktop entry, without its ".desktop".
    QString desktopEntry() const { return "org.tilebeat.Tilebeat"; }
    QStringList none() const { return {}; }

public slots:
    void Raise() { }
    void Quit() { }
};

class PlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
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
    double one() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void PlayPause() { m_object.controls.toggle(); }
    void Play()
    {
        if (!m_object.controls.isPlaying())
            m_object.controls.toggle();
    }
    void Pause()
    {
        if (m_object.controls.isPlaying())
            m_object.controls.toggle();
    }
    void Stop() { m_object.controls.stop(); }
    void Next() { }
    void Previous() { }
    void Seek(qlonglong) { }
    void SetPosition(const QDBusObjectPath&, qlonglong) { }
    void OpenUri(const QString&) { }

signals:
    void Seeked(qlonglong position);

private:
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
    new RootAdaptor(*m_object);
    new PlayerAdaptor(*m_object);
    bus.registerObject(objectPath, m_object.get(), QDBusConnection::ExportAdaptors);
    // A second tilebeat takes an instance name of its own, as media players do.
    if (!bus.registerService(serviceName))
        bus.registerService(QString(serviceName) + ".instance" + QString::number(getpid()));
    m_object->registered = true;
    m_object->shownStatus = m_object->playbackStatus();
    m_object->shownMetadata = m_object->metadata();
}

MprisMediaPlayer::~MprisMediaPlayer() = default;

void MprisMediaPlayer::playbackChanged()
{
    if (!m_object->registered)
        return;
    QTimer::singleShot(0, m_object.get(), [object = m_object.get()] { object->tellChanges(); });
}

} // namespace tilebeat

#include "MprisMediaPlayer.moc"
