// Decoding work on the worker pool, and the threads that wait for its results.

#include "platform/pool/DecodeJob.h"

#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tilebeat;

namespace {

TEST(DecodeJobTest, AThreadWaitingForAResultThatAWorkerMakesRunsTheNewestTaskMeanwhile)
{
    // Every worker busy until the newest task has run: one of them on the job waited for. The latches
    // outlive the test, for the workers that still leave them.
    auto workers = static_cast<std::ptrdiff_t>(WorkerPool::shared().maxThreads());
    auto busy = std::make_shared<std::latch>(workers);
    auto release = std::make_shared<std::latch>(1);
    auto job = DecodeJob<int>::start([busy, release] {
        busy->count_down();
        release->wait();
        return 7;
    });
    for (std::ptrdiff_t worker = 1; worker < workers; ++worker) {
        WorkerPool::shared().add({ Work::Decode, [busy, release] {
                                      busy->count_down();
                                      release->wait();
                                  } });
    }
    busy->wait();

    struct Ran {
        std::mutex lock;
        std::vector<std::thread::id> threads;
    };
    auto ran = std::make_shared<Ran>();
    auto note = [ran] {
        std::lock_guard guard(ran->lock);
        ran->threads.push_back(std::this_thread::get_id());
    };
    WorkerPool::shared().add({ Work::Decode, note });
    WorkerPool::shared().add({ Work::Decode, [note, release] {
                                  note();
                                  release->count_down();
                              } });

    EXPECT_EQ(job->result(), 7);
    std::lock_guard guard(ran->lock);
    ASSERT_FALSE(ran->threads.empty());
    EXPECT_EQ(ran->threads.front(), std::this_thread::get_id());
}

} // namespace
