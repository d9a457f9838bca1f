// The developer's window "Test" (Test menu, shown with the argument
// "ShowTestMenu"): lists every component of every other window with the help
// topic it leads to, or "NOHELP" where a control has none; a click on a line
// shows that topic, Next steps through the lines, and the list can be saved.
#pragma once

#include <QMainWindow>

class QAction;
class QListWidget;
class QObject;
class QPushButton;

class TFormTest : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormTest(QWidget *parent = nullptr);

    // Fills the list from every window but this one, the last created first.
    void FormShow();
    // Writes the line of one component and walks the components it owns.
    void ListHelpData(QObject *component, const QString &parentPath);
    void ListBoxHelpDataClick();
    void BitBtnNextClick();
    void ItemSaveAsClick();

    QListWidget *ListBoxHelpData = nullptr;
    QPushButton *BitBtnNext = nullptr;
    QAction *ItemSaveAs = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
