/*
 * Builds the progress dialog and drives one run of work per showing. showEvent resets the cancel
 * flag and the bar, then queues StartWork, which runs WorkFunction and ends the dialog with its
 * result, so the exec in RunModal returns that value. The constructor installs the dialog as the
 * collector's progress target, and the destructor restores the previous target only while this one
 * is still installed. Both Escape and closing the window are swallowed.
 */
#include "graphs/Progress.h"

#include "platform/HelpTags.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int CLIENT_WIDTH = 265;
constexpr int CLIENT_HEIGHT = 89;
constexpr int LABEL_TOP = 32;

} // namespace

TFormProgress *FormProgress;

// CustomizeWindowHint together with only WindowTitleHint gives a title bar without close or system
// buttons.
TFormProgress::TFormProgress(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FormProgress");
    setWindowTitle("Busy...");
    setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);

    ProgressBar_ = new QProgressBar(this);
    ProgressBar_->setObjectName("ProgressBar");
    ProgressBar_->setGeometry(8, 8, 249, 13);
    ProgressBar_->setRange(0, 100);
    ProgressBar_->setValue(0);
    ProgressBar_->setTextVisible(false);

    LabelProgressText_ = new QLabel(this);
    LabelProgressText_->setObjectName("LabelProgressText");
    LabelProgressText_->move(8, LABEL_TOP);

    BitBtnCancel_ = new QPushButton("Cancel", this);
    BitBtnCancel_->setObjectName("BitBtnCancel");
    BitBtnCancel_->setAutoDefault(false);
    BitBtnCancel_->setGeometry((CLIENT_WIDTH - 75) / 2, 56, 75, 25);
    SetHelpKeyword(BitBtnCancel_, "MenuItem60");
    connect(BitBtnCancel_, &QPushButton::clicked, this, &TFormProgress::BitBtnCancelClick);

    previous_ = SetCollectProgress(this);
}

TFormProgress::~TFormProgress()
{
    // Restores only when no later window has replaced this one, so that window's install is not
    // undone.
    if (CurrentCollectProgress() == this)
        SetCollectProgress(previous_);
}

void TFormProgress::SetText(const std::string &text)
{
    LabelProgressText_->setText(QString::fromStdString(text));
    LabelProgressText_->adjustSize();
    // The label is centred again after adjustSize, because its width depends on the text.
    LabelProgressText_->move((width() - LabelProgressText_->width()) / 2, LABEL_TOP);
}

int TFormProgress::RunModal(const std::function<int()> &work)
{
    WorkFunction = work;
    return exec();
}

void TFormProgress::SetCaption(const std::string &caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

void TFormProgress::SetBar(int minimum, int maximum, int position)
{
    ProgressBar_->setRange(minimum, maximum);
    ProgressBar_->setValue(position);
}

void TFormProgress::StepBar()
{
    // Once the bar reaches its maximum it stays there; further steps do nothing.
    if (ProgressBar_->value() < ProgressBar_->maximum())
        ProgressBar_->setValue(ProgressBar_->value() + 1);
}

void TFormProgress::ProcessMessages()
{
    // Called by the work between days so that painting and the Cancel click are handled while the
    // work blocks exec's loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TFormProgress::BitBtnCancelClick()
{
    // Nothing stops here: the work must see the flag and return, and its result then closes the
    // dialog.
    CollectCancelled = true;
}

void TFormProgress::reject()
{
}

void TFormProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    CollectCancelled = false;
    ProgressBar_->setValue(ProgressBar_->minimum());
    Started_ = false;
    // Queued so the work starts only after the dialog is shown and exec's event loop is running.
    QMetaObject::invokeMethod(this, &TFormProgress::StartWork, Qt::QueuedConnection);
}

void TFormProgress::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void TFormProgress::StartWork()
{
    // Skips a second queued call in the same showing, and a call that arrives after the dialog was
    // hidden.
    if (Started_ || !isVisible())
        return;
    Started_ = true;
    // Moving the function out and clearing it makes it run at most once, so a later showing
    // without new work closes as cancelled.
    std::function<int()> work = std::move(WorkFunction);
    WorkFunction = nullptr;
    // Shown without work (nothing to wait for): close as cancelled rather
    // than stay up with no way out.
    done(work ? work() : COLLECT_CANCELLED);
}
