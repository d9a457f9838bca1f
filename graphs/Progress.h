// The progress window "Busy..." under which every collection runs: a bar, a
// line of text and a Cancel button. Shown modally by the collector; once it
// is shown it starts the work by a queued call, the work pumps the events
// after every day so that the window paints and Cancel is heard, and the
// work's result closes it (1 done, 2 cancelled). Cancel only sets
// CollectCancelled; the window cannot be closed in any other way.
//
// Creating the window installs it as the collector's progress window (the
// last one created wins); destroying it puts back the one it replaced.
//
// Use from the program's window list:
//   FormProgress = new TFormProgress;   // window 13, "Busy..."
#pragma once

#include "graphs/Collector.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TFormProgress : public QDialog, public CollectProgress {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget *parent = nullptr);
    ~TFormProgress() override;

    // Sets the text under the bar, centred in the window.
    void SetText(const std::string &text) override;

    // CollectProgress
    int RunModal(const std::function<int()> &work) override;
    void SetCaption(const std::string &caption) override;
    void SetBar(int minimum, int maximum, int position) override;
    void StepBar() override;
    void ProcessMessages() override;

    QProgressBar *ProgressBar() const { return ProgressBar_; }
    QLabel *LabelProgressText() const { return LabelProgressText_; }
    QPushButton *BitBtnCancel() const { return BitBtnCancel_; }
    bool Started() const { return Started_; }

    // Run once the window shows; cleared when it ran.
    std::function<int()> WorkFunction;

public slots:
    void BitBtnCancelClick();
    void reject() override; // Escape: the window stays until the work ends

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    // Runs the work function, once per showing, and closes with its result.
    void StartWork();

private:
    QProgressBar *ProgressBar_ = nullptr;
    QLabel *LabelProgressText_ = nullptr;
    QPushButton *BitBtnCancel_ = nullptr;
    bool Started_ = false;
    CollectProgress *previous_ = nullptr;
};

// The program's progress window (app/Screen.h lists it with the others); null
// until the program made its windows. Printing a table shows it.
extern TFormProgress *FormProgress;
