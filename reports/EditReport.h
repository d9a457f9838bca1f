// The report editor "Edit Report": the 48 report settings of one report
// definition as labeled edits on seven pages, built from the settings table
// (reports/ReportDefinition.h). OK, Save and Save as are enabled only while
// every value passes its check; a percentage group that does not add up to
// 100 is named under the pages. The main window shows it modally for a new
// definition (LoadReport("")) or an existing one (LoadReport(name)).
#pragma once

#include "reports/ReportDefinition.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

// The save dialog of the definition editors: title, name filter ("Quelbar
// Reports (*.qrp)"), the suffix added to a name without one, starting in the
// company directory with the proposed name. The chosen file, empty when the
// user cancels.
std::string AskDefinitionFileName(QWidget *parent, const char *title, const char *filter, const char *suffix,
                                  const std::string &proposed);

class TFormEditReport : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditReport(QWidget *parent = nullptr);

    // Puts the defaults into every edit and sets the caption for name (a bare
    // definition name without directory and extension). An empty name starts
    // a new definition; otherwise the definition is read from the company
    // directory. A file that cannot be used is reported (once) and false
    // returned; the edits then hold the defaults.
    bool LoadReport(const std::string &name);
    // "Edit Report", with ": name" for a named definition; the file becomes
    // name + ".qrp" in the company directory.
    void SetCaption(const std::string &name);
    void SetDefaults();

    // The definition as the edits hold it (texts as the file stores them).
    ReportDefinition Definition() const;
    // The edit of a setting, by the setting's name ("TooLate").
    QLineEdit *Edit(const char *name) const;
    // The file that Save writes; empty for a new definition until Save as.
    const std::filesystem::path &FileName() const { return fileName_; }

    // Asks for the file of Save as (the proposed name given); empty when the
    // user cancels. Runs the save dialog; tests replace it.
    std::function<std::string(const std::string &proposed)> AskSaveFileName;

    QMenuBar *MainMenu = nullptr;
    QMenu *ItemFile = nullptr;
    QAction *ItemSave = nullptr, *ItemSaveAs = nullptr, *ItemClose = nullptr;
    QTabWidget *PageControl = nullptr;
    QLabel *LabelPercentageError = nullptr;
    QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;
    QStatusBar *StatusBar = nullptr;

public slots:
    // Checks every edit: OK enabled only when all pass; the first group that
    // does not add up is named.
    void CheckFields();
    void LabeledEditChange();
    void BitBtnOKClick();
    void ItemFileClick();
    void ItemSaveClick();
    void ItemSaveAsClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void FormShow();
    QWidget *GetPage(const char *caption);
    void AddLabeledEdit(const ReportSetting &setting);
    void AddLabel(const ReportLabel &label);
    void SetTexts(const ReportDefinition &definition);

    std::vector<QLineEdit *> edits_; // one per setting, in table order
    std::filesystem::path fileName_;
    bool named_ = false; // the definition has a file (not a new one)
};
