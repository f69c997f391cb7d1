// Skylore's program: loads the preferences, creates the memory tables, the
// main window and the data module in their order, opens the airport file
// and the last flight log, and runs until the main window closes; then the
// preferences are written back.
//
// On the first start (no log at the auto-open path) it offers to create an
// empty log there, and puts the bundled airport file into the database
// folder when none is there.
#include "DM.h"
#include "DataProvider.h"
#include "FirstStart.h"
#include "FrmMain.h"
#include "DMPassword.h"
#include "LogRepair.h"
#include "DMUpgrade.h"
#include "FrmProgress.h"
#include "GuiPrompt.h"
#include "MemTables.h"
#include "Settings.h"
#include "SettingsStartup.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace skylore;

namespace {

// A termination request (logging out, shutting down) ends the program the
// way closing its window does, without the question: the layout is stored,
// the log closed and the preferences written.
int terminationPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[1], &byte, 1);
}

void EndOnTerminationSignals(TFrmMain& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(terminationPipe[0], &byte, 1);
        window.SkipQuitConfirmation = true;
        window.close();
        QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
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

    // The memory tables and the grid's data source exist before any window.
    TMemTables memTables;
    TFlightsDataSource flightsDataSource(memTables);

    // First start: no log yet at the auto-open path.
    OfferNewLogAtFirstStart(settings, BundledLocationsFile(), prompt);

    TFrmProgress progress;
    TDataModule1 dm(memTables, flightsDataSource, prompt);
    InstallLogUpgrade(dm, {&progress.State(), [&] { progress.ShowProgress(); },
                           [&] {
                               progress.UpdateFromState();
                               QApplication::processEvents();
                           },
                           [&] { progress.CloseProgress(); }});
    InstallPasswordCheck(dm);
    InstallRepairOffer(dm);
    dm.OpenAtStart(settings);

    TFrmMain window(dm, flightsDataSource, settings, prompt);
    window.Store = &store;
    EndOnTerminationSignals(window);
    window.show();

    const int status = QApplication::exec();
    try {
        dm.CloseFlightLog();
    } catch (const std::exception&) {
    }
    if (!SaveSettings(settings, store))
        prompt.ShowMessage(MessageKind::Error,
                           QStringLiteral("Your preferences could not be saved: %1").arg(store.LastError()));
    return status;
}
