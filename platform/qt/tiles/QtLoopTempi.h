#pragma once

#include "platform/sound/LoopTempi.h"

#include <QObject>
#include <QThreadPool>

namespace tilebeat {

// Loops' tempi found on a thread of their own, beside the tiles' painters: each loop is decoded and
// listened to there, and its tempo comes back to the main thread.
class QtLoopTempi final : public QObject, public LoopTempi {
public:
    QtLoopTempi();
    // The loops not started yet are dropped; the one under way is waited for.
    ~QtLoopTempi() override;

    void findTempi(std::vector<Url> files, Found found) override;

private:
    // Tells which call a tempo that arrives belongs to.
    int m_request = 0;
    QThreadPool m_finders;
};

} // namespace tilebeat
