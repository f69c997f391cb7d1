#include "FrmBackup.h"

#include "PathHelpers.h"
#include "Prompt.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace skylore::backup {

namespace {
const char* const InvalidName = "This filename is invalid. Filenames cannot contain the any of the following "
                                "characters: / \\ | < > \" * : ";
const char* const NotWritable =
    "Cannot write to destination folder - check that the path exists and that the drive is not write-protected";
} // namespace

TFrmBackup::TFrmBackup(Prompt& prompt, TSettings& settings, QWidget* parent)
    : QDialog(parent), prompt_(prompt), settings_(settings) {
    setWindowTitle(QStringLiteral("Backup Databases:"));
    auto* layout = new QVBoxLayout(this);

    auto* what = new QGroupBox(QStringLiteral("What do you want to backup?"));
    auto* whatLayout = new QVBoxLayout(what);
    Flights = new QCheckBox(QStringLiteral("My Flights and my personal information."));
    Airports = new QCheckBox(QStringLiteral("My Airports"));
    Flights->setChecked(true);
    Airports->setChecked(true);
    whatLayout->addWidget(Flights);
    whatLayout->addWidget(Airports);
    layout->addWidget(what);

    auto* name = new QGroupBox(QStringLiteral("Filename:"));
    auto* nameLayout = new QVBoxLayout(name);
    FileName = new QLineEdit;
    nameLayout->addWidget(FileName);
    layout->addWidget(name);

    auto* where = new QGroupBox(QStringLiteral("Where do you want to create the backup?"));
    auto* whereLayout = new QVBoxLayout(where);
    auto* shortcutRow = new QHBoxLayout;
    shortcutRow->addWidget(new QLabel(QStringLiteral("Shortcut:")));
    Shortcut = new QComboBox;
    Shortcut->addItems({QStringLiteral("Local drive or folder"), QStringLiteral("Removable media"),
                        QStringLiteral("FTP Server")});
    shortcutRow->addWidget(Shortcut);
    whereLayout->addLayout(shortcutRow);
    auto* destination = new QGroupBox(QStringLiteral("Backup destination:"));
    auto* destinationLayout = new QVBoxLayout(destination);
    Local = new QRadioButton(QStringLiteral("Locally, in the following folder:"));
    Local->setChecked(true);
    destinationLayout->addWidget(Local);
    auto* folderRow = new QHBoxLayout;
    Folder = new QLineEdit;
    auto* browse = new QPushButton(QStringLiteral("..."));
    folderRow->addWidget(Folder);
    folderRow->addWidget(browse);
    destinationLayout->addLayout(folderRow);
    Ftp = new QRadioButton(QStringLiteral("On the internet, on the specified FTP server."));
    destinationLayout->addWidget(Ftp);
    whereLayout->addWidget(destination);
    auto* options = new QGroupBox(QStringLiteral("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    Compress = new QCheckBox(QStringLiteral("Compress backups to save diskspace"));
    Compress->setChecked(true);
    optionsLayout->addWidget(Compress);
    auto* splitRow = new QHBoxLayout;
    Split = new QCheckBox(QStringLiteral("Split the backup in"));
    ChunkKb = new QSpinBox;
    ChunkKb->setRange(64, 4 * 1024 * 1024);
    ChunkKb->setValue(1024);
    splitRow->addWidget(Split);
    splitRow->addWidget(ChunkKb);
    splitRow->addWidget(new QLabel(QStringLiteral("Kb chunks.")));
    optionsLayout->addLayout(splitRow);
    whereLayout->addWidget(options);
    layout->addWidget(where);

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QStringLiteral("&Backup"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("BackupButton"));
    layout->addWidget(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { BackupClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Shortcut, &QComboBox::activated, this, [this](int i) { ChooseShortcut(i); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Please select the folder in which you want to create the backup:"), Folder->text());
        if (!chosen.isEmpty())
            Folder->setText(chosen);
    });
}

void TFrmBackup::PrepareToShow(double now) {
    FileName->setText(DatedArchiveName(now));
    Folder->setText(settings_.BU_LocalBackupDir);
}

void TFrmBackup::ChooseShortcut(int shortcut) {
    Shortcut->setCurrentIndex(shortcut);
    const TSettings& s = settings_;
    switch (shortcut) {
    case 1:
        Local->setChecked(true);
        Folder->setText(s.BU_RemoveableMediaBackupDir);
        Compress->setChecked(s.BU_RemoveableMediaCompress);
        Split->setChecked(s.BU_RemoveableMediaSplit);
        ChunkKb->setValue(s.BU_RemoveableMediaChunkSize);
        break;
    case 2:
        Ftp->setChecked(true);
        Folder->clear();
        Compress->setChecked(s.BU_FTPCompress);
        Split->setChecked(s.BU_FTPSplit);
        ChunkKb->setValue(s.BU_FTPChunkSize);
        break;
    default:
        Local->setChecked(true);
        Folder->setText(s.BU_LocalBackupDir);
        Compress->setChecked(s.BU_LocalCompress);
        Split->setChecked(s.BU_LocalSplit);
        ChunkKb->setValue(s.BU_LocalChunkSize);
        break;
    }
}

void TFrmBackup::Preset(const TBackupChoices& c, int shortcut) {
    Flights->setChecked(c.Flights);
    Airports->setChecked(c.Locations);
    ChooseShortcut(shortcut);
    (c.Ftp ? Ftp : Local)->setChecked(true);
    Folder->setText(c.Folder);
    Compress->setChecked(c.Compress);
    Split->setChecked(c.SplitBytes > 0);
    if (c.SplitBytes > 0)
        ChunkKb->setValue(int(c.SplitBytes / 1024));
    if (!c.ArchiveName.isEmpty())
        FileName->setText(c.ArchiveName);
}

TBackupChoices TFrmBackup::Choices() const {
    TBackupChoices c;
    c.Flights = Flights->isChecked();
    c.Locations = Airports->isChecked();
    c.Ftp = Ftp->isChecked();
    c.Folder = c.Ftp ? QString() : Folder->text();
    c.Compress = Compress->isChecked();
    c.SplitBytes = Split->isChecked() ? qint64(ChunkKb->value()) * 1024 : 0;
    c.ArchiveName = FileName->text();
    return c;
}

void TFrmBackup::BackupClicked() {
    if (Local->isChecked()) {
        QString path = Folder->text();
        if (!path.endsWith(u'/') && !path.endsWith(u'\\'))
            path += u'/';
        // The name must be a plain name: no folder part of its own.
        if (!IsValidPath(path + FileName->text()) || FileName->text().contains(u'/') ||
            FileName->text().contains(u'\\')) {
            prompt_.ShowMessage(MessageKind::Warning, QLatin1String(InvalidName));
            return;
        }
        if (!FolderIsWritable(Folder->text())) {
            prompt_.ShowMessage(MessageKind::Warning, QLatin1String(NotWritable));
            return;
        }
    }
    accept();
}

TFrmActions::TFrmActions(const QString& caption, const QStringList& lines, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    Text = new QPlainTextEdit;
    Text->setReadOnly(true);
    Text->setPlainText(lines.join(u'\n'));
    layout->addWidget(Text);
    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace skylore::backup
