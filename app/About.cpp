/*
 * Builds the about box and the source-details dialog from Qt widgets and layouts. Each dialog
 * fills in its texts in FormShow, which showEvent calls on every show the program triggers but not
 * on spontaneous ones from the window system. So the version, the program file's modification time
 * and the source table are read anew each time the program opens them. The source-details rows
 * come from SourceDetailsRows, fed with every screen form's status tip. The copy button builds its
 * text from freshly fetched rows, not from the table's cells.
 */
#include "app/About.h"

#include "app/Screen.h"
#include "app/SourceVersions.h"
#include "basics/Settings.h"
#include "platform/HelpTags.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <ctime>

namespace {

// The last change of the program's file in local time, as asctime writes it
// ("Tue Dec 15 02:32:06 2026\n"); "" when the file cannot be looked at.
QString ProgramFileDate()
{
    // stat supplies the file's modification time; if it fails, the date label ends up empty.
    struct stat info {};
    // QFile::encodeName turns the path into the file system's encoding before it goes to stat.
    const QByteArray file = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (stat(file.constData(), &info) != 0)
        return QString();
    std::tm local{};
    char text[64];
    // The reentrant localtime_r and asctime_r write into these local buffers instead of shared
    // static ones; asctime_r needs at least 26 bytes, and text is larger.
    if (!localtime_r(&info.st_mtime, &local) || !asctime_r(&local, text))
        return QString();
    return QString::fromLatin1(text);
}

// A small emblem: a stop sign in the program's colours.
QPixmap Logo()
{
    // Drawn in code, so no image file is needed; the transparent fill keeps the corners outside
    // the circle clear.
    QPixmap logo(48, 48);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 90, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 40, 40);
    painter.setPen(Qt::white);
    QFont font("Liberation Sans", 20, QFont::Bold);
    painter.setFont(font);
    // The letter is centred in the same 40-pixel square as the circle.
    painter.drawText(QRect(4, 4, 40, 40), Qt::AlignCenter, "Q");
    return logo;
}

QPushButton *NewButton(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Every button made here, in both dialogs, leads to the same help keyword.
    SetHelpKeyword(button, "About");
    return button;
}

} // namespace

TFormAbout::TFormAbout(QWidget *parent) : QDialog(parent)
{
    LabelTitle = new QLabel("QUELBAR", this);
    LabelTitle->setObjectName("LabelTitle");
    QFont title = LabelTitle->font();
    title.setPointSize(24);
    title.setBold(true);
    LabelTitle->setFont(title);
    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName("ImageLogo");
    ImageLogo->setPixmap(Logo());
    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName("LabelVersion");
    LabelDate = new QLabel(this);
    LabelDate->setObjectName("LabelDate");
    BitBtnOK = NewButton(this, "BitBtnOK", "OK");
    // OK is the default button, so Enter closes the box.
    BitBtnOK->setDefault(true);
    BitBtnSourceDetails = NewButton(this, "BitBtnSourceDetails", "Source details ...");

    auto *head = new QHBoxLayout;
    head->addWidget(ImageLogo);
    head->addWidget(LabelTitle, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnSourceDetails);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(LabelVersion);
    layout->addWidget(LabelDate);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnSourceDetails, &QPushButton::clicked, this, &TFormAbout::BitBtnSourceDetailsClick);
}

void TFormAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only shows the program triggers refresh the labels.
    if (!event->spontaneous())
        FormShow();
}

void TFormAbout::FormShow()
{
    LabelVersion->setText(QString("Version: %1.%2 Build %3").arg(VersionMajor).arg(VersionMinor).arg(VersionBuild));
    // trimmed drops the newline that asctime leaves at the end.
    LabelDate->setText(ProgramFileDate().trimmed());
}

void TFormAbout::BitBtnSourceDetailsClick()
{
    ShowModal(FormSourceDetails);
}

TFormSourceDetails::TFormSourceDetails(QWidget *parent) : QDialog(parent)
{
    StringGridSourceDetails = new QTableWidget(this);
    StringGridSourceDetails->setObjectName("StringGridSourceDetails");
    SetHelpKeyword(StringGridSourceDetails, "About");
    StringGridSourceDetails->setColumnCount(4);
    StringGridSourceDetails->setHorizontalHeaderLabels({"Source file", "Source Version", "Header file",
                                                        "Header version"});
    StringGridSourceDetails->verticalHeader()->hide();
    // The table is read-only; its text leaves the dialog through the copy button.
    StringGridSourceDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BitBtnOK = NewButton(this, "BitBtnOK", "OK");
    BitBtnCopy = NewButton(this, "BitBtnCopy", "Copy to clipboard");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnCopy);
    buttons->addWidget(BitBtnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StringGridSourceDetails, 1);
    layout->addLayout(buttons);
    resize(760, 520);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCopy, &QPushButton::clicked, this, &TFormSourceDetails::BitBtnCopyClick);
}

void TFormSourceDetails::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

namespace {

// Each screen form contributes its status tip as one hint, in the order ScreenForms gives.
std::vector<SourceDetailsRow> CurrentRows()
{
    std::vector<std::string> hints;
    for (QWidget *form : ScreenForms())
        hints.push_back(form->statusTip().toStdString());
    return SourceDetailsRows(hints);
}

} // namespace

void TFormSourceDetails::FormShow()
{
    const std::vector<SourceDetailsRow> rows = CurrentRows();
    StringGridSourceDetails->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); row++) {
        const SourceDetailsRow &cells = rows[static_cast<std::size_t>(row)];
        // The four cells of a row are listed in the header's column order, so one loop fills them.
        const std::string *texts[] = {&cells.source.file, &cells.source.version, &cells.header.file,
                                      &cells.header.version};
        for (int column = 0; column < 4; column++)
            StringGridSourceDetails->setItem(row, column, new QTableWidgetItem(QString::fromStdString(*texts[column])));
    }
    StringGridSourceDetails->resizeColumnsToContents();
}

void TFormSourceDetails::BitBtnCopyClick()
{
    // The rows are built again at copy time, so the text reflects the forms as they are then, even
    // if the table was filled earlier.
    QApplication::clipboard()->setText(QString::fromStdString(SourceDetailsText(CurrentRows())));
}
