#pragma once

#include "platform/sound/LoopTempi.h"

#include <QObject>
#include <atomic>

namespace tilebeat {

// Loops' tempi found on the worker pool, as the tiles' other work: each loop is decoded and listened to
// there, and its tempo comes back to the main thread.
class QtLoopTempi final : public QObject, public LoopTempi {
public:
    // The loops not started yet are dropped; those under way are waited for.
    ~QtLoopTempi() override;

    void findTempi(std::vector<Url> files, Found found) override;

private:
    // Tells which call a loop belongs to: the loops of an earlier one are passed over.
    std::atomic<int> m_request = 0;
};

} // namespace tilebeat
