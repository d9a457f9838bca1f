// Data collection over a busy year of one line route (30 stops, 250 to 300
// trips a weekday): the saved tables keep the very bytes of the files that
// were saved before the collection kept its values as numbers (their sizes
// and hashes, written down then), and every cell's text as the table gives
// it on demand is the text saved in its place.
#include "graphs/TableOutput.h"
#include "reports/Collect.h"
#include "reports/FieldSet.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The sample company is built once for the whole suite in a temporary directory. input describes
// its first line route over every weekday, and each test gets its own saves directory.
class CollectBusyYear : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // company and input are created here, and TearDownTestSuite deletes them and sets them
        // back to null.
        company = new testing_support::TempDir;
        sample::Options options;
        options.year = true;
        options.busy = true;
        options.from = 20210104;
        options.out = (company->path() / "company").string();
        sample::Summary summary;
        std::string error;
        ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
        const sample::Plan plan = sample::PlanCompany(options);
        const sample::LineRoute &route = plan.routes.front();
        input = new CollectInput;
        input->route.lineRouteDirectory = std::filesystem::path(options.out) / route.directory;
        // The line code is taken from the first eight characters of the route's directory name and
        // the route code from the next eight.
        input->route.lineCode = route.directory.substr(0, 8);
        input->route.routeCode = route.directory.substr(8, 8);
        // There is one stop per module of the route. The default range spans all of them, from 0
        // to stopCount - 1.
        input->stopCount = static_cast<std::int32_t>(route.modules.size());
        input->firstStop = 0;
        input->lastStop = input->stopCount - 1;
        // The weekdays: one timetable.
        for (const sample::PlannedDay &day : plan.days)
            if (sample::DayTypeOf(day.date) == sample::DayType::WEEKDAY)
                input->dates.push_back(day.date);
        ASSERT_FALSE(input->dates.empty());
        input->routeDate = input->dates.front();
    }

    static void TearDownTestSuite()
    {
        delete input;
        delete company;
        input = nullptr;
        company = nullptr;
    }

    static inline testing_support::TempDir *company = nullptr;
    static inline CollectInput *input = nullptr;
    testing_support::TempDir saves;
};

// FNV-1a, 64 bits, of a file's bytes, and their count.
struct FileHash {
    std::uint64_t hash = 14695981039346656037ULL;
    std::uint64_t size = 0;
};

// The file is read in 1 MiB blocks, and gcount gives the bytes of each read, including the short
// last one. Each byte is XORed into the hash before the multiply. A file that cannot be opened
// yields the starting value and size 0.
FileHash HashOf(const std::filesystem::path &file)
{
    FileHash result;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            result.hash ^= static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
            result.hash *= 1099511628211ULL;
        }
        result.size += static_cast<std::uint64_t>(got);
    }
    return result;
}

// Takes the names of every entry in CollectFields, in their table order.
std::vector<std::string> AllFields()
{
    std::vector<std::string> all;
    for (const CollectField &field : CollectFields)
        all.emplace_back(field.name);
    return all;
}

TEST_F(CollectBusyYear, SavedTablesKeepTheirBytesAndEveryShownCellIsTheSavedOne)
{
    struct Case {
        const char *name;
        std::vector<std::string> fields;
        CollectLayout layout;
        int range;
        bool middle;           // stops 2 .. n-3 instead of the whole route
        std::size_t weekdays;  // the first ones only (0: every one)
        std::uint64_t size, hash; // of the file saved before
    } cases[] = {
        {"default fields, one row per stop, the year", DefaultFieldSelection(), CollectLayout::OneRowPerStop,
         COLLECT_RANGE_FULL, false, 0, 199443684, 10345146441135169512ULL},
        {"every field, one row per stop", AllFields(), CollectLayout::OneRowPerStop, COLLECT_RANGE_FULL, false, 10,
         14621222, 539068622191011786ULL},
        {"every field, one row per trip, middle stops without the first", AllFields(), CollectLayout::OneRowPerTrip,
         COLLECT_RANGE_EXCLUDE_FIRST, true, 10, 12481603, 14854827848637539162ULL},
        {"every field, one column per stop, without the last stop", AllFields(), CollectLayout::OneColumnPerStop,
         COLLECT_RANGE_EXCLUDE_LAST, false, 5, 7030153, 17517761835917603687ULL},
        {"every field, one column per trip", AllFields(), CollectLayout::OneColumnPerTrip, COLLECT_RANGE_FULL, true,
         10, 12321485, 8616895093442308421ULL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy of the shared input, so cutting dates or stops does not
        // carry over to the next case.
        CollectInput in = *input;
        if (c.weekdays > 0)
            in.dates.resize(c.weekdays);
        if (c.middle) {
            // For a 30-stop route the middle range is stops 2 to 27.
            in.firstStop = 2;
            in.lastStop = in.stopCount - 3;
        }
        std::vector<int> ids;
        std::string message;
        // Field names become the ids that SetFields takes. On failure, message says why.
        ASSERT_TRUE(ResolveFieldSet(c.fields, ids, message)) << message;
        CollectTable collect;
        collect.SetFields(ids);
        CollectOptions options;
        options.layout = c.layout;
        options.range = c.range;
        ASSERT_GT(collect.Collect(in, options), 0);
        const std::filesystem::path file = saves.path() / "collect.txt";
        // The summary fills the file's first two lines. Each table row follows as one line, with
        // its cells joined by tabs, as the check below reads it.
        ASSERT_TRUE(SaveTableToFile("Collect", &collect.Summary(), collect.Table(), file));
        const FileHash saved = HashOf(file);
        EXPECT_EQ(saved.size, c.size);
        EXPECT_EQ(saved.hash, c.hash);

        // The saved rows read back: every cell as the table shows it (the
        // year's table every 61st row).
        const TextTable &table = collect.Table();
        std::ifstream back(file, std::ios::binary);
        std::string line;
        ASSERT_TRUE(std::getline(back, line) && std::getline(back, line)) << "the summary's two lines";
        // The full-year case compares only rows 0, 61, 122 and so on, plus the last row. Every
        // line is still read, so that line and row stay in step.
        const int step = c.weekdays == 0 ? 61 : 1;
        for (int row = 0; row < table.rowCount(); ++row) {
            ASSERT_TRUE(std::getline(back, line)) << "row " << row;
            if (row % step != 0 && row + 1 != table.rowCount())
                continue;
            std::string shown;
            for (int col = 0; col < table.colCount(); ++col) {
                shown += table.cell(col, row);
                if (col + 1 < table.colCount())
                    shown += '\t';
            }
            ASSERT_EQ(shown, line) << "row " << row;
        }
        // After the last row the file must end.
        EXPECT_FALSE(std::getline(back, line)) << "no more rows";
    }
}

} // namespace
