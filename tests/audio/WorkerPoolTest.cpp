// The worker pool's order of work, its threads' names and priorities, and its idle threads' end, on pools
// of the test's own.

#include "platform/pool/WorkerPool.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tilebeat;
using namespace std::chrono_literals;

namespace {

// The calling thread's name, and its priority beside the test's own.
std::string threadNameAndPriority(int testPriority)
{
    // Linux thread names have at most 15 characters and a closing zero, so 16 always suffice.
    std::array<char, 16> name {};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    // On Linux the nice value belongs to a thread, and 0 stands for the calling one, so this has
    // to run inside the job that is being examined.
    int priority = getpriority(PRIO_PROCESS, 0);
    // The idle policy is asked about first, because the nice value has no effect under it and may
    // still equal the test's.
    return std::string(name.data())
        + (sched_getscheduler(0) == SCHED_IDLE ? " idle"
                : priority == testPriority     ? " as the test"
                                               : " other");
}

// Collects entries from jobs on the pool's threads. The lock covers both adding and copying, so a
// test may read while jobs still run.
struct Record {
    std::mutex lock;
    std::vector<std::string> entries;

    void add(std::string entry)
    {
        std::lock_guard guard(lock);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> taken()
    {
        std::lock_guard guard(lock);
        return entries;
    }
};

TEST(WorkerPool, AFreeThreadTakesTheMostUrgentWorkThatWaitsAndEachWorkInTheOrderItCame)
{
    WorkerPool pool(1, 1h);
    std::latch started(1);
    std::latch release(1);
    std::latch done(4);
    Record order;
    // Keeps the pool's one thread for this work busy until all four jobs are queued. Otherwise
    // "tiles 1" could begin before "decode 1" had been added, and the order would say nothing
    // about urgency.
    pool.add({ Work::Decode, [&] {
                  started.count_down();
                  release.wait();
              } });
    started.wait();
    for (auto [work, name] : { std::pair { Work::Tiles, "tiles 1" }, { Work::Decode, "decode 1" },
             { Work::Tiles, "tiles 2" }, { Work::Decode, "decode 2" } }) {
        // The job gets its own copy of the name, as the loop's variables are gone by the time it
        // runs. It records before it counts down, so all four entries are there once the wait
        // ends.
        pool.add({ work, [&, name = std::string(name)] {
                      order.add(name);
                      done.count_down();
                  } });
    }
    release.count_down();
    done.wait();
    EXPECT_EQ(order.taken(), (std::vector<std::string> { "decode 1", "decode 2", "tiles 1", "tiles 2" }));
}

TEST(WorkerPool, EachThreadIsNamedForItsWorkAndHeadsTempiAndCopiesRunApartAtIdlePriority)
{
    WorkerPool pool(1, 1h);
    int testPriority = getpriority(PRIO_PROCESS, 0);
    Record seen;
    std::latch copying(1);
    std::latch release(1);
    // The copy records itself, then stays under way until the decode and tiles jobs are done. Were
    // they to need its thread, the wait for them would never end.
    pool.add({ Work::Copies, [&] {
                  seen.add(threadNameAndPriority(testPriority));
                  copying.count_down();
                  release.wait();
              } });
    copying.wait();
    // The one thread for the other work is not held back by the copy under way.
    std::latch done(2);
    for (auto work : { Work::Decode, Work::Tiles }) {
        pool.add({ work, [&] {
                      seen.add(threadNameAndPriority(testPriority));
                      done.count_down();
                  } });
    }
    done.wait();
    release.count_down();
    std::latch idleDone(2);
    // Added only after the copy is released, so these entries come last in the list compared
    // below.
    for (auto work : { Work::Heads, Work::Tempi }) {
        pool.add({ work, [&] {
                      seen.add(threadNameAndPriority(testPriority));
                      idleDone.count_down();
                  } });
    }
    idleDone.wait();
    EXPECT_EQ(seen.taken(),
        (std::vector<std::string> { "tb-copies idle", "tb-decode as the test", "tb-tiles as the test",
            "tb-heads idle", "tb-tempi idle" }));
}

TEST(WorkerPool, AThreadThatHasWorkBeforeItsIdleTimeIsOverKeepsIt)
{
    WorkerPool pool(4, 1h);
    // Needs no lock: each job counts the latch down after its push, and the test waits for that
    // before it adds the next job or reads the vector.
    std::vector<std::thread::id> threads;
    for (int job = 0; job < 3; ++job) {
        std::latch done(1);
        pool.add({ Work::Decode, [&] {
                      threads.push_back(std::this_thread::get_id());
                      done.count_down();
                  } });
        done.wait();
    }
    // Four threads are allowed, but the jobs come one after another, so a single thread must have
    // run all three.
    EXPECT_EQ(pool.threadCount(), 1u);
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, threads.front()));
}

TEST(WorkerPool, AThreadIdleForItsIdleTimeEndsAndTheNextJobMakesAnother)
{
    WorkerPool pool(4, 1ms);
    for (auto work : { Work::Decode, Work::Copies }) {
        std::latch done(1);
        pool.add({ work, [&] { done.count_down(); } });
        done.wait();
        // The thread ends some time after its job, so the count is polled. At zero, the next
        // round's job can only run on a new thread, and its wait would hang if none were made.
        EXPECT_TRUE(eventually([&] { return pool.threadCount() == 0; }));
    }
}

TEST(WorkerPool, AJobDueLaterLetsThoseDueNowRunFirst)
{
    WorkerPool pool(1, 1ms);
    std::atomic<bool> ranLater = false;
    // Decode work goes before tiles, and this job is also added first, so only its due time, an
    // hour away, can let the tiles job pass it on the single thread.
    pool.add({ Work::Decode, [&] { ranLater = true; }, nullptr, WorkerPool::Clock::now() + 1h });
    std::latch done(1);
    pool.add({ Work::Tiles, [&] { done.count_down(); } });
    done.wait();
    EXPECT_FALSE(ranLater);
}

TEST(WorkerPool, CancellingDropsTheOwnersJobsNotBegunAndWaitsForThoseUnderWay)
{
    WorkerPool pool(2, 1h);
    // Only the addresses of these two serve, as the marks by which jobs are told apart; their
    // values are not used.
    int owner = 0;
    int other = 0;
    std::latch started(1);
    std::latch release(1);
    std::atomic<bool> ended = false;
    std::atomic<bool> ranLater = false;
    pool.add({ Work::Heads,
        [&] {
            started.count_down();
            release.wait();
            ended = true;
        },
        &owner });
    // Not due for an hour, so it has surely not begun when the owner's jobs are cancelled.
    pool.add({ Work::Heads, [&] { ranLater = true; }, &owner, WorkerPool::Clock::now() + 1h });
    std::latch otherDone(1);
    pool.add({ Work::Heads, [&] { otherDone.count_down(); }, &other, WorkerPool::Clock::now() });
    // The first job must be under way before the cancelling starts, or it could be dropped like
    // the later one and `ended` would stay false.
    started.wait();
    // Cancelling waits for the running job, which itself waits for `release`, so calling it on
    // this thread before the release would block forever. Whichever of the two comes first,
    // `ended` must be true after the join.
    std::thread canceller([&] { pool.cancel(&owner); });
    release.count_down();
    canceller.join();
    EXPECT_TRUE(ended);
    // The job of the other owner may run before or after the cancelling, but it must run: had it
    // been dropped, this wait would not return.
    otherDone.wait();
    EXPECT_FALSE(ranLater);
}

} // namespace
