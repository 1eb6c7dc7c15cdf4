// tilebeat_soak MINUTES: the loop engine over the real audio graph library, on a private JACK server at
// 128 frames, for MINUTES: a tap every 100 ms, the tempo moved every second, the server killed and
// started again every minute. It prints the render callbacks that took more processor time than their
// period (the xruns that are tilebeat's fault, whatever else the machine runs), the growth of the resident
// memory from the end of the first minute to the end, and the allocations and locks made on the audio thread;
// it fails on any of them, or when the engine does not start again after a restart. The thread sanitizer's
// build reports races itself.

#include "loops/AudioViewModel.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/outputs/AudioOutputs.h"
#include "tests/fakes/FakeSlider.h"
#include "tests/support/CountedCalls.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/LoopEngineServices.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iostream>
#include <thread>
#include <unistd.h>

using namespace tilebeat;
using namespace std::chrono_literals;

namespace {

constexpr unsigned periodFrames = 128;
constexpr double allowedGrowthMiB = 1.0;

// The processor time the calling thread has used: what a render costs by itself, without the time
// that other processes of a shared machine take from it.
std::uint64_t threadNanoseconds() noexcept
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The engine's output, with every render callback timed against its period and its calls counted.
class MeasuredOutput final : public OutputDriver, public AudioRenderer {
public:
    explicit MeasuredOutput(std::unique_ptr<OutputDriver> output)
        : m_output(std::move(output))
    {
    }

    std::string name() const override { return m_output->name(); }
    unsigned sampleRate() const override { return m_output->sampleRate(); }
    unsigned periodFrames() const override { return m_output->periodFrames(); }
    std::uint32_t latencyFrames() const noexcept override { return m_output->latencyFrames(); }
    std::optional<Error> start(AudioRenderer& renderer, unsigned preferredPeriodFrames) override
    {
        m_renderer = &renderer;
        return m_output->start(*this, preferredPeriodFrames);
    }
    void stop() override { m_output->stop(); }
    // The wrapped output's loss and return reach the engine straight.
    void setEvents(OutputEvents* events) override { m_output->setEvents(events); }
    void restartFailed() override { m_output->restartFailed(); }

    void render(float* left, float* right, std::size_t frames) noexcept override
    {
        enterCountedSection();
        auto started = threadNanoseconds();
        m_renderer->render(left, right, frames);
        auto took = threadNanoseconds() - started;
        leaveCountedSection();
        auto budget = static_cast<std::uint64_t>(1e9 * static_cast<double>(frames) / sampleRate());
        m_callbacks.fetch_add(1, std::memory_order_relaxed);
        if (took > budget)
            m_overBudget.fetch_add(1, std::memory_order_relaxed);
        auto worst = m_worstNanoseconds.load(std::memory_order_relaxed);
        while (took > worst && !m_worstNanoseconds.compare_exchange_weak(worst, took)) { }
    }

    std::uint64_t callbacks() const { return m_callbacks; }
    std::uint64_t overBudget() const { return m_overBudget; }
    double worstShareOfPeriod() const
    {
        return static_cast<double>(m_worstNanoseconds) * sampleRate() / (1e9 * periodFrames());
    }

private:
    std::unique_ptr<OutputDriver> m_output;
    AudioRenderer* m_renderer = nullptr;
    std::atomic<std::uint64_t> m_callbacks = 0;
    std::atomic<std::uint64_t> m_overBudget = 0;
    std::atomic<std::uint64_t> m_worstNanoseconds = 0;
};

} // namespace

int main(int argc, char** argv)
{
    double minutes = argc > 1 ? std::atof(argv[1]) : 30;
    JackServer server(periodFrames);
    // The process's JACK client posts to the main queue until the process ends.
    auto& queue = *new PolledMainQueue;
    MainQueue::install(&queue);
    LoopEngineServices services(TILEBEAT_SOURCE_RESOURCES);
    LinuxAudioSession session;
    auto output = openAudioOutput(AudioOutputChoice::Jack);
    if (output.isError()) {
        std::cerr << "soak: " << output.error().message << "\n";
        return 1;
    }
    auto* measured = new MeasuredOutput(std::move(output.value()));
    GraphEngine engine(session, std::unique_ptr<OutputDriver>(measured));
    AudioEngine::install(&engine);
    FakeSlider tempo(1.0f, 0.5f, 1.5f);
    FakeSlider volume(1.0f, 0.0f, 1.0f);
    AudioViewModel model(tempo, volume);
    auto loops = static_cast<std::int64_t>(model.loopCount());

    auto runFor = [&](std::chrono::milliseconds duration) {
        auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until) {
            queue.runPendingTasks();
            std::this_thread::sleep_for(5ms);
        }
    };

    bool restarted = true;
    double residentAfterFirstMinute = 0;
    double residentAtEnd = 0;
    auto taps = static_cast<long>(minutes * 600);
    for (long tap = 0; tap < taps; ++tap) {
        model.playLoop(tap % loops);
        if (tap % 10 == 0) {
            // Back and forth over the slider's range, a step every second.
            double rate = 1.0 + 0.5 * std::sin(static_cast<double>(tap) / 50.0);
            model.setRate(static_cast<float>(rate));
        }
        runFor(100ms);
        if ((tap + 1) % 600 == 0) {
            if (tap + 1 == 600)
                residentAfterFirstMinute = residentMiB();
            residentAtEnd = residentMiB();
            if (tap + 1 == taps)
                break;
            server.stop();
            runFor(200ms);
            server.start();
            restarted = restarted
                && eventually(
                    [&] {
                        queue.runPendingTasks();
                        return engine.isRunning();
                    },
                    10s);
        }
    }
    if (residentAfterFirstMinute == 0)
        residentAfterFirstMinute = residentAtEnd = residentMiB();

    auto growth = residentAtEnd - residentAfterFirstMinute;
    auto calls = countedCalls();
    std::cout
        << "soak: " << minutes << " min, " << measured->callbacks() << " render callbacks of " << periodFrames
        << " frames\n"
        << "soak: xruns blamed on tilebeat (callbacks that took more processor time than their period): "
        << measured->overBudget() << " (the worst took " << measured->worstShareOfPeriod()
        << " of its period)\n"
        << "soak: resident memory growth after the first minute: " << growth << " MiB (goal < "
        << allowedGrowthMiB << ")\n"
        << "soak: allocations and locks on the audio thread: "
        << (callsAreCounted ? (calls.empty() ? "none" : calls) : "not counted under a sanitizer") << "\n"
        << "soak: the engine started again after every restart of the server: " << (restarted ? "yes" : "no")
        << "\n";
    bool passed = measured->overBudget() == 0 && growth < allowedGrowthMiB && calls.empty() && restarted;
    if (auto error = engine.stop())
        std::cout << "soak: the engine did not stop: " << error->message << "\n";
    std::cout << (passed ? "soak: passed" : "soak: FAILED") << std::endl;
    // The engine and the JACK client end with the process, as in the application.
    std::_Exit(passed ? 0 : 1);
}
