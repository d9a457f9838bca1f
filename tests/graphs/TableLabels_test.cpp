#include "graphs/TableGrid.h"
#include "graphs/TableLabels.h"
#include "graphs/TableNumbers.h"
#include "graphs/TableOutput.h"
#include "graphs/TextTable.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ProgramAborted;

namespace {

// "d<day> #<trip>", the trip's number padded with option zeros, or "" for a
// day of 0: labels of different lengths, short and long, and empty ones.
std::string_view DayAndTrip(std::span<const std::int32_t> values, int option, char (&text)[TableLabels::TEXT_SIZE])
{
    if (values[0] == 0)
        return {};
    std::string label = "d" + std::to_string(values[0]) + " #";
    const std::string trip = std::to_string(values[1]);
    label += std::string(static_cast<std::size_t>(std::max(0, option - static_cast<int>(trip.size()))), '0') + trip;
    label.copy(text, label.size());
    return std::string_view(text, label.size());
}

std::string LabelText(std::int32_t day, std::int32_t trip, int option)
{
    char text[TableLabels::TEXT_SIZE];
    const std::int32_t values[2] = {day, trip};
    return std::string(DayAndTrip(values, option, text));
}

void ExpectSameCells(const TextTable &a, const TextTable &b)
{
    ASSERT_EQ(a.rowCount(), b.rowCount());
    ASSERT_EQ(a.colCount(), b.colCount());
    for (int row = 0; row < a.rowCount(); ++row)
        for (int col = 0; col < a.colCount(); ++col)
            ASSERT_EQ(a.cell(col, row), b.cell(col, row)) << col << ", " << row;
}

TEST(TableLabels, KeepsItsValuesRowByRow)
{
    TableLabels labels(3, DayAndTrip, 4);
    EXPECT_EQ(labels.Rows(), 0);
    EXPECT_EQ(labels.AddRow({7, 12, 5}), 0);
    EXPECT_EQ(labels.AddRow({8}), 1); // the rest 0
    labels.Set(1, 2, -9);
    EXPECT_EQ(labels.Rows(), 2);
    EXPECT_EQ(std::vector<std::int32_t>(labels.Values(0).begin(), labels.Values(0).end()),
              (std::vector<std::int32_t>{7, 12, 5}));
    EXPECT_EQ(std::vector<std::int32_t>(labels.Values(1).begin(), labels.Values(1).end()),
              (std::vector<std::int32_t>{8, 0, -9}));
    char text[TableLabels::TEXT_SIZE];
    EXPECT_EQ(labels.Text(0, text), "d7 #0012");
    EXPECT_EQ(labels.Text(1, text), "d8 #0000");
    // Set as a whole, further down or again.
    labels.SetRow(4, {3, 4});
    labels.SetRow(2, {1});
    labels.SetRow(4, {5});
    labels.SetRow(5, {6, 7, 8});
    EXPECT_EQ(labels.Rows(), 6);
    EXPECT_EQ(labels.Text(2, text), "d1 #0000");
    EXPECT_EQ(labels.Text(3, text), "");
    EXPECT_EQ(labels.Text(4, text), "d5 #0000");
    EXPECT_EQ(labels.Text(5, text), "d6 #0007");

    MessageRecorder recorder;
    EXPECT_THROW(labels.Set(6, 0, 1), ProgramAborted);
    EXPECT_THROW(labels.Set(0, 3, 1), ProgramAborted);
    EXPECT_THROW(labels.Values(-1), ProgramAborted);
    EXPECT_THROW(labels.AddRow({1, 2, 3, 4}), ProgramAborted);
    EXPECT_THROW(labels.SetRow(-1, {1}), ProgramAborted);
    EXPECT_EQ(labels.Rows(), 6);
}

// A table showing labels (beside shown numbers and with statistics rows
// written as text above and below them) reads, saves, sorts and searches as
// the same table with every label written as text.
TEST(TableLabels, ShownLabelsReadAsWrittenLabels)
{
    constexpr int FIXED_ROWS = 2;
    constexpr int TRIPS = 1500;
    auto labels = std::make_shared<TableLabels>(2, DayAndTrip, 3);
    auto numbers = std::make_shared<TableNumbers>();
    numbers->Reset(2);
    for (int trip = 0; trip < TRIPS; ++trip) {
        // Days backwards, so that sorting by the labels changes the order;
        // every 97th label and the last empty.
        labels->AddRow({trip % 97 == 5 || trip == TRIPS - 1 ? 0 : 400 - trip / 4, trip});
        numbers->AddRow();
        numbers->Set(0, trip, (trip * 37) % 101);
        if (trip % 7 != 0)
            numbers->Set(1, trip, trip * 0.5);
    }
    TextTable written(3, FIXED_ROWS + 1, 1, FIXED_ROWS);
    TextTable shown = written;
    for (TextTable *table : {&written, &shown}) {
        table->setCell(0, 0, "Day and trip");
        table->setCell(0, 1, "a long heading above the labels");
        table->setCell(1, 0, "head");
        table->showNumbers(1, FIXED_ROWS, numbers);
        // Texts the labels replace, also where a label is empty.
        table->setCell(0, FIXED_ROWS + 3, "x");
        table->setCell(0, FIXED_ROWS + 5, "y");
        table->setCell(0, FIXED_ROWS + TRIPS - 1, "a long text under the last label");
    }
    for (int trip = TRIPS - 1; trip >= 0; --trip) {
        const std::span<const std::int32_t> values = labels->Values(trip);
        written.setCell(0, FIXED_ROWS + trip, LabelText(values[0], values[1], 3));
    }
    shown.showLabels(0, FIXED_ROWS, labels);
    // Statistics rows below the trips, written as text after the labels.
    for (TextTable *table : {&written, &shown}) {
        table->setRowCount(FIXED_ROWS + TRIPS + 3);
        table->setCell(0, FIXED_ROWS + TRIPS + 1, "15% value");
        table->setCell(1, FIXED_ROWS + TRIPS + 1, "12");
        table->setCell(0, FIXED_ROWS + TRIPS + 2, "the 85% value with a long name");
    }
    ExpectSameCells(shown, written);
    EXPECT_EQ(shown.cell(0, FIXED_ROWS), "d400 #000");
    EXPECT_EQ(shown.cell(0, FIXED_ROWS + 5), "");
    EXPECT_EQ(shown.cell(0, FIXED_ROWS + 1234), "d92 #1234");
    EXPECT_EQ(TableFileText("title", nullptr, shown), TableFileText("title", nullptr, written));

    // Searching reads the labels too (no label is a number: none found).
    EXPECT_EQ(FindExtremeRow(shown, 0, true), FindExtremeRow(written, 0, true));
    EXPECT_EQ(FindExtremeRow(shown, 1, false), FindExtremeRow(written, 1, false));
    for (int a : {FIXED_ROWS, FIXED_ROWS + 5, FIXED_ROWS + 400})
        for (int b : {FIXED_ROWS + 1, FIXED_ROWS + 99, FIXED_ROWS + TRIPS - 1})
            EXPECT_EQ(CompareTableRows(shown, 0, a, b), CompareTableRows(written, 0, a, b)) << a << ", " << b;

    // A copy shows the same labels; writing a cell among them keeps the others.
    TextTable copy = shown;
    copy.setCell(0, FIXED_ROWS + 10, "x");
    written.setCell(0, FIXED_ROWS + 10, "x");
    ExpectSameCells(copy, written);
    EXPECT_EQ(shown.cell(0, FIXED_ROWS + 10), "d398 #010");
    written.setCell(0, FIXED_ROWS + 10, LabelText(398, 10, 3));
    ExpectSameCells(shown, written);

    // Sorted by the labels, by a number column, and back: the labels move
    // with their rows.
    for (int column : {0, 2, 1}) {
        SortTableByColumn(shown, column);
        SortTableByColumn(written, column);
        ExpectSameCells(shown, written);
        EXPECT_EQ(TableFileText("title", nullptr, shown), TableFileText("title", nullptr, written));
    }
}

// Rows and columns cut off forget their labels; labels shown again, or
// numbers shown over them, keep what the table read before.
TEST(TableLabels, ShownLabelsFollowTheTablesShape)
{
    auto labels = std::make_shared<TableLabels>(2, DayAndTrip, 0);
    for (int trip = 0; trip < 20; ++trip)
        labels->AddRow({trip + 1, trip});

    TextTable table(2, 3, 1, 1);
    table.setCell(1, 0, "head");
    table.showLabels(1, 1, labels);
    EXPECT_EQ(table.rowCount(), 21); // grown to the last label
    EXPECT_EQ(table.cell(1, 20), "d20 #19");
    EXPECT_EQ(table.cell(0, 20), "");
    table.setRowCount(5);
    table.setRowCount(30);
    EXPECT_EQ(table.cell(1, 4), "d4 #3");
    EXPECT_EQ(table.cell(1, 5), "");
    EXPECT_EQ(table.cell(1, 20), "");

    // A table never shrinks for its labels: rows written below stay.
    table.setCell(1, 29, "below");
    auto fewer = std::make_shared<TableLabels>(2, DayAndTrip, 2);
    fewer->AddRow({9, 9});
    fewer->AddRow({0, 1});
    table.showLabels(1, 2, fewer);
    EXPECT_EQ(table.rowCount(), 30);
    EXPECT_EQ(table.cell(1, 1), "d1 #0"); // the labels before stay as text
    EXPECT_EQ(table.cell(1, 2), "d9 #09");
    EXPECT_EQ(table.cell(1, 3), "");
    EXPECT_EQ(table.cell(1, 4), "d4 #3");
    EXPECT_EQ(table.cell(1, 29), "below");

    // Numbers over the labels' column: the labels become text first and the
    // numbers replace them from their row on.
    auto numbers = std::make_shared<TableNumbers>();
    numbers->Reset(1);
    numbers->AddRow();
    numbers->Set(0, 0, 42);
    table.showNumbers(1, 3, numbers);
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.cell(1, 2), "d9 #09");
    EXPECT_EQ(table.cell(1, 3), "42");
    // And labels over the numbers: the numbers become text first.
    table.setRowCount(6);
    table.showLabels(1, 4, labels);
    EXPECT_EQ(table.cell(1, 3), "42");
    EXPECT_EQ(table.cell(1, 4), "d1 #0");

    table.setColCount(1);
    table.setColCount(2);
    EXPECT_EQ(table.cell(1, 4), "");
    table.showLabels(1, 1, labels);
    table.clearCells();
    EXPECT_EQ(table.cell(1, 1), "");

    MessageRecorder recorder;
    EXPECT_THROW(table.showLabels(2, 1, labels), ProgramAborted);
    EXPECT_THROW(table.showLabels(1, 1, nullptr), ProgramAborted);
}

} // namespace
