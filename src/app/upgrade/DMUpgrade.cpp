#include "DMUpgrade.h"

#include "DM.h"
#include "LogUpgrade.h"
#include "Progress.h"

#include <QFile>

namespace skylore {

void InstallLogUpgrade(TDataModule1& dm, TUpgradeWindow window) {
    dm.UpgradeDatabase = [&dm, window](const QString& path, int, QString& kept, QString& error) {
        TUpgradeOptions options;
        if (!dm.UdbDataBaseLocations.DataBaseName().empty())
            options.LocationsPath = QFile::decodeName(dm.UdbDataBaseLocations.FilePath().c_str());
        TProgressState* state = window.State;
        if (state) {
            state->Status = QString::fromUtf8(upgrademsg::AlteringStructure);
            state->BarVisible = false;
            state->CancelVisible = true;
            state->Percentage = 0;
        }
        if (window.Show)
            window.Show();
        options.Events.Status = [&](const QString& status, bool bar) {
            if (state) {
                state->Status = status;
                state->BarVisible = bar;
                state->Percentage = 0;
            }
            if (window.Refresh)
                window.Refresh();
        };
        options.Events.Progress = [&](int percent) {
            if (state)
                state->Percentage = percent;
            if (window.Refresh)
                window.Refresh();
        };
        options.Events.Cancelled = [&] {
            if (window.Refresh)
                window.Refresh();
            return state && state->Cancelled();
        };
        TUpgradeResult result;
        try {
            result = UpgradeFlightLogFile(path, options);
        } catch (...) {
            if (window.Close)
                window.Close();
            throw;
        }
        if (window.Close)
            window.Close();
        kept = result.KeptOriginal;
        error = result.Error;
        return result.Ok();
    };
}

} // namespace skylore
