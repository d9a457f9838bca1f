// The speed and delays analyses over the generated sample company, checked
// against the generator's truth file: the mean speed of every definition per
// stretch and over the section, and the mean delay and dwell time per stop,
// computed here from the recorded times of the truth file alone.
#include "analysis/Delaytab.h"
#include "analysis/SpeedTab.h"

#include "support/MessageRecorder.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"
#include "tools/TruthReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int EARLIEST = 7 * 3600;
constexpr int LATEST = 19 * 3600;

// One trip of the truth file, its times by module number (-1 where missing
// or outside the trip).
struct Trip {
    int first = 0, last = 0;
    std::vector<int> maa, mla, mat, tdma;
};

struct Truth {
    std::vector<int> distance; // by module
    std::vector<int> dates;    // days with a base file
    std::vector<Trip> trips;   // the trips a collection over stops first .. last keeps
};

// The trips that run stops first .. last, depart from their first stop in
// the window, are recognised and not flagged against use.
Truth ReadTruth(const std::string &file, const sample::LineRoute &route, int first, int last)
{
    Truth truth;
    std::vector<truth::Record> records;
    int bad = 0;
    EXPECT_TRUE(truth::ReadFile(file, &records, &bad)) << file << " line " << bad;
    for (const truth::Record &r : records) {
        if (truth::Str(r, "line") != route.line || truth::Str(r, "route") != route.route)
            continue;
        const std::string type = truth::Str(r, "type");
        if (type == "route") {
            for (int64_t d : truth::Ints(r, "distance"))
                truth.distance.push_back(static_cast<int>(d));
        } else if (type == "day") {
            truth.dates.push_back(static_cast<int>(truth::Int(r, "date")));
        } else if (type == "trip") {
            Trip t;
            t.first = static_cast<int>(truth::Int(r, "first_stop"));
            t.last = static_cast<int>(truth::Int(r, "last_stop"));
            const std::vector<int64_t> flags = truth::Ints(r, "flags");
            const std::vector<int64_t> mlt = truth::Ints(r, "MLT");
            // Refusing trips by their times' flag refuses those flagged for
            // their passengers too.
            if (flags.size() != 4 || mlt.empty() || t.first > first || t.last < last || !flags[0] || flags[2] ||
                flags[3] || mlt[0] < EARLIEST || mlt[0] >= LATEST)
                continue;
            const auto byModule = [&](const char *key) {
                std::vector<int> values(static_cast<std::size_t>(t.last + 1), -1);
                const std::vector<int64_t> recorded = truth::Ints(r, key);
                for (std::size_t i = 0; i < recorded.size(); ++i)
                    values[static_cast<std::size_t>(t.first) + i] = static_cast<int>(recorded[i]);
                return values;
            };
            t.maa = byModule("MAA");
            t.mla = byModule("MLA");
            t.mat = byModule("MAT");
            t.tdma = byModule("TDMA");
            truth.trips.push_back(std::move(t));
        }
    }
    return truth;
}

std::optional<int> Diff(int later, int earlier)
{
    if (later < 0 || earlier < 0)
        return std::nullopt;
    return later - earlier;
}

// A stretch's time under each definition, from the recorded times alone.
std::optional<int> StretchSeconds(const Trip &t, int type, int from, int to, int end)
{
    const auto operational = [&]() { return to >= end ? Diff(t.maa[to], t.mla[from]) : Diff(t.mla[to], t.mla[from]); };
    const auto passing = [&]() -> std::optional<int> {
        int sum = 0;
        for (int i = from; i < to; ++i) {
            const std::optional<int> part = Diff(t.maa[i + 1], t.mla[i]);
            if (!part)
                return std::nullopt;
            sum += *part;
        }
        return sum;
    };
    const auto delays = [&]() -> std::optional<int> {
        int sum = 0;
        for (int s = from + 1; s <= to; ++s) {
            if (t.tdma[s] < 0)
                return std::nullopt;
            sum += t.tdma[s];
        }
        return sum;
    };
    const auto less = [](std::optional<int> a, std::optional<int> b) -> std::optional<int> {
        if (!a || !b)
            return std::nullopt;
        return *a - *b;
    };
    switch (type) {
    case SPEED_OPERATIONAL:
        return operational();
    case SPEED_PASSING:
        return passing();
    case SPEED_COMPANY:
        return less(operational(), delays());
    case SPEED_RUNNING:
        return less(passing(), delays());
    default:
        return Diff(t.maa[to], t.mla[from]);
    }
}

struct Mean {
    int count = 0;
    double sum = 0;
    void Add(double v)
    {
        ++count;
        sum += v;
    }
};

class SpeedDelaysSample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        company = new testing_support::TempDir;
        options.seed = 17;
        options.out = (company->path() / "company").string();
        options.from = 20210301;
        options.to = 20210314;
        options.routes = 1;
        options.truth = (company->path() / "truth.jsonl").string();
        sample::Summary summary;
        std::string error;
        ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
        route = new sample::LineRoute(sample::PlanCompany(options).routes.front());
    }
    static void TearDownTestSuite()
    {
        delete route;
        delete company;
        route = nullptr;
        company = nullptr;
    }

    CollectInput Input(const Truth &truth, int first, int last) const
    {
        CollectInput input;
        input.route.lineRouteDirectory = std::filesystem::path(options.out) / route->directory;
        input.route.lineCode = route->directory.substr(0, 8);
        input.route.routeCode = route->directory.substr(8, 8);
        input.stopCount = static_cast<int>(truth.distance.size());
        input.routeDate = truth.dates.front();
        input.firstStop = first;
        input.lastStop = last;
        input.earliestDeparture = EARLIEST;
        input.latestDeparture = LATEST;
        input.dates = truth.dates;
        input.companyAttainability = 0.85f;
        return input;
    }

    static testing_support::TempDir *company;
    static sample::Options options;
    static sample::LineRoute *route;
};

testing_support::TempDir *SpeedDelaysSample::company = nullptr;
sample::Options SpeedDelaysSample::options;
sample::LineRoute *SpeedDelaysSample::route = nullptr;

TEST_F(SpeedDelaysSample, MeanSpeedsOfEveryDefinitionAgreeWithTheTruthFile)
{
    const int stops = static_cast<int>(route->modules.size());
    const int first = 2, last = stops - 3;
    const Truth truth = ReadTruth(options.truth, *route, first, last);
    ASSERT_GT(truth.trips.size(), 100u);

    for (int type = SPEED_OPERATIONAL; type <= SPEED_MAXIMUM; ++type) {
        SCOPED_TRACE("speed type " + std::to_string(type));
        std::vector<Mean> expected(static_cast<std::size_t>(last + 2));
        for (const Trip &t : truth.trips) {
            for (int k = first + 1; k <= last + 1; ++k) {
                const int from = k == last + 1 ? first : k - 1;
                const int to = k == last + 1 ? last : k;
                const std::optional<int> seconds = StretchSeconds(t, type, from, to, last);
                if (seconds && *seconds > 0)
                    expected[k].Add((truth.distance[to] - truth.distance[from]) * 3.6 / *seconds);
            }
        }

        SpeedAnalysis analysis;
        analysis.SetSpeedType(type, "speed");
        testing_support::MessageRecorder noQuestions;
        EXPECT_EQ(analysis.Collect(Input(truth, first, last), 1000, RouteTolerance{}),
                  static_cast<int>(truth.trips.size()));
        EXPECT_TRUE(noQuestions.boxes().empty());
        for (int k = first + 1; k <= last + 1; ++k) {
            SCOPED_TRACE("index " + std::to_string(k));
            const SpeedStatistics &s = analysis.StatisticsAt(k);
            ASSERT_EQ(s.speeds.count, expected[k].count);
            ASSERT_GT(s.speeds.count, 0);
            const double mean = expected[k].sum / expected[k].count;
            EXPECT_NEAR(s.speeds.Mean(), mean, 1e-9 * mean);
        }
    }
}

TEST_F(SpeedDelaysSample, MeanDelayAndDwellPerStopAgreeWithTheTruthFile)
{
    const int stops = static_cast<int>(route->modules.size());
    const int first = 1, last = stops - 2;
    const Truth truth = ReadTruth(options.truth, *route, first, last);
    ASSERT_GT(truth.trips.size(), 100u);

    std::vector<Mean> delay(static_cast<std::size_t>(stops)), dwell(static_cast<std::size_t>(stops));
    for (const Trip &t : truth.trips) {
        for (int s = first; s <= last; ++s) {
            if (s > first && t.tdma[s] >= 0)
                delay[s].Add(t.tdma[s]);
            if (const std::optional<int> d = Diff(t.mla[s], t.maa[s]))
                dwell[s].Add(*d);
        }
    }

    DelayAnalysis analysis;
    analysis.SetQuantities(DelayQuantities::Both);
    EXPECT_EQ(analysis.Collect(Input(truth, first, last)), static_cast<int>(truth.trips.size()));
    for (int s = first; s <= last; ++s) {
        SCOPED_TRACE("stop " + std::to_string(s));
        ASSERT_EQ(analysis.DwellAt(s).values.count, dwell[s].count);
        EXPECT_NEAR(analysis.DwellAt(s).mean, dwell[s].sum / dwell[s].count, 1e-9);
        if (s == first)
            continue;
        ASSERT_EQ(analysis.DelayAt(s).values.count, delay[s].count);
        ASSERT_GT(delay[s].count, 0);
        EXPECT_NEAR(analysis.DelayAt(s).mean, delay[s].sum / delay[s].count, 1e-9);
    }
}

} // namespace
