#include "BackupPages.h"

#include "BackupJobs.h"
#include "Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace skylore::backup {

namespace {

const char* const DeleteQuestion = "Are you sure you want to delete the selected job?";
constexpr int kJobRowHeight = 28;
// The light grey line between the entries of the job list.
const QColor kJobSeparator = QColor(0xC0, 0xC0, 0xC0);

// An entry of the job list: its picture and two lines, a grey line below.
class TJobDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kJobRowHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(kJobSeparator);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

QString Cut(const QString& text) {
    return text.left(255);
}

} // namespace

TBackupJobsPage::TBackupJobsPage(Prompt& prompt, std::vector<TBackupJob>& jobs, QWidget* parent)
    : QWidget(parent), prompt_(prompt), jobs_(jobs) {
    auto* layout = new QVBoxLayout(this);
    auto* list = new QGroupBox(QStringLiteral("Job List:"));
    auto* listLayout = new QVBoxLayout(list);
    Jobs = new QListWidget;
    Jobs->setItemDelegate(new TJobDelegate(Jobs));
    Jobs->setIconSize(QSize(24, 24));
    listLayout->addWidget(Jobs);
    DeleteButton = new QPushButton(QStringLiteral("&Delete Job"));
    DeleteButton->setEnabled(false);
    listLayout->addWidget(DeleteButton, 0, Qt::AlignRight);
    layout->addWidget(list);

    auto* description = new QGroupBox(QStringLiteral("Job Description:"));
    auto* descriptionLayout = new QHBoxLayout(description);
    auto combo = [&](const QStringList& texts, int preset) {
        auto* c = new QComboBox;
        c->addItems(texts);
        c->setCurrentIndex(preset);
        descriptionLayout->addWidget(c);
        return c;
    };
    Action = combo(JobActionTexts(), 0);
    Selection = combo(JobSelectionTexts(), 0);
    Interval = combo(JobIntervalTexts(), 1);
    Destination = combo(JobDestinationTexts(), 0);
    AddButton = new QPushButton(QStringLiteral("&Add job"));
    descriptionLayout->addWidget(AddButton);
    layout->addWidget(description);

    connect(AddButton, &QPushButton::clicked, this, [this] { AddJob(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteJob(); });
    connect(Jobs, &QListWidget::itemSelectionChanged, this,
            [this] { DeleteButton->setEnabled(!Jobs->selectedItems().isEmpty()); });
    FillJobList();
}

void TBackupJobsPage::FillJobList() {
    Jobs->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const TBackupJob& job : jobs_)
        Jobs->addItem(new QListWidgetItem(icon, JobDescription(job).join(u'\n')));
    DeleteButton->setEnabled(false);
}

void TBackupJobsPage::AddJob() {
    TBackupJob job;
    job.Action = Action->currentIndex();
    job.Selection = Selection->currentIndex();
    job.Interval = Interval->currentIndex();
    job.Destination = Destination->currentIndex();
    job.LastRun = 0;
    jobs_.push_back(job);
    FillJobList();
}

void TBackupJobsPage::DeleteJob() {
    const QList<QListWidgetItem*> selected = Jobs->selectedItems();
    const int row = selected.isEmpty() ? -1 : Jobs->row(selected.front());
    if (row < 0 || row >= static_cast<int>(jobs_.size()))
        return;
    if (!prompt_.AskYesNo(QString::fromLatin1(DeleteQuestion)))
        return;
    jobs_.erase(jobs_.begin() + row);
    FillJobList();
}

TFtpSettingsPage::TFtpSettingsPage(Prompt& prompt, TSettings& settings, QWidget* parent)
    : QWidget(parent), prompt_(prompt), settings_(settings) {
    auto* layout = new QVBoxLayout(this);
    auto* server = new QGroupBox(QStringLiteral("FTP Server:"));
    auto* form = new QFormLayout(server);
    Host = new QLineEdit;
    Account = new QLineEdit;
    Password = new QLineEdit;
    Password->setEchoMode(QLineEdit::Password);
    RemoteDir = new QLineEdit;
    for (QLineEdit* e : {Host, Account, Password, RemoteDir})
        e->setMaxLength(255);
    form->addRow(QStringLiteral("Host:"), Host);
    form->addRow(QStringLiteral("Account:"), Account);
    form->addRow(QStringLiteral("Password:"), Password);
    form->addRow(QStringLiteral("Remote Directory:"), RemoteDir);
    Passive = new QCheckBox(QStringLiteral("Use passive mode"));
    form->addRow(Passive);
    UseTls = new QCheckBox(QStringLiteral("Use an encrypted connection (TLS)"));
    form->addRow(UseTls);
    auto* caRow = new QHBoxLayout;
    CaFile = new QLineEdit;
    auto* browse = new QPushButton(QStringLiteral("..."));
    caRow->addWidget(CaFile);
    caRow->addWidget(browse);
    form->addRow(QStringLiteral("Certificate to trust:"), caRow);
    TestButton = new QPushButton(QStringLiteral("Test these settings"));
    form->addRow(TestButton);
    layout->addWidget(server);

    auto* options = new QGroupBox(QStringLiteral("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    Compress = new QCheckBox(QStringLiteral("Compress backups to save diskspace"));
    optionsLayout->addWidget(Compress);
    auto* splitRow = new QHBoxLayout;
    Split = new QCheckBox(QStringLiteral("Split the backup in"));
    ChunkKb = new QSpinBox;
    ChunkKb->setRange(64, 2097151);
    splitRow->addWidget(Split);
    splitRow->addWidget(ChunkKb);
    splitRow->addWidget(new QLabel(QStringLiteral("Kb chunks.")));
    splitRow->addStretch();
    optionsLayout->addLayout(splitRow);
    layout->addWidget(options);
    layout->addStretch();

    connect(TestButton, &QPushButton::clicked, this, [this] { TestSettings(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Certificate to trust:"), CaFile->text(),
                                                            QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        if (!chosen.isEmpty())
            CaFile->setText(chosen);
    });
    LoadFromSettings();
}

void TFtpSettingsPage::LoadFromSettings() {
    const TSettings& s = settings_;
    Host->setText(s.BU_FTPHost);
    Account->setText(s.BU_FTPUser);
    Password->setText(s.BU_FTPPass);
    RemoteDir->setText(s.BU_FTPRemoteDir);
    Passive->setChecked(s.BU_FTPPassiveMode);
    UseTls->setChecked(s.BU_FTPUseTLS);
    CaFile->setText(s.BU_FTPCAFile);
    Compress->setChecked(s.BU_FTPCompress);
    Split->setChecked(s.BU_FTPSplit);
    ChunkKb->setValue(s.BU_FTPChunkSize);
}

void TFtpSettingsPage::CopyServerFields() {
    TSettings& s = settings_;
    s.BU_FTPHost = Cut(Host->text());
    s.BU_FTPUser = Cut(Account->text());
    s.BU_FTPPass = Cut(Password->text());
    s.BU_FTPRemoteDir = Cut(RemoteDir->text());
    s.BU_FTPPassiveMode = Passive->isChecked();
    s.BU_FTPUseTLS = UseTls->isChecked();
    s.BU_FTPCAFile = CaFile->text();
}

void TFtpSettingsPage::SaveToSettings() {
    CopyServerFields();
    settings_.BU_FTPCompress = Compress->isChecked();
    settings_.BU_FTPSplit = Split->isChecked();
    settings_.BU_FTPChunkSize = ChunkKb->value();
}

bool TFtpSettingsPage::TestSettings() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CopyServerFields();
    TFtpSettings ftp = FtpSettingsFrom(settings_);
    if (AdjustTest)
        AdjustTest(ftp);
    const bool ok = TestFtpSettings(prompt_, ftp);
    QApplication::restoreOverrideCursor();
    return ok;
}

} // namespace skylore::backup
