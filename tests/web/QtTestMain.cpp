// Runs the tests of the Qt layer in one QApplication on the offscreen platform: no display needed.

#include "platform/qt/web/WebViewLoader.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tilebeat::prepareForWebEngine();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
