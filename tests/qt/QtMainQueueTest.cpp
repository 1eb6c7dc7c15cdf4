#include "platform/qt/application/QtMainQueue.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tilebeat;

TEST(QtMainQueue, TasksFromAnyThreadRunLaterOnTheMainThreadInOrder)
{
    QtMainQueue queue;
    std::vector<int> order;
    std::vector<bool> onMainThread;
    auto record = [&](int number) {
        return [&, number] {
            order.push_back(number);
            onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        };
    };
    queue.async(record(1));
    std::thread other([&] { queue.async(record(2)); });
    other.join();
    queue.async(record(3));
    EXPECT_TRUE(order.empty());

    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(onMainThread, (std::vector<bool> { true, true, true }));
}
