// The five small dialogs of the Settings menu: error limits for comparing
// routes, the adjustment of recorded stop durations, the largest font size in
// graphs, the size of new graph windows and the punctuality-deviation
// classes. Each shows the current setting when it opens, checks every change
// (SettingsEdits.h) and enables OK only while all values are valid, without a
// message; OK stores the values into the settings, Cancel changes nothing.
#pragma once

#include "app/SettingsEdits.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

class TFormErrorLimits : public QDialog {
    Q_OBJECT
public:
    explicit TFormErrorLimits(QWidget *parent = nullptr);
    void FormShow();
    void EditChange();
    void BitBtnOKClick();

    QLineEdit *EditMaxRelativeError = nullptr, *EditMaxAbsoluteError = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

class TFormAdjustTDSA : public QDialog {
    Q_OBJECT
public:
    explicit TFormAdjustTDSA(QWidget *parent = nullptr);
    void FormShow();
    void EditAdjustTDSAChange();
    void BitBtnOKClick();
    void BitBtnHelpClick();

    QLineEdit *EditAdjustTDSA = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr, *BitBtnHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

class TFormSetGraphFontSize : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetGraphFontSize(QWidget *parent = nullptr);
    void FormShow();
    void LabeledEditSizeChange();
    void BitBtnOKClick();

    QLineEdit *LabeledEditSize = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

class TFormGraphWindowSize : public QDialog {
    Q_OBJECT
public:
    explicit TFormGraphWindowSize(QWidget *parent = nullptr);
    void FormShow();
    void DefaultChange();
    void BitBtnOKClick();

    QLineEdit *LabeledEditDefaultWidth = nullptr, *LabeledEditDefaultHeight = nullptr;
    QCheckBox *CheckBoxStartMaximized = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

// The class grid: column 0 the class number, column 1 its lower bound in
// seconds, edited in place; two heading rows ("Class", and the open class
// "- Infinity").
class TFormEditPunctualityClasses : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditPunctualityClasses(QWidget *parent = nullptr);
    void FormShow();
    void CheckClasses();
    void BitBtnInsertClassClick();
    void BitBtnDeleteClassClick();
    void BitBtnSortClassesClick();
    void BitBtnOKClick();

    QTableWidget *StringGridClasses = nullptr;
    QPushButton *BitBtnInsertClass = nullptr, *BitBtnDeleteClass = nullptr, *BitBtnSortClasses = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;
    QStatusBar *StatusBar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillGrid();
    void StringGridClassesSetEditText(int row, int column);
    // The bound being edited: the grid's current row, when it is a bound row.
    int CurrentClass() const;

    PunctualityClassEdit edit_{{}};
    bool filling_ = false;
};
