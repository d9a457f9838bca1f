/*
 * Shows the directory list as a Qt list widget of indented lines built from DirectoryLines. Each
 * item keeps its directory's path bytes under a user role, so activating a line finds its
 * directory from the item alone. The constructor starts at the working directory. SetDirectory and
 * activation both rebuild every line before Change is emitted, so a slot connected to Change
 * always sees the new lines.
 */
#include "app/DirectoryListBox.h"

#include "app/DirectoryList.h"
#include "platform/TextCodec.h"

#include <QStyle>

namespace {

// The path of a line as its bytes: names are never rewritten on the way.
constexpr int PATH_ROLE = Qt::UserRole;

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget *parent) : QListWidget(parent)
{
    setObjectName("DirectoryListBox");
    setSelectionMode(QAbstractItemView::SingleSelection);
    // itemActivated covers both the double click and Enter.
    connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::LineActivated);
    directory_ = StartDirectory();
    Update();
}

void TDirectoryListBox::SetDirectory(const std::filesystem::path &directory)
{
    const std::filesystem::path next = NormalDirectory(directory);
    const bool changed = next != directory_;
    directory_ = next;
    Update();
    if (changed)
        emit Change();
}

void TDirectoryListBox::Update()
{
    // clear deletes every item, so an item pointer kept from before an Update no longer points at
    // a line.
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (const DirectoryLine &line : DirectoryLines(directory_)) {
        // Indentation shows the depth, as in a tree.
        const QString text = QString(line.indent * 2, QChar(' ')) + DecodeText(line.name);
        auto *item = new QListWidgetItem(line.open ? open : closed, text, this);
        // The raw path bytes are stored, not the decoded caption, so a name that does not decode
        // cleanly still gives back its exact path.
        item->setData(PATH_ROLE, QByteArray::fromStdString(line.path.string()));
        if (line.current)
            setCurrentItem(item);
    }
}

std::filesystem::path TDirectoryListBox::LinePath(const QListWidgetItem *item)
{
    if (!item)
        return {};
    return std::filesystem::path(item->data(PATH_ROLE).toByteArray().toStdString());
}

void TDirectoryListBox::LineActivated(QListWidgetItem *item)
{
    if (!item)
        return;
    const std::filesystem::path chosen = LinePath(item);
    // Stored paths are already normal, so a plain comparison tells whether the line is the current
    // directory.
    if (chosen != directory_) {
        SetDirectory(chosen);
        return;
    }
    // The directory itself again: read it anew, as after a change.
    Update();
    // Change is emitted even though the directory is the same, so listeners read it anew too.
    emit Change();
}
