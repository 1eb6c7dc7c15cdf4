#pragma once

// One private D-Bus daemon for the whole test program, standing for both the session bus and the system
// bus, and a Qt core application whose event loop the test runs while a bus client talks to it.

#include "tests/support/DBusDaemon.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace tilebeat {

class BusFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt and libdbus keep the first address of each bus for the process's life, so every suite
        // shares one daemon, started before the first use of a bus.
        static DBusDaemon daemon;
        setenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", daemon.address().c_str(), 1);
        if (!QCoreApplication::instance())
            new QCoreApplication(argumentCount, arguments);
    }

    // Runs the event loop until `condition` holds, for at most a few seconds.
    static bool eventually(const std::function<bool()>& condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // Runs a bus client while the event loop answers it; returns its standard output.
    static std::string runClient(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        bool finished = eventually([&] { return process.state() == QProcess::NotRunning; });
        EXPECT_TRUE(finished) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput().toStdString();
    }

    static inline int argumentCount = 1;
    static inline char programName[] = "tilebeat-tests";
    static inline char* arguments[] = { programName, nullptr };
};

} // namespace tilebeat
