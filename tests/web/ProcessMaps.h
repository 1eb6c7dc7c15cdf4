#pragma once

#include <QFile>
#include <stdexcept>

namespace tilebeat {

// Whether a library of Qt WebEngine is mapped into this process, that is, whether it has started.
inline bool processHasWebEngineMapped()
{
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read /proc/self/maps");
    return maps.readAll().contains("libQt6WebEngine");
}

} // namespace tilebeat
