// The dialog "Create new virtual route": the directory, company name, line,
// route and number of stops of a new virtual route. OK is enabled only while
// all five are valid (CheckVirtualBasics); the virtual-route editor makes
// and writes the route from Input() after OK.
#pragma once

#include "app/VirtualRouteEdit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFormVirtualBasics : public QDialog {
    Q_OBJECT
public:
    explicit TFormVirtualBasics(QWidget *parent = nullptr);

    // The five fields as typed (file-system and file texts as bytes).
    VirtualBasicsInput Input() const;

    QLineEdit *EditDirectory = nullptr;
    QLineEdit *EditCompanyName = nullptr;
    QLineEdit *EditLine = nullptr;
    QLineEdit *EditRoute = nullptr;
    QLineEdit *EditNumberOfStops = nullptr;
    QPushButton *BitBtnOK = nullptr;
    QPushButton *BitBtnCancel = nullptr;

public slots:
    // Any change: checks all five again and enables OK when all are valid.
    void EditChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The presets: the company directory, "10" stops, the rest empty.
    void FormShow();
};
