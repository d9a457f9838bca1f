// The graph-window base driven headless through a small window of its own:
// showing, regraphing, zooming, the View toggles, saving the graph and the
// table, copying the graph, the column popup, printing a table to PDF, and
// closing.
#include "graphs/GraphWindow.h"

#include "basics/Settings.h"
#include "graphs/StringGrid.h"
#include "graphs/TableOutput.h"
#include "platform/HelpTags.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/SaveDialogAnswer.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// The cursor shape the program has put over every window, if any.
std::optional<Qt::CursorShape> OverrideShape()
{
    // overrideCursor gives null when no override is set, and nullopt then lets the tests see that
    // the hourglass was taken off again.
    if (const QCursor *cursor = QGuiApplication::overrideCursor())
        return cursor->shape();
    return std::nullopt;
}

// Departure delays of a few trips: the table holds one row per trip and the
// graph one bar per trip, its height the delay.
class TDelayBars : public TGraphWindow {
public:
    // The class name binds this window to the TFormDeviations row: title, zoom hints "8 1 0" and
    // "6 1 0", and Table tab 3. With three graph tabs, Table is the fourth tab, and the first test
    // counts four.
    TDelayBars() : TGraphWindow("TFormDeviations", {"Bars", "Line", "Spread"})
    {
        // The names match the row's regraph and redraw items. The third argument is the starting
        // check: detectors start off and proportional spacing on, which the toggle test relies on.
        ItemIncludeDetectors = AddViewItem("ItemIncludeDetectors", "Include &detectors", false);
        ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", true);
    }

    // Runs on the first show and on every regraph. The count of calls lets tests tell when data
    // was collected again and when it was only drawn.
    void FormShow() override
    {
        shows++;
        cursorWhileCollecting = OverrideShape();
        TextTable &table = StringGrid->Table();
        table.setColCount(2);
        // One header row plus one row per delay: 4 rows for the three default delays and 151 for
        // the printing test's 150.
        table.setRowCount(static_cast<int>(delays.size()) + 1);
        table.setFixedCols(1);
        table.setFixedRows(1);
        table.setCell(0, 0, "Trip");
        table.setCell(1, 0, "Delay");
        for (std::size_t i = 0; i < delays.size(); i++) {
            // The label pastes the index after "07:0", so i = 2 gives "2008/06/16 07:02:00" and i
            // = 149 gives "07:0149:00", the text the printing test looks for as the last row.
            table.setCell(0, static_cast<int>(i) + 1, "2008/06/16 07:0" + std::to_string(i) + ":00");
            table.setCell(1, static_cast<int>(i) + 1, std::to_string(delays[i]));
        }
        // Reload is called only after every cell is set, and before the picture is redrawn.
        StringGrid->Reload();
        // The summary feeds the saved table file and the printed page lines.
        summary_.da_TripsUsed = static_cast<int>(delays.size());
        summary_.da_Company = "Sample Transit";
        SetInfoLabel("Data about " + std::to_string(delays.size()) + " trips collected.");
        Redraw();
    }

    // onScreen is false when the picture is drawn for the printer, and the print test checks that
    // through lastOnScreen.
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override
    {
        draws++;
        lastOnScreen = onScreen;
        // The tests' numbers imply left and right margins of 10 and a bottom margin of 10. So the
        // horizontal bar starts at 10 + 30 = 40 and is width − 80 long, and the vertical one
        // starts at 60 and is height − 100 long.
        if (fitScrollBars) {
            // As a graph's coordinate object fits the bars to its axes.
            HorizontalZoom.scrollBarFitted = VerticalZoom.scrollBarFitted = true;
            HorizontalZoom.scrollBarStart = left + 30;
            HorizontalZoom.scrollBarLength = width - rightMargin - left - 60;
            VerticalZoom.scrollBarStart = 60;
            VerticalZoom.scrollBarLength = height - bottomMargin - 90;
        }
        cursorWhileDrawing = OverrideShape();
        canvas.brush.colour = clWhite;
        canvas.fillRect({0, 0, width, height});
        canvas.brush.colour = clBlue;
        // zoom is the index plus one. At index 1, bar i starts at left + 40·i and is 20 wide, so
        // the second bar covers x 50 to 70, and the zoom test reads pixel 52.
        const int zoom = HorizontalZoom.index + 1;
        for (std::size_t i = 0; i < delays.size(); i++) {
            const int x = left + static_cast<int>(i) * 20 * zoom;
            // Each bar stands on the bottom margin and rises by its delay in pixels, so the row
            // height − 11 lies inside every bar.
            canvas.fillRect({x, height - bottomMargin - delays[i], x + 10 * zoom, height - bottomMargin});
        }
    }

    // Only the delay column's data cells count as times, and only while ShowTimesAsMMSS is set.
    bool IsTimeCell(int col, int row) const override { return ShowTimesAsMMSS && col >= 1 && row >= 1; }

    // 90 is the highest value, in row 2, and sorting puts 30 first and 90 last; the popup test
    // depends on this order.
    std::vector<int> delays = {30, 90, 60};
    QAction *ItemIncludeDetectors;
    QAction *ItemProportionalSpacing;
    bool fitScrollBars = false;
    int shows = 0;
    int draws = 0;
    bool lastOnScreen = true;
    std::optional<Qt::CursorShape> cursorWhileCollecting, cursorWhileDrawing;
};

class GraphWindow : public ::testing::Test {
protected:
    // The size settings are set before the first show because the window takes its size from them
    // when it is first shown.
    void SetUp() override
    {
        GraphWinWidth = 500;
        GraphWinHeight = 400;
        GraphWinMaximized = false;
        window.show();
        // Waiting for exposure and flushing events lets the first resize and draw finish before
        // any test looks at them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }

    TDelayBars window;
};

TEST_F(GraphWindow, ShowingCollectsOnceAndDrawsAtTheConfiguredSize)
{
    EXPECT_EQ(window.shows, 1);
    EXPECT_TRUE(window.FirstResizeDone());
    EXPECT_EQ(window.size(), QSize(500, 400));
    EXPECT_GT(window.draws, 0);
    EXPECT_TRUE(window.lastOnScreen);
    EXPECT_EQ(window.ImageGraph->Picture().size(), window.PanelImage->size());
    EXPECT_EQ(window.LabelInfo->text(), "Data about 3 trips collected.");
    EXPECT_EQ(window.windowTitle(), "Punctuality deviations");
    EXPECT_EQ(window.TabControl->count(), 4);
    EXPECT_EQ(window.TabControl->tabText(3), "Table");
}

TEST_F(GraphWindow, CollectingAndDrawingShowTheHourglassAndF1FindsTheWindowsTopics)
{
    EXPECT_EQ(window.cursorWhileCollecting, Qt::WaitCursor);
    EXPECT_EQ(window.cursorWhileDrawing, Qt::WaitCursor);
    window.cursorWhileCollecting.reset();
    window.ItemRegraphClick();
    EXPECT_EQ(window.cursorWhileCollecting, Qt::WaitCursor);
    // Once regraphing is over, no override cursor is left behind.
    EXPECT_EQ(OverrideShape(), std::nullopt);

    struct Case {
        const char *name;
        QWidget *target;
        const char *keyword;
    };
    const Case cases[] = {
        {"tab control", window.TabControl, "PD"},
        {"picture", window.ImageGraph, "PD"},
        {"zoom button", window.BitBtnZoomHIn, "PD"},
        {"table", window.StringGrid, "PD_TabTable"},
        {"table cells", window.StringGrid->viewport(), "PD_TabTable"},
    };
    // Each target's help request must give the window's keyword: "PD" for graph widgets, and
    // "PD_TabTable" for the grid and its viewport.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString keyword;
        int context = 0;
        EXPECT_TRUE(HelpRequestOf(c.target, keyword, context));
        EXPECT_EQ(keyword, c.keyword);
    }
}

TEST_F(GraphWindow, RegraphCollectsAgainWithoutHiding)
{
    int hides = 0;
    // Counts Hide events. Collecting again must refresh the window in place, not hide it and show
    // it again.
    struct HideCounter : QObject {
        int *count;
        explicit HideCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            *count += event->type() == QEvent::Hide;
            return false;
        }
    } counter(&hides);
    window.installEventFilter(&counter);
    window.ItemRegraph->trigger();
    EXPECT_EQ(window.shows, 2);
    EXPECT_EQ(hides, 0);
    window.ItemToggleAndReGraph(window.ItemIncludeDetectors);
    EXPECT_TRUE(window.ItemIncludeDetectors->isChecked());
    EXPECT_EQ(window.shows, 3);
    window.ItemIncludeDetectors->trigger(); // from the menu: Qt toggles, the window collects
    EXPECT_FALSE(window.ItemIncludeDetectors->isChecked());
    EXPECT_EQ(window.shows, 4);
    const int draws = window.draws;
    // A redraw item flips its check and draws once without collecting: shows stays at 4 and draws
    // rises by one.
    window.ItemToggleAndReDraw(window.ItemProportionalSpacing);
    EXPECT_FALSE(window.ItemProportionalSpacing->isChecked());
    EXPECT_EQ(window.shows, 4);
    EXPECT_EQ(window.draws, draws + 1);
    window.removeEventFilter(&counter);
}

// A drawing that fits the scroll bars to its axes places each bar along its
// axis, in the picture's pixels: the horizontal one under the x extent, the
// vertical one beside the y extent. Otherwise a bar fills its track.
TEST_F(GraphWindow, ScrollBarsLieAlongTheAxes)
{
    // The bar's rectangle in PanelImage's coordinates, the space the drawing's margins are
    // measured in.
    auto inPicture = [this](QScrollBar *bar) {
        return QRect(bar->mapTo(&window, QPoint(0, 0)) - window.PanelImage->mapTo(&window, QPoint(0, 0)),
                     bar->size());
    };
    // Until a drawing fits them, each bar fills its parent panel.
    EXPECT_EQ(window.ScrollBarHorizontal->geometry(), window.ScrollBarHorizontal->parentWidget()->rect());
    EXPECT_EQ(window.ScrollBarVertical->geometry(), window.ScrollBarVertical->parentWidget()->rect());
    window.fitScrollBars = true;
    window.Redraw();
    const QRect horizontal = inPicture(window.ScrollBarHorizontal);
    EXPECT_EQ(horizontal.left(), 40);
    EXPECT_EQ(horizontal.width(), window.PanelImage->width() - 80);
    const QRect vertical = inPicture(window.ScrollBarVertical);
    EXPECT_EQ(vertical.top(), 60);
    EXPECT_EQ(vertical.height(), window.PanelImage->height() - 100);
    // A later resize keeps them along the axes.
    window.resize(window.width() + 40, window.height() + 30);
    QApplication::processEvents();
    EXPECT_EQ(inPicture(window.ScrollBarHorizontal).width(), window.PanelImage->width() - 80);
    EXPECT_EQ(inPicture(window.ScrollBarVertical).height(), window.PanelImage->height() - 100);
}

TEST_F(GraphWindow, ZoomButtonsAndItemsFollowTheZoomState)
{
    EXPECT_EQ(window.PanelScrollBarHorizontal->property("Hint").toString(), "8 1 0");
    EXPECT_EQ(window.PanelScrollBarVertical->property("Hint").toString(), "6 1 0");
    // ItemViewClick sets the menu items' enabled state: at index 0 only zooming in is possible.
    window.ItemViewClick();
    EXPECT_TRUE(window.ItemZoomHIn->isEnabled());
    EXPECT_FALSE(window.ItemZoomHOut->isEnabled());
    const int draws = window.draws;
    // Zooming out at index 0 changes nothing and does not draw.
    window.ItemZoomHOutClick(); // nothing to zoom out
    EXPECT_EQ(window.draws, draws);
    window.ItemZoomHInClick();
    EXPECT_EQ(window.HorizontalZoom.index, 1);
    EXPECT_EQ(window.draws, draws + 1);
    EXPECT_EQ(window.PanelScrollBarHorizontal->property("Hint").toString(), "8 1 1");
    EXPECT_TRUE(window.BitBtnZoomHOut->isEnabled());
    window.ItemViewClick();
    EXPECT_TRUE(window.ItemZoomHOut->isEnabled());
    // The zoomed drawing is in the picture: the second bar is twice as far right.
    const QImage &picture = window.ImageGraph->Picture();
    const int bottom = picture.height() - 11;
    EXPECT_EQ(QColor(picture.pixel(10 + 40 + 2, bottom)), QColor(Qt::blue));
    window.BitBtnZoomHOut->click();
    EXPECT_EQ(window.HorizontalZoom.index, 0);
    // Twenty clicks are more than enough. The index stops at 6, and there the zoom-in button is
    // disabled.
    for (int i = 0; i < 20; i++)
        window.BitBtnZoomVIn->click();
    EXPECT_EQ(window.VerticalZoom.index, 6);
    EXPECT_FALSE(window.BitBtnZoomVIn->isEnabled());
}

TEST_F(GraphWindow, SavesTheGraphOrTheTableAsTheTabSays)
{
    TempDir dir;
    // With a file name already set, Save writes the graph there without asking.
    window.ImageFileName = (dir / "graph.bmp").string();
    window.ItemSaveClick();
    QImage saved((dir / "graph.bmp").c_str());
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), window.ImageGraph->Picture().size());
    EXPECT_EQ(saved.pixel(12, saved.height() - 11), window.ImageGraph->Picture().pixel(12, saved.height() - 11));

    window.TabControl->setCurrentIndex(3);
    EXPECT_TRUE(window.PanelTable->isVisible());
    EXPECT_FALSE(window.ItemCopy->isEnabled());
    // On the Table tab the grid is what Save writes, and Copy is disabled.
    EXPECT_EQ(window.SaveObject(), window.StringGrid);
    // No name yet: the save dialog asks for one.
    const std::string table = (dir / "table").string();
    // The dialog is answered in advance with a name without extension, and the saved name gets
    // ".txt" added.
    testing_support::AnswerSaveDialog(GraphsHost()->SaveDialog, table);
    window.ItemSaveClick();
    EXPECT_EQ(window.TableFileName, table + ".txt");
    EXPECT_EQ(ReadFileBytes(window.TableFileName),
              TableFileText("Punctuality Deviations", window.Summary(), window.StringGrid->Table()));
    EXPECT_EQ(ReadFileBytes(window.TableFileName).rfind(TABLE_FILE_TITLE_LINE, 0), 0u);
}

// The name the shared save dialog offers when window's Save as opens it.
std::string OfferedName(TGraphWindow &window)
{
    QString offered;
    // Fires once the dialog's own event loop runs inside ItemSaveAsClick. It reads the offered
    // file name and rejects, so nothing is saved.
    QTimer::singleShot(0, GraphsHost()->SaveDialog, [&offered] {
        const QStringList files = GraphsHost()->SaveDialog->selectedFiles();
        offered = files.isEmpty() ? QString() : QFileInfo(files.front()).fileName();
        GraphsHost()->SaveDialog->reject();
    });
    // If the first timer never gets to reject, this one closes the dialog so the test cannot hang;
    // the dialog is the context, so neither timer fires after it is gone.
    QTimer::singleShot(5000, GraphsHost()->SaveDialog, &QDialog::reject);
    window.ItemSaveAsClick();
    return offered.toStdString();
}

TEST_F(GraphWindow, SaveAsOffersTheWindowsOwnName)
{
    TempDir dir;
    window.TableFileName = (dir / "mine.txt").string();
    window.TabControl->setCurrentIndex(window.Member().tableTab);
    EXPECT_EQ(OfferedName(window), "mine.txt");
    // Another window, never saved: its title, not the name the dialog showed last.
    TDelayBars other;
    // A window never saved offers its row's save name with ".bmp", because it opens on a graph
    // tab.
    EXPECT_EQ(OfferedName(other), "Punctuality Deviations.bmp");
    // Asking again after the other window shows that the dialog's last selection does not carry
    // over.
    EXPECT_EQ(OfferedName(window), "mine.txt");
}

TEST_F(GraphWindow, FailedSaveOfTheGraphLeavesTheOldFile)
{
    TempDir dir;
    MessageRecorder messages;
    // The directory does not exist, so the write fails and one message box must name the file.
    window.ImageFileName = (dir / "missing" / "graph.bmp").string();
    window.ItemSaveClick();
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find(window.ImageFileName), std::string::npos);
}

TEST_F(GraphWindow, CopyPutsTheGraphOnTheClipboardWhateverTheTab)
{
    window.TabControl->setCurrentIndex(3);
    window.ItemCopyClick();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), window.ImageGraph->Picture().size());
    // The clipboard may hand the image back in another format, so it is converted before the
    // pixels are compared.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), window.ImageGraph->Picture());
}

TEST_F(GraphWindow, HeaderPopupFindsAndSortsTheClickedColumn)
{
    window.TabControl->setCurrentIndex(3);
    QApplication::processEvents();
    TStringGrid *grid = window.StringGrid;
    // The centre of the header cell over the delay column (row 0, column 1).
    const QPoint header = grid->visualRect(grid->Model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, header);
    EXPECT_EQ(window.PopupColumn, 1);
    EXPECT_TRUE(window.PopupMenu->isVisible());
    window.PopupMenu->hide();
    // The highest delay, 90, sits in row 2 of column 1.
    window.ItemFindHighestValue->trigger();
    EXPECT_EQ(grid->Table().row(), 2);
    EXPECT_EQ(grid->Table().col(), 1);
    window.ItemSortByValuesInThisColumn->trigger();
    EXPECT_EQ(grid->Table().cell(1, 1), "30");
    EXPECT_EQ(grid->Table().cell(1, 3), "90");
    // A data cell opens nothing.
    window.PopupColumn = -1;
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->visualRect(grid->Model()->index(2, 1)).center());
    EXPECT_EQ(window.PopupColumn, -1);
}

TEST_F(GraphWindow, PrintedTableHoldsItsPageLines)
{
    // QProcess::execute gives a negative value when the program cannot be started.
    if (QProcess::execute("pdftotext", {"-v"}) < 0)
        GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    // 150 rows fill more than one page, so page 2's line must appear.
    window.delays.assign(150, 42);
    window.ItemRegraph->trigger();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = (dir / "table.pdf").string();
    printer.setOutputFileName(QString::fromStdString(pdf));
    DaysUsed summary = *window.Summary();
    summary.da_TripsScheduled = 160;
    summary.da_TripsUsed = 150;
    PrintPages(printer, "Punctuality Deviations Table", window.StringGrid, &summary, "0000/00/00 00:00:00 ",
               "00000 ", 1, nullptr, 1, 99);
    QProcess text;
    text.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Punctuality Deviations Table - Page 1 (c1 r1)")) << out.toStdString();
    EXPECT_TRUE(out.contains("Punctuality Deviations Table - Page 2 (c1 r2)"));
    // 150 of 160 trips is 93.75%, shown rounded as 94%.
    EXPECT_TRUE(out.contains("160 trips scheduled, 150 trips used (94%), Calc"));
    EXPECT_TRUE(out.contains("2008/06/16 07:0149:00")); // the last row
    // Exactly one page-2 line, so the page line is not printed twice.
    EXPECT_EQ(out.count("Page 2 (c1 r2)"), 1);
}

TEST_F(GraphWindow, PrintItemPrintsTheGraphOrTheTableToAPdfFileChosenInTheDialog)
{
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    // The graph tab prints the graph, one page with the window's title.
    const std::string graph = (dir / "graph.pdf").string();
    QStringList printers;
    // The dialog is answered with a PDF file, and the printer names it offered are recorded;
    // exactly one of them may contain "PDF".
    testing_support::AnswerPrintDialogWithPdf(graph, &printers);
    window.ItemPrint->trigger();
    EXPECT_TRUE(printers.filter("PDF").size() == 1) << printers.join(", ").toStdString();
    ASSERT_TRUE(std::filesystem::exists(graph)) << "printing to a file is offered without a printer";
    EXPECT_EQ(ReadFileBytes(graph).substr(0, 5), "%PDF-");
    EXPECT_GT(window.draws, 1);
    // Printing the graph draws it again for the printer, not for the screen.
    EXPECT_FALSE(window.lastOnScreen);

    // The Table tab prints the table, its rows and page lines read back.
    window.TabControl->setCurrentIndex(window.Member().tableTab);
    const std::string table = (dir / "table.pdf").string();
    testing_support::AnswerPrintDialogWithPdf(table);
    window.ItemPrint->trigger();
    const QString text = testing_support::PdfText(table);
    EXPECT_TRUE(text.contains("Punctuality Deviations Table - Page 1 (c1 r1)")) << text.toStdString();
    EXPECT_TRUE(text.contains("2008/06/16 07:02:00")) << text.toStdString();

    // A file that cannot be written is reported by name, not passed over.
    MessageRecorder messages;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string nowhere = (dir / "no such directory" / "table.pdf").string();
    printer.setOutputFileName(QString::fromStdString(nowhere));
    // Called directly with a path under a missing directory; the failure must come back as one
    // message box that names the path.
    PrintPages(printer, "Punctuality Deviations Table", window.StringGrid, nullptr, "0000/00/00 00:00:00 ", "00000 ",
               1, nullptr, 1, 99);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Environment Error in PrintPages");
    EXPECT_NE(messages.boxes()[0].text.find(nowhere), std::string::npos) << messages.boxes()[0].text;
}

TEST_F(GraphWindow, CloseHidesTheWindow)
{
    window.ItemCloseClick();
    EXPECT_FALSE(window.isVisible());
    // Regraphing a closed window shows it again and collects, so shows reaches 2.
    window.ItemRegraphClick(); // shows it again, and it collects
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.shows, 2);
}

// Records a window's size when it is shown.
class SizeAtShow : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first Show is recorded, the size the window had when it first appeared.
        if (event->type() == QEvent::Show && !size.isValid())
            size = static_cast<QWidget *>(watched)->size();
        return false;
    }
    QSize size;
};

TEST(GraphWindowSize, AWindowAppearsAtTheSizeTheSettingsGiveWhenItIsFirstShown)
{
    GraphWinWidth = 500;
    GraphWinHeight = 400;
    GraphWinMaximized = false;
    // Built under the 500 × 400 settings and shrunk below them. The settings then change before
    // the first show, and the window must take 620 × 470.
    TDelayBars window; // made at start, before the settings are read
    window.PanelImage->resize(30, 30);
    window.resize(200, 100);
    GraphWinWidth = 620;
    GraphWinHeight = 470;
    SizeAtShow recorder;
    window.installEventFilter(&recorder);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(recorder.size, QSize(620, 470)) << "it appears at that size";
    EXPECT_EQ(window.size(), QSize(620, 470));
    EXPECT_GT(window.draws, 0);
    // Later changes of the setting wait for the next run.
    window.hide();
    GraphWinWidth = 700;
    window.show();
    // A later show keeps the size taken at the first show, so a width of 700 set in between is not
    // applied.
    EXPECT_EQ(window.size(), QSize(620, 470));
    window.hide();
    // The globals are restored so the tests that follow start from 500 × 400.
    GraphWinWidth = 500;
    GraphWinHeight = 400;
}

TEST(GraphWindowTable, EveryWindowHasItsZoomHintsAndATableTabAfterItsGraphs)
{
    // For every member of the program's table: both hints must parse, any Table tab must come
    // right after the graph tabs, and the lookup by name must return this very element.
    for (const GraphWindowMember &member : GRAPH_WINDOWS) {
        ZoomState zoom;
        EXPECT_TRUE(zoom.SetHint(member.zoomX)) << member.className;
        EXPECT_TRUE(zoom.SetHint(member.zoomY)) << member.className;
        if (member.tableTab >= 0) {
            EXPECT_EQ(member.tableTab, member.graphTabs) << member.className;
        }
        EXPECT_EQ(GraphWindowMemberOf(member.className), &member);
    }
    EXPECT_EQ(GraphWindowMemberOf("TFormMain"), nullptr);
}

// The passing-moments table holds each stop's distance to the end in metres
// and passing moments of an hour and more: its columns show them whole in the
// grid's font (a digit cut off on the left reads as another number).
TEST(GraphWindowTable, PassingMomentsColumnsShowTheirNumbersWhole)
{
    // The row's default column width, with its 2-pixel margin, must fit a five-digit distance and
    // times of one hour and more.
    const GraphWindowMember *member = GraphWindowMemberOf("TFormPass");
    ASSERT_NE(member, nullptr);
    TStringGrid grid;
    grid.SetDefaultColWidth(member->defaultColWidth);
    const int margin = 2; // the right-aligned text's distance from the cell's edge
    for (const char *text : {"12345", "59:00", "1:02:00"})
        EXPECT_GE(grid.DefaultColWidth(), grid.fontMetrics().horizontalAdvance(text) + margin) << text;
}

} // namespace
