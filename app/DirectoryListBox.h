// The directory list of the main window: the current directory with the
// directories above it as open folders and its subdirectories below. A
// double click (or Enter) on a line moves the list to that directory and
// reports the change; on the directory itself it reads it anew and reports
// that as a change too. The list is read synchronously from the file system
// (DirectoryList.h); it starts at the working directory.
#pragma once

#include <QListWidget>

#include <filesystem>

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget *parent = nullptr);

    // The directory the list shows (absolute).
    const std::filesystem::path &Directory() const { return directory_; }
    // Moves the list to directory and emits Change when that is another
    // directory than before; the lines are read anew either way.
    void SetDirectory(const std::filesystem::path &directory);
    // Reads the lines of the current directory anew.
    void Update();

    // The directory a line stands for.
    static std::filesystem::path LinePath(const QListWidgetItem *item);

signals:
    // The directory changed.
    void Change();

private:
    void LineActivated(QListWidgetItem *item);

    std::filesystem::path directory_;
};
