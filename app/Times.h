// The departure-time popup "Departure times": the earliest and latest
// departure of the trips to analyse, typed as H:MM. OK is enabled only while
// both texts are valid and in order; nothing here ever shows a message.
//
// Use from the main window:
//   FormTimes->SetAnchor(BitBtnEarliestTime);   // the popup opens over it
//   connect(FormTimes, &TFormTimes::TimeRangeAccepted, FormMain, &TFormMain::SetTimeRange);
//   FormTimes->exec();                          // Times item and both time buttons
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>

#include "app/TimesEdit.h"

class QLineEdit;
class QPushButton;

class TFormTimes : public QDialog {
    Q_OBJECT
public:
    explicit TFormTimes(QWidget *parent = nullptr);

    // The button the popup is placed over when it opens, so that its
    // earliest-time edit lies on that button.
    void SetAnchor(QWidget *earliestTimeButton);

    std::int32_t EditedEarliest() const { return edit_.EditedEarliest; }
    std::int32_t EditedLatest() const { return edit_.EditedLatest; }

    QLineEdit *EditEarliest() const { return EditEarliest_; }
    QLineEdit *EditLatest() const { return EditLatest_; }
    QPushButton *BitBtnResetEarliest() const { return BitBtnResetEarliest_; }
    QPushButton *BitBtnResetLatest() const { return BitBtnResetLatest_; }
    QPushButton *BitBtnOK() const { return BitBtnOK_; }

signals:
    // OK was pressed: the new window of departure times in seconds since
    // midnight, from <= to. Connected to TFormMain::SetTimeRange.
    void TimeRangeAccepted(int from, int to);

public slots:
    void BitBtnResetEarliestClick();
    void BitBtnResetLatestClick();
    void BitBtnOKClick();
    void EditChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Puts a bound back into its edit (HH:MM, or HH:MM:SS when it has seconds).
    void ResetEdit(QLineEdit *edit, std::int32_t &edited, std::int32_t bound);

    TimesEdit edit_;
    QPointer<QWidget> anchor_;
    QLineEdit *EditEarliest_ = nullptr;
    QLineEdit *EditLatest_ = nullptr;
    QPushButton *BitBtnResetEarliest_ = nullptr;
    QPushButton *BitBtnResetLatest_ = nullptr;
    QPushButton *BitBtnOK_ = nullptr;
};
