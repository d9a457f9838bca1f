// The dialog "Enter coordinates": the true X and Y of a point clicked on the
// map while it is aligned. OK is enabled only while both edits hold a number.
#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormEnterCoordinates : public QDialog {
    Q_OBJECT
public:
    explicit TFormEnterCoordinates(QWidget *parent = nullptr);

    // The numbers of the two edits; none while either is not a number.
    std::optional<double> X() const;
    std::optional<double> Y() const;

    // Checks both edits on every change: OK only while both are numbers.
    void EditChange();

    QLabel *LabelX = nullptr;
    QLabel *LabelY = nullptr;
    QLineEdit *LabeledEditX = nullptr;
    QLineEdit *LabeledEditY = nullptr;
    QPushButton *BitBtnOK = nullptr;
    QPushButton *BitBtnCancel = nullptr;

protected:
    // Every showing starts with both edits empty.
    void showEvent(QShowEvent *event) override;
};
