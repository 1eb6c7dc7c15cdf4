#include "platform/qt/tiles/QtLoopTempi.h"

#include "platform/audio/tempo/LoopFileTempoFinder.h"
#include "platform/pool/WorkerPool.h"
#include "platform/qt/tiles/FileCacheName.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>

namespace tilebeat {

namespace {

// Changes whenever tempi are found differently, so that those found before are found again.
constexpr auto tempoDesign = "loop tempo 1";

// "BPM BEATS SOURCE", the tempo in as many digits as it takes to read it back the same.
QByteArray cachedText(const LoopTempo& tempo)
{
    auto source = tempoSourceName(tempo.source);
    return QByteArray::number(tempo.bpm, 'g', 17) + ' ' + QByteArray::number(tempo.beats) + ' '
        + QByteArray(source.data(), static_cast<qsizetype>(source.size())) + '\n';
}

// None when the file cannot be read or holds no tempo of this form: it is then found again.
std::optional<LoopTempo> readCachedTempo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto fields = file.read(256).trimmed().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    bool bpmRead = false;
    bool beatsRead = false;
    LoopTempo tempo { fields[0].toDouble(&bpmRead), fields[1].toInt(&beatsRead) };
    auto source = tempoSourceNamed(fields[2].toStdString());
    if (!bpmRead || !beatsRead || !source || !std::isfinite(tempo.bpm) || tempo.bpm <= 0 || tempo.beats < 1)
        return std::nullopt;
    tempo.source = *source;
    return tempo;
}

} // namespace

QtLoopTempi::QtLoopTempi(std::filesystem::path cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
}

QtLoopTempi::~QtLoopTempi()
{
    WorkerPool::shared().cancel(this);
}

void QtLoopTempi::findTempi(std::vector<Url> files, Found found)
{
    // Not cancelled on the pool, which would wait for the loops under way: the main thread goes on.
    int request = ++m_request;
    for (std::size_t loop = 0; loop < files.size(); ++loop) {
        WorkerPool::shared().add({ Work::Tempi,
            [this, request, loop, found, path = files[loop].path()] {
                if (request != m_request.load())
                    return;
                auto tempo = tempoOf(path);
                if (!tempo)
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, request, loop, found, tempo = *tempo] {
                        if (request == m_request.load())
                            found(loop, tempo);
                    },
                    Qt::QueuedConnection);
            },
            this });
    }
}

std::optional<LoopTempo> QtLoopTempi::tempoOf(const std::string& path)
{
    auto name = fileCacheName(QString::fromStdString(path), tempoDesign, ".tempo");
    if (!name)
        return std::nullopt;
    auto cachedFile = QString::fromStdString(m_cacheDirectory.string()) + "/" + *name;
    if (auto cached = readCachedTempo(cachedFile)) {
        ++m_cached;
        return cached;
    }
    auto tempo = tempoOfLoopFile(path);
    if (tempo.isError())
        return std::nullopt;
    ++m_found;
    std::error_code error;
    std::filesystem::create_directories(m_cacheDirectory, error);
    // Written whole or not at all, so another tilebeat never reads half a tempo.
    QSaveFile cache(cachedFile);
    if (!error && cache.open(QIODevice::WriteOnly) && cache.write(cachedText(tempo.value())) >= 0)
        (void)cache.commit();
    return tempo.value();
}

} // namespace tilebeat
