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
    QString Filter; // the name filter chosen
};

// Nothing when the user cancelled. `extraFilter` (with the suffix a name
// typed without one gets under it) is offered after the grid's file types.
std::optional<TExportChoice> AskExportFile(QWidget* parent, const QString& title, const QString& folder,
                                           const QString& extraFilter = {}, const QString& extraSuffix = {});

} // namespace skylore
