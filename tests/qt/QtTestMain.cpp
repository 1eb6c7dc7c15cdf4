// Runs the tests with a QApplication on the offscreen platform, so no display is needed.

#include "platform/qt/web/WebViewLoader.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    // A death test runs again in a fresh process rather than in a fork of one that has Qt running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tilebeat::prepareForWebEngine();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
