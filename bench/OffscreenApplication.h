#pragma once

#include <QApplication>

namespace tilebeat {

// The Qt application of a figure that opens windows in the benchmark's own process: offscreen, unless
// QT_QPA_PLATFORM names another platform. Its windows go before it does.
class OffscreenApplication {
public:
    OffscreenApplication()
        : m_application((setPlatform(), m_count), m_arguments)
    {
    }

private:
    static void setPlatform()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    int m_count = 1;
    char m_name[15] = "tilebeat_bench";
    char* m_arguments[2] = { m_name, nullptr };
    QApplication m_application;
};

} // namespace tilebeat
