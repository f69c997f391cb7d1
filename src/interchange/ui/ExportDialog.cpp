#include "ExportDialog.h"

#include <QFileDialog>

namespace skylore {

std::optional<TExportChoice> AskExportFile(QWidget* parent, const QString& title, const QString& folder,
                                           const QString& extraFilter, const QString& extraSuffix) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(extraFilter.isEmpty() ? ExportDialogFilter()
                                               : ExportDialogFilter() + QStringLiteral(";;") + extraFilter);
    dialog.setDirectory(folder);
    // A name typed without an extension gets the chosen type's, before the
    // dialog asks about overwriting.
    dialog.setDefaultSuffix(ExportDefaultSuffix(TExportFormat::Xlsx));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        if (const auto format = ExportFormatOfFilter(filter))
            dialog.setDefaultSuffix(ExportDefaultSuffix(*format));
        else if (!extraFilter.isEmpty() && filter == extraFilter)
            dialog.setDefaultSuffix(extraSuffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    const QString filter = dialog.selectedNameFilter();
    return TExportChoice{path, ExportFormatFor(path, filter), filter};
}

} // namespace skylore
