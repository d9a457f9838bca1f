// The about box "About Quelbar" (version, date of the program file, the way to
// the source details) and the source-details window, which lists the revision
// of every source unit the program was built from and copies the list.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *parent = nullptr);
    void FormShow();
    void BitBtnSourceDetailsClick();

    QLabel *LabelTitle = nullptr, *LabelVersion = nullptr, *LabelDate = nullptr, *ImageLogo = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnSourceDetails = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

class TFormSourceDetails : public QDialog {
    Q_OBJECT
public:
    explicit TFormSourceDetails(QWidget *parent = nullptr);
    // Lists the units without a window, then every window's hint.
    void FormShow();
    void BitBtnCopyClick();

    QTableWidget *StringGridSourceDetails = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCopy = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
