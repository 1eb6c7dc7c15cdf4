#include "platform/qt/tiles/QtLoopTempi.h"

#include "platform/audio/tempo/LoopFileTempoFinder.h"

namespace tilebeat {

QtLoopTempi::QtLoopTempi()
{
    // The tiles' painters take every core but the main thread's: one loop at a time leaves them that.
    m_finders.setMaxThreadCount(1);
}

QtLoopTempi::~QtLoopTempi()
{
    m_finders.clear();
    m_finders.waitForDone();
}

void QtLoopTempi::findTempi(std::vector<Url> files, Found found)
{
    m_finders.clear();
    int request = ++m_request;
    for (std::size_t loop = 0; loop < files.size(); ++loop) {
        m_finders.start([this, request, loop, found, path = files[loop].path()] {
            auto tempo = tempoOfLoopFile(path);
            if (tempo.isError())
                return;
            QMetaObject::invokeMethod(
                this,
                [this, request, loop, found, tempo = tempo.value()] {
                    if (request == m_request)
                        found(loop, tempo);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace tilebeat
