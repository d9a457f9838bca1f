// The partition window driven offscreen over a small line route: showing
// collects, synchronises the attainability menus and fills the table; the
// tabs switch the menus; the menu handlers recompute without collecting;
// "&Initialize partitioning" fills the store and a drag with the mouse on
// the graph moves a boundary in it; the store's export asks for its file
// name through the shared save dialog, and its table prints without a
// collection summary; the window's own menus lead F1 to their pages.
#include "analysis/FormPassingMoments.h"
#include "analysis/PartTab.h"

#include "app/Screen.h"
#include "basics/Settings.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// These are the two dates of the fixture's line route. Their labels become the two day rows of the
// table.
constexpr int DAY1 = 20080617, DAY2 = 20080618;

// The fixture points the global FormPassingMoments at its own storeForm, so the partition window's
// store actions land on a form the test can inspect. TearDown puts the previous pointer back
// before the base fixture tears down.
class PartTabTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        // The first test expects 8 trips collected from this route over its two dates.
        PlainRoute({DAY1, DAY2}, 5, 4);
        SelectInProgram();
        savedStore = FormPassingMoments;
        FormPassingMoments = &storeForm;
    }
    void TearDown() override
    {
        FormPassingMoments = savedStore;
        ProgramInputFixture::TearDown();
    }

    // A tag with no item counts as unchecked, so a missing item fails the same assertion.
    static bool Checked(QMenu *menu, int tag)
    {
        QAction *item = TFormPart::ItemWithTag(menu, tag);
        return item && item->isChecked();
    }

    QWidget *savedStore = nullptr;
    TFormPassingMoments storeForm;
};

TEST_F(PartTabTest, ShowingCollectsAndSynchronisesTheMenus)
{
    // Before showing, only the tolerance menu reflects the company value (90), and it stays
    // disabled on the first tab.
    CompanyAttainability = 0.9f;
    TFormPart form;
    EXPECT_TRUE(Checked(form.ItemTolerance(), 90));
    EXPECT_FALSE(form.ItemTolerance()->isEnabled());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Collection happens on show, not on construction.
    EXPECT_EQ(form.LabelInfo->text(), "Data about 8 trips collected.");
    // Showing syncs the bounds and the feasibility around the company value: 85, 95 and 90.
    EXPECT_TRUE(Checked(form.ItemMinimumFeasibility(), 85));
    EXPECT_TRUE(Checked(form.ItemMaximumFeasibility(), 95));
    EXPECT_TRUE(Checked(form.ItemFeasibility(), 90));
    const TextTable &table = form.StringGrid->Table();
    EXPECT_EQ(table.colCount(), 5);
    // After the fixed rows there is one row per date.
    EXPECT_EQ(table.rowCount(), PART_FIXED_ROWS + 2);
    EXPECT_EQ(table.cell(0, PART_ROW_ATTAINABILITY), "        90% value");
    // Column 1 of the counts row shows one trip on each of the two days.
    EXPECT_EQ(table.cell(1, PART_ROW_COUNTS), "2");
    // The heading column shows every label whole, the counts row's too.
    EXPECT_EQ(table.cell(0, PART_ROW_COUNTS), "date\\number of trips");
    for (int row = 0; row < table.rowCount(); ++row)
        EXPECT_GE(form.StringGrid->columnWidth(0), form.StringGrid->TextWidth(table.cell(0, row))) << table.cell(0, row);

    // The second tab enables the tolerance menus and disables the bounds.
    form.TabControl->setCurrentIndex(PART_TAB_TOLERANCE);
    // Switching to the tolerance tab enables its menus and disables the bound menus.
    EXPECT_TRUE(form.ItemTolerance()->isEnabled());
    EXPECT_TRUE(form.ItemAlgorithms()->isEnabled());
    EXPECT_FALSE(form.ItemMinimumFeasibility()->isEnabled());

    // A menu choice recomputes the table from the data collected.
    form.ItemSetFeasibilityClick(TFormPart::ItemWithTag(form.ItemFeasibility(), 75));
    // The label follows the new percentage without a new collection.
    EXPECT_EQ(table.cell(0, PART_ROW_ATTAINABILITY), "        75% value");
    // Absorbing was on, so one click turns it off in both the menu and the settings.
    form.ItemAbsorbClick(form.ItemAbsorb());
    EXPECT_FALSE(form.ItemAbsorb()->isChecked());
    EXPECT_FALSE(form.Analysis().settings.AlgorithmAbsorb);
    // A tolerance of 180 gives K = 6 on the data already collected.
    form.SetToleranceClick(TFormPart::ItemWithTag(form.ItemTolerance(), 180));
    EXPECT_EQ(form.Analysis().settings.Tolerance, 180);
    EXPECT_EQ(form.Analysis().partition.K, 6);
    form.close();
}

TEST_F(PartTabTest, BoundSubmenusOfferOnlyBoundsThatKeepTheirOrder)
{
    TFormPart form;
    // With the maximum at 80, the minimum submenu enables bounds up to 80 and disables 85, so the
    // minimum cannot pass the maximum.
    form.ItemSetMaximumClick(TFormPart::ItemWithTag(form.ItemMaximumFeasibility(), 80));
    form.ItemMinimumFeasibilityClick();
    EXPECT_TRUE(TFormPart::ItemWithTag(form.ItemMinimumFeasibility(), 50)->isEnabled());
    EXPECT_TRUE(TFormPart::ItemWithTag(form.ItemMinimumFeasibility(), 80)->isEnabled());
    EXPECT_FALSE(TFormPart::ItemWithTag(form.ItemMinimumFeasibility(), 85)->isEnabled());
    // With the minimum at 75, the maximum submenu keeps 75 and disables 70.
    form.ItemSetMinimumClick(TFormPart::ItemWithTag(form.ItemMinimumFeasibility(), 75));
    form.ItemMaximumFeasibilityClick();
    EXPECT_TRUE(TFormPart::ItemWithTag(form.ItemMaximumFeasibility(), 75)->isEnabled());
    EXPECT_FALSE(TFormPart::ItemWithTag(form.ItemMaximumFeasibility(), 70)->isEnabled());
}

// F1 on the window's own menus and their items leads to each menu's page.
TEST_F(PartTabTest, TheWindowsOwnMenusCarryTheirHelpContexts)
{
    TFormPart form;
    // Each menu's help context must reach the menu, its menu action and every item.
    const struct {
        QMenu *menu;
        const char *name;
        int context;
    } menus[] = {
        {form.ItemMinimumFeasibility(), "ItemMinimumFeasibility", 560},
        {form.ItemMaximumFeasibility(), "ItemMaximumFeasibility", 560},
        {form.ItemTolerance(), "ItemTolerance", 530},
        {form.ItemAlgorithms(), "ItemAlgorithms", 540},
        {form.ItemFeasibility(), "ItemFeasibility", 560},
        {form.ItemInitializePartitioning(), "ItemInitializePartitioning", 580},
    };
    for (const auto &m : menus) {
        SCOPED_TRACE(m.name);
        // The object name is checked too, so the menu can be found by name.
        EXPECT_EQ(m.menu->menuAction()->objectName(), m.name);
        EXPECT_EQ(HelpContextOf(m.menu), m.context);
        EXPECT_EQ(HelpContextOf(m.menu->menuAction()), m.context);
        for (const QAction *item : m.menu->actions())
            EXPECT_EQ(HelpContextOf(item), m.context) << item->text().toStdString();
    }
}

TEST_F(PartTabTest, InitialisingAndDraggingABoundaryWithTheMouse)
{
    TFormPart form;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // This action initialises partitioning: it fills the store and shows the store window.
    form.ItemFromCurrentTimetable()->trigger();
    PassingMomentsStore &store = FormPassingMomentsStore();
    // The store the window writes to is the one that belongs to the fixture's storeForm.
    ASSERT_EQ(&store, &storeForm.Store());
    EXPECT_TRUE(storeForm.isVisible());
    const int last = 4;
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(store.ModuleTime(t, last), 460) << t; // the timetable's 4 x 120 - 20
    // Slots 2 and 3 get traject time 600 before the graph is redrawn, so the slots differ where
    // the boundary is dragged.
    store.SetTrajectTime(2, 0, last, 600);
    store.SetTrajectTime(3, 0, last, 600);
    form.Redraw();

    scaleinfo *graph = form.Analysis().Graph();
    ASSERT_NE(graph, nullptr);
    // x maps a slot to its pixel on axis 1. The press lands midway between slots 1 and 2, halfway
    // up axis 2 between 0 and 460.
    const auto x = [graph](int slot) { return graph->topix(1, static_cast<float>(slot)); };
    const int boundary = (x(1) + x(2)) / 2;
    const int y = (graph->topix(2, 0) + graph->topix(2, 460)) / 2;
    // A press on a boundary must start a boundary drag.
    QTest::mousePress(form.ImageGraph, Qt::LeftButton, Qt::NoModifier, QPoint(boundary, y));
    EXPECT_TRUE(form.Analysis().Drag().DragBoundary);
    // The move event is built by hand so that the left button is reported held while the pointer
    // moves past slot 3.
    QMouseEvent move(QEvent::MouseMove, QPointF(x(3) + 1, y), form.ImageGraph->mapToGlobal(QPointF(x(3) + 1, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.ImageGraph, &move);
    QTest::mouseRelease(form.ImageGraph, Qt::LeftButton, Qt::NoModifier, QPoint(x(3) + 1, y));
    // After the drag, every slot's module time must still read 460.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(store.ModuleTime(t, last), 460) << t;
    form.close();
    storeForm.close();
}

TEST_F(PartTabTest, TheStoreIsExportedUnderTheNameGivenInTheSharedSaveDialog)
{
    TFormPart form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ItemFromCurrentTimetable()->trigger();
    const PassingMomentsStore &store = storeForm.Store();
    ASSERT_NE(store.StoreReference(), nullptr);
    const std::string chosen = (dir / "periods").string(); // beside the fixture's line route
    QString proposed;
    // The export uses the shared save dialog of the graphs host, which the timer below answers.
    QFileDialog *dialog = GraphsHost()->SaveDialog;
    // This fires once the dialog's event loop runs. It records the proposed file name, selects the
    // chosen path and accepts.
    QTimer::singleShot(0, dialog, [dialog, chosen, &proposed] {
        if (!dialog->selectedFiles().isEmpty())
            proposed = QFileInfo(dialog->selectedFiles().front()).fileName();
        dialog->selectFile(QString::fromStdString(chosen));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTimer::singleShot(5000, dialog, &QDialog::reject); // never left waiting on the dialog
    storeForm.ItemExportHomogeneousPeriodsAndDrivingTimesClick();
    // The dialog must propose the store's own export file name.
    EXPECT_EQ(proposed.toStdString(), store.ExportFileName());
    EXPECT_EQ(testing_support::ReadFileBytes(chosen + ".txt"), store.ExportText()); // the suffix added
    form.close();
    storeForm.close();
}

TEST_F(PartTabTest, TheStorePrintsItsTableWithoutACollectionSummary)
{
    // Without pdftotext the PDF cannot be read back, so the test is skipped rather than failed.
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    TFormPart form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ItemFromCurrentTimetable()->trigger();
    storeForm.TabControl->setCurrentIndex(1); // the table
    const std::string pdf = (dir / "store.pdf").string();
    // The next print dialog is answered with PDF output to this path.
    testing_support::AnswerPrintDialogWithPdf(pdf);
    storeForm.ItemPrintClick();
    const QString out = testing_support::PdfText(pdf);
    // The title, the TTTA column and the absence of a collection summary show that the store's
    // table was printed, not the partition window's.
    EXPECT_TRUE(out.contains("Partition in homogeneous periods and passing moments Table - Page 1"))
        << out.toStdString();
    EXPECT_FALSE(out.contains("trips scheduled"));
    EXPECT_TRUE(out.contains("TTTA")) << out.toStdString();
    form.close();
    storeForm.close();
}

TEST_F(PartTabTest, TheStoreWindowsImportOnlySaysItIsNotThere)
{
    // The recorder captures message boxes instead of showing them, so exactly one box with this
    // caption and text is expected.
    testing_support::MessageRecorder recorder;
    storeForm.ItemImportHomegeneousPeriodsAndDrivingTimesClick();
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption,
              "Environment Error in TFormPassingMoments::ItemImportHomegeneousPeriodsAndDrivingTimesClick");
    EXPECT_EQ(recorder.boxes()[0].text, "Importing of homogeneous periods and passing moments is not yet implemented");
}

} // namespace
