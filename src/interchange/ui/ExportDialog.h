// The save dialog of the grids' export commands: the file types of the
// export, a name typed without an extension getting the chosen type's.
#pragma once

#include "GridExport.h"

#include <QString>

#include <optional>

class QWidget;

namespace skylore {

struct TExportChoice {
    QString Path;
    TExportFormat Format = TExportFormat::Xlsx;
};

// Nothing when the user cancelled.
std::optional<TExportChoice> AskExportFile(QWidget* parent, const QString& title, const QString& folder);

} // namespace skylore
