// The field-set editor "Select fields": the user moves collectable fields
// from the list of available fields into an ordered list of selected fields
// and saves them as a field set (reports/FieldSet.h). The main window sets
// FileName (empty for a new field set) and shows it modally.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QStatusBar;

class TFormEditFieldSelection : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditFieldSelection(QWidget *parent = nullptr);

    // The field set being edited; empty for a new one (the default selection).
    std::string FileName;

    // The names of the selected list, in order.
    std::vector<std::string> SelectedFields() const;

    // Asks for the file to save (the proposed name given); empty when the
    // user cancels. Runs the save dialog; tests replace it.
    std::function<std::string(const std::string &proposed)> AskSaveFileName;

    QListWidget *ListBoxAvailable = nullptr, *ListBoxSelected = nullptr;
    QPushButton *BitBtnAdd = nullptr, *BitBtnRemove = nullptr, *BitBtnMoveUp = nullptr, *BitBtnMoveDown = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;
    QStatusBar *StatusBar = nullptr;

public slots:
    void ListBoxClick(QListWidget *list);
    void UpdateButtons();
    void BitBtnAddClick();
    void BitBtnRemoveClick();
    void BitBtnMoveUpClick();
    void BitBtnMoveDownClick();
    void BitBtnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void MoveCurrent(int by);

    QListWidget *lastClicked_ = nullptr; // the list clicked last, none at first
};
