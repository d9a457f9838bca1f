// The db file layer and the trip database on several threads at once, as the
// collector's workers use them: each thread loads, sorts and reads days of its
// own, and its failures, messages and text buffers are its own.
#include "QdbTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using builder::BaseFileDescription;
using qdbtest::QdbPtr;
using testing_support::TempDir;

// What a thread reads of a day sorted at module 0: codes, extrapolated
// arrivals, a flag comment and an object name, in sorted order.
std::string Reading(Qdb_handle d)
{
    std::string text;
    if (qdb_sort_trips(d, 0, 6.0) != 0)
        return qdb_error_message;
    for (int t = 0; t < qdb_nth(d); ++t) {
        text += std::to_string(qdb_trip_company_code(d, t)) + ":";
        for (int m = 0; m < qdb_nmh(d); ++m)
            text += std::to_string(qdb_stop_mate(d, t, m)) + ",";
        const char *comment = qdb_trip_flag_comment(d, t, 3);
        text += comment ? comment : "(null)";
        text += ";";
    }
    const char *name = qdb_object_name(d, 1, QDB_MODULE | QDB_BEACON);
    text += name ? name : "(null)";
    return text;
}

TEST(QdbThreads, EachThreadHasItsOwnDaysMessagesAndBuffers)
{
    TempDir dir;
    const std::string good = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    BaseFileDescription damaged = qdbtest::FullDay();
    damaged.date = 20080618;
    damaged.trips[1].last_stop = 5;
    const std::string bad = qdbtest::WriteDay(damaged, dir.path());

    std::string expected_reading, expected_message;
    {
        QdbPtr d(qdb_load(good.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        expected_reading = Reading(d.get());
        ASSERT_EQ(qdb_load(bad.c_str()), nullptr);
        expected_message = qdb_error_message;
    }
    std::strcpy(qdb_error_message, "this thread's own");
    qdb_error_number = 0;
    std::strcpy(db_error_message, "this thread's own");
    db_error_number = 0;

    constexpr int kThreads = 4;
    constexpr int kRounds = 30;
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < kRounds && problems[static_cast<size_t>(k)].empty(); ++round) {
                QdbPtr d(qdb_load(good.c_str()));
                if (!d) {
                    problems[static_cast<size_t>(k)] = qdb_error_message;
                    break;
                }
                std::string reading = Reading(d.get());
                if (reading != expected_reading)
                    problems[static_cast<size_t>(k)] = "read " + reading;
                if (qdb_load(bad.c_str()) != nullptr || qdb_error_message != expected_message ||
                    qdb_error_number != 6)
                    problems[static_cast<size_t>(k)] = std::string("damaged file gave ") + qdb_error_message;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(problems[static_cast<size_t>(k)], "") << "thread " << k;
    EXPECT_STREQ(qdb_error_message, "this thread's own");
    EXPECT_EQ(qdb_error_number, 0);
    EXPECT_STREQ(db_error_message, "this thread's own");
    EXPECT_EQ(db_error_number, 0);
}

// Where the first trip's stop records of a day lie, null when not known.
const stopinfo *FirstTripRecords(Qdb_handle d)
{
    qdb_stop_span span;
    return qdb_trip_stops(d, 0, &span) == 0 ? span.records : nullptr;
}

// Days loaded on some threads and closed on another, as the collector's walk
// hands them back: the records' blocks go round between the threads, and
// every day reads as loaded alone.
TEST(QdbThreads, DaysClosedOnAnotherThreadLendTheirRecordsToTheNext)
{
    TempDir dir;
    const std::string good = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    std::string expected_reading;
    {
        QdbPtr d(qdb_load(good.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        expected_reading = Reading(d.get());
    }

    // One day: made on a thread, closed here; the next day, made on another
    // thread, takes the block the first one freed.
    QdbPtr first;
    std::thread([&] { first.reset(qdb_load(good.c_str())); }).join();
    ASSERT_NE(first, nullptr);
    const stopinfo *block = FirstTripRecords(first.get());
    ASSERT_NE(block, nullptr);
    first.reset();
    const stopinfo *again = nullptr;
    std::string reading;
    std::thread([&] {
        QdbPtr next(qdb_load(good.c_str()));
        if (next) {
            again = FirstTripRecords(next.get());
            reading = Reading(next.get());
        }
    }).join();
    EXPECT_EQ(again, block);
    EXPECT_EQ(reading, expected_reading);

    // Many: four threads load, this one closes what they hand over.
    constexpr int kThreads = 4;
    constexpr int kRounds = 30;
    std::mutex lock;
    std::vector<QdbPtr> handedOver;
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < kRounds; ++round) {
                QdbPtr d(qdb_load(good.c_str()));
                const std::string read = d ? Reading(d.get()) : qdb_error_message;
                if (read != expected_reading)
                    problems[static_cast<size_t>(k)] = read;
                std::lock_guard<std::mutex> guard(lock);
                handedOver.push_back(std::move(d));
            }
        });
    for (int closed = 0; closed < kThreads * kRounds;) {
        std::vector<QdbPtr> closing;
        {
            std::lock_guard<std::mutex> guard(lock);
            closing.swap(handedOver);
        }
        closed += static_cast<int>(closing.size());
        if (closing.empty())
            std::this_thread::yield();
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(problems[static_cast<size_t>(k)], "") << "thread " << k;
}

} // namespace
