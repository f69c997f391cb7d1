#include "ExportDialog.h"

#include <QFileDialog>

namespace skylore {

std::optional<TExportChoice> AskExportFile(QWidget* parent, const QString& title, const QString& folder) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(ExportDialogFilter());
    dialog.setDirectory(folder);
    // A name typed without an extension gets the chosen type's, before the
    // dialog asks about overwriting.
    dialog.setDefaultSuffix(ExportDefaultSuffix(TExportFormat::Xlsx));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        if (const auto format = ExportFormatOfFilter(filter))
            dialog.setDefaultSuffix(ExportDefaultSuffix(*format));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    return TExportChoice{path, ExportFormatFor(path, dialog.selectedNameFilter())};
}

} // namespace skylore
