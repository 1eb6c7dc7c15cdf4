#include "app/RemovalOnSignal.h"

#include <unistd.h>

namespace tilebeat {

namespace {

constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP };

} // namespace

RemovalOnSignal::RemovalOnSignal(std::optional<std::filesystem::path> file)
    : m_file(std::move(file))
{
    s_file = m_file ? m_file->c_str() : nullptr;
    struct sigaction action { };
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs once: the signal it raises again then takes its default action.
    action.sa_flags = SA_RESETHAND;
    for (std::size_t index = 0; index < std::size(handledSignals); ++index)
        sigaction(handledSignals[index], &action, &m_previous[index]);
}

RemovalOnSignal::~RemovalOnSignal()
{
    for (std::size_t index = 0; index < std::size(handledSignals); ++index)
        sigaction(handledSignals[index], &m_previous[index], nullptr);
    s_file = nullptr;
}

void RemovalOnSignal::handleSignal(int signal)
{
    if (s_file)
        unlink(s_file);
    // Delivered once the handler returns, as the signal is blocked while it runs.
    raise(signal);
}

} // namespace tilebeat
