#include "platform/qt/tiles/QtLoopTempi.h"

#include "platform/audio/tempo/LoopFileTempoFinder.h"
#include "platform/pool/WorkerPool.h"

namespace tilebeat {

QtLoopTempi::~QtLoopTempi()
{
    WorkerPool::shared().cancel(this);
}

void QtLoopTempi::findTempi(std::vector<Url> files, Found found)
{
    // Not cancelled on the pool, which would wait for the loops under way: the main thread goes on.
    int request = ++m_request;
    for (std::size_t loop = 0; loop < files.size(); ++loop) {
        WorkerPool::shared().add({ Work::Tiles,
            [this, request, loop, found, path = files[loop].path()] {
                if (request != m_request.load())
                    return;
                auto tempo = tempoOfLoopFile(path);
                if (tempo.isError())
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, request, loop, found, tempo = tempo.value()] {
                        if (request == m_request.load())
                            found(loop, tempo);
                    },
                    Qt::QueuedConnection);
            },
            this });
    }
}

} // namespace tilebeat
