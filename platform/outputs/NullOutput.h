#pragma once

#include "platform/audio/engine/OutputDriver.h"

#include <atomic>
#include <thread>
#include <vector>

namespace tilebeat {

// An output that always works: a thread pulls the graph at the pace of a real sound card and discards
// what it renders. For machines without sound.
class NullOutput final : public OutputDriver {
public:
    ~NullOutput() override;

    std::string name() const override { return "null"; }
    unsigned sampleRate() const override { return preferredSampleRate; }
    unsigned periodFrames() const override { return m_periodFrames; }
    std::optional<Error> start(AudioRenderer&, unsigned preferredPeriodFrames) override;
    void stop() override;

private:
    void run(AudioRenderer&);

    unsigned m_periodFrames = 1024;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

} // namespace tilebeat
