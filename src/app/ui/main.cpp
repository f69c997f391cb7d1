// Skylore's program: loads the preferences, shows the main window and saves
// the preferences when it closes.
//
// The flight log itself cannot be opened by this version yet; the window says
// which log the program would open, and nothing more.
#include "GuiPrompt.h"
#include "Settings.h"
#include "SettingsStartup.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

using namespace skylore;

namespace {

QString StartupText(const TSettings& s) {
    const QString log = QDir::toNativeSeparators(s.AutoOpenFilenameExpanded);
    QString text = QStringLiteral("<h2>Skylore</h2>");
    if (s.AutoOpen) {
        text += QStringLiteral("<p>The flight log to open at start is<br><b>%1</b>%2.</p>")
                    .arg(log.toHtmlEscaped(),
                         QFileInfo::exists(s.AutoOpenFilenameExpanded) ? QString()
                                                                       : QStringLiteral(" (it does not exist yet)"));
    } else {
        text += QStringLiteral("<p>No flight log is opened at start.</p>");
    }
    text += QStringLiteral("<p>Airport file folder: <b>%1</b></p>")
                .arg(QDir::toNativeSeparators(s.DatabaseDirectoryExpanded).toHtmlEscaped());
    text += QStringLiteral("<p>This version of Skylore cannot open flight logs yet: "
                           "nothing has been opened or changed.</p>");
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brantwick"));
    QApplication::setApplicationName(QStringLiteral("Skylore2"));
    QApplication::setApplicationDisplayName(QStringLiteral("Skylore"));

    GuiPrompt prompt;
    SettingsStore store;
    TSettings& settings = GlobalSettings();
    LoadStartupSettings(settings, store, QDir::currentPath(), prompt);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Skylore"));
    auto* label = new QLabel(StartupText(settings));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setMargin(24);
    window.setCentralWidget(label);
    window.resize(640, 320);
    window.show();

    const int status = QApplication::exec();
    if (!SaveSettings(settings, store))
        prompt.ShowMessage(MessageKind::Error,
                           QStringLiteral("Your preferences could not be saved: %1").arg(store.LastError()));
    return status;
}
