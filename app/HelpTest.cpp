#include "app/HelpTest.h"

#include "app/HelpCoverage.h"
#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/SaveFile.h"
#include "basics/ShowError.h"
#include "graphs/Graphs.h"
#include "platform/HelpTags.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

bool IsPlatformDialog(QObject *object)
{
    return qobject_cast<QFileDialog *>(object) || qobject_cast<QPrintDialog *>(object) ||
           qobject_cast<QPageSetupDialog *>(object);
}

// Widgets and actions are what a window is made of for its user.
bool IsUserComponent(QObject *object)
{
    return object->isWidgetType() || qobject_cast<QAction *>(object);
}

// The kind of a component, by what it is in Qt: menu items are actions; the
// platform's own dialogs and menus are containers the user never asks help
// for; controls the user works with must lead to help; the rest may.
HelpGroup GroupOf(QObject *object)
{
    if (qobject_cast<QAction *>(object))
        return HelpGroup::MenuItem;
    if (qobject_cast<QMenuBar *>(object) || qobject_cast<QMenu *>(object) || qobject_cast<QActionGroup *>(object) ||
        qobject_cast<QButtonGroup *>(object) || IsPlatformDialog(object))
        return HelpGroup::NeverListed;
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return HelpGroup::Other;
    if (widget->isWindow() || QByteArray(object->metaObject()->className()).startsWith("TForm"))
        return HelpGroup::Window;
    // A radio button of a group is one choice of its group box.
    if (qobject_cast<QRadioButton *>(object))
        return HelpGroup::NeverListed;
    if (qobject_cast<QAbstractButton *>(object) || qobject_cast<QLineEdit *>(object) ||
        qobject_cast<QComboBox *>(object) || qobject_cast<QAbstractSlider *>(object) ||
        qobject_cast<QAbstractSpinBox *>(object) || qobject_cast<QTabWidget *>(object) ||
        qobject_cast<QTabBar *>(object) || qobject_cast<QAbstractItemView *>(object) ||
        qobject_cast<QTextEdit *>(object))
        return HelpGroup::MustHaveHelp;
    return HelpGroup::MayHaveHelp;
}

// Parts that Qt makes inside a control (its viewport, scroll bars, headers,
// the edit of a combo box) are not components of the window.
bool IsPartOfControl(QObject *object)
{
    return object->objectName().startsWith("qt_");
}

int MenuIndexOf(QAction *action)
{
    for (QObject *owner : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(owner))
            return static_cast<int>(menu->actions().indexOf(action));
    return -1;
}

} // namespace

TFormTest::TFormTest(QWidget *parent) : QMainWindow(parent)
{
    auto *central = new QWidget(this);
    central->setObjectName("Panel1");
    ListBoxHelpData = new QListWidget(central);
    ListBoxHelpData->setObjectName("ListBoxHelpData");
    SetHelpKeyword(ListBoxHelpData, "Test");
    BitBtnNext = new QPushButton("Next", central);
    BitBtnNext->setObjectName("BitBtnNext");
    SetHelpKeyword(BitBtnNext, "Test");
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(ListBoxHelpData, 1);
    layout->addWidget(BitBtnNext, 0, Qt::AlignLeft);
    setCentralWidget(central);
    QMenu *file = menuBar()->addMenu("&File");
    file->setObjectName("ItemFile");
    ItemSaveAs = file->addAction("&Save as ...");
    ItemSaveAs->setObjectName("ItemSaveAs");
    resize(656, 526);
    connect(ListBoxHelpData, &QListWidget::itemClicked, this, &TFormTest::ListBoxHelpDataClick);
    connect(BitBtnNext, &QPushButton::clicked, this, &TFormTest::BitBtnNextClick);
    connect(ItemSaveAs, &QAction::triggered, this, &TFormTest::ItemSaveAsClick);
}

void TFormTest::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormTest::FormShow()
{
    ListBoxHelpData->clear();
    const QList<QWidget *> &forms = ScreenForms();
    for (qsizetype i = forms.size(); i-- > 0;) {
        if (forms[i] == this || forms[i]->objectName() == "FormTest")
            continue;
        ListHelpData(forms[i], "Quelbar");
    }
}

void TFormTest::ListHelpData(QObject *component, const QString &parentPath)
{
    HelpComponent c;
    c.name = component->objectName().toStdString();
    c.path = (parentPath + "/").toStdString() + HelpComponentName(c.name);
    c.className = component->metaObject()->className();
    c.group = GroupOf(component);
    if (auto *action = qobject_cast<QAction *>(component)) {
        c.caption = action->text().toStdString();
        c.helpContext = HelpContextOf(action);
        c.menuIndex = MenuIndexOf(action);
    } else {
        c.keyword = HelpKeywordOf(component).toStdString();
    }
    // Layouts, models, timers and the like are helpers of the window, not
    // components the user meets.
    if (c.group == HelpGroup::Other && !IsUserComponent(component))
        return;
    const std::string line = HelpCoverageLine(c);
    if (!line.empty())
        ListBoxHelpData->addItem(QString::fromStdString(line));
    // A control's own parts, and the platform's dialogs, are Qt's, not the window's.
    if (c.group == HelpGroup::MustHaveHelp || IsPlatformDialog(component))
        return;
    const QString path = QString::fromStdString(c.path);
    for (QObject *child : component->children()) {
        if (IsPartOfControl(child))
            continue;
        // A separate window (a dialog the window owns) is walked as its own window.
        if (auto *widget = qobject_cast<QWidget *>(child); widget && widget->isWindow() &&
                                                            GroupOf(child) == HelpGroup::Window)
            continue;
        ListHelpData(child, path);
    }
}

void TFormTest::ListBoxHelpDataClick()
{
    QListWidgetItem *item = ListBoxHelpData->currentItem();
    if (!item || !FormMain)
        return;
    const std::string line = item->text().toStdString();
    if (line.find(':') == std::string::npos)
        return;
    FormMain->FormHelp(QString::fromStdString(HelpCoverageKeyword(line)));
}

void TFormTest::BitBtnNextClick()
{
    const int count = ListBoxHelpData->count();
    if (count == 0)
        return;
    int index = ListBoxHelpData->currentRow() + 1;
    if (index >= count)
        index = 0;
    ListBoxHelpData->setCurrentRow(index);
    ListBoxHelpDataClick();
}

void TFormTest::ItemSaveAsClick()
{
    const std::string file = AskSaveFileName("All files (*)", "", "");
    if (file.empty())
        return;
    std::string text;
    for (int i = 0; i < ListBoxHelpData->count(); i++)
        text += ListBoxHelpData->item(i)->text().toStdString() + "\r\n";
    std::string error;
    if (!SaveFileReplacing(file, text, error))
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormTest::ItemSaveAsClick", "Cannot save \"%s\"\r\n\r\n%s",
                  file.c_str(), error.c_str());
}
