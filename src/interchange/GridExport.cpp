#include "GridExport.h"

#include "ExportWriters.h"
#include "FlightsGridColumns.h"
#include "FlightsView.h"
#include "GridLayout.h"
#include "Prompt.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace skylore {

const char* const kExportProgressCaption = "Exporting flights";

const std::vector<TExportFileType>& ExportDialogFileTypes() {
    static const std::vector<TExportFileType> types = {
        {TExportFormat::Xlsx, QStringLiteral("Microsoft Excel (*.xlsx)"), {QStringLiteral("xlsx")}},
        {TExportFormat::Text, QStringLiteral("Text (*.txt)"), {QStringLiteral("txt")}},
        {TExportFormat::Html,
         QStringLiteral("HTML (*.html *.htm)"),
         {QStringLiteral("html"), QStringLiteral("htm")}},
        {TExportFormat::Xml, QStringLiteral("XML (*.xml)"), {QStringLiteral("xml")}},
    };
    return types;
}

QString ExportDialogFilter() {
    QStringList filters;
    for (const TExportFileType& t : ExportDialogFileTypes())
        filters << t.Filter;
    return filters.join(QStringLiteral(";;"));
}

std::optional<TExportFormat> ExportFormatOfFilter(const QString& filter) {
    for (const TExportFileType& t : ExportDialogFileTypes())
        if (t.Filter == filter)
            return t.Format;
    return std::nullopt;
}

QString ExportDefaultSuffix(TExportFormat format) {
    switch (format) {
    case TExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case TExportFormat::Text:
        return QStringLiteral("txt");
    case TExportFormat::Csv:
        return QStringLiteral("csv");
    case TExportFormat::Html:
        return QStringLiteral("html");
    case TExportFormat::Xml:
        return QStringLiteral("xml");
    }
    return QStringLiteral("txt");
}

std::optional<TExportFormat> ExportFormatOfFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return TExportFormat::Xlsx;
    if (suffix == QLatin1String("txt"))
        return TExportFormat::Text;
    if (suffix == QLatin1String("csv"))
        return TExportFormat::Csv;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return TExportFormat::Html;
    if (suffix == QLatin1String("xml"))
        return TExportFormat::Xml;
    return std::nullopt;
}

TExportFormat ExportFormatFor(const QString& path, const QString& selectedFilter) {
    if (const auto byName = ExportFormatOfFile(path))
        return *byName;
    return ExportFormatOfFilter(selectedFilter).value_or(TExportFormat::Text);
}

namespace exporting {

QString ColumnText(const TColumn& column, const QVariant& value) {
    return column.Text ? column.Text(value) : CellText(column.Id, value);
}

QString CannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write the export file \"%1\": %2. Choose a folder you can write to, "
                          "with room on its disk, and export again.")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace exporting

namespace {

using namespace exporting;

std::vector<TColumn> ExportColumns(const TGridLayout& layout) {
    std::vector<TColumn> columns;
    for (int id : layout.ShownColumns()) {
        const TGridColumnDef* def = FindGridColumn(id);
        const TGridLayoutColumn* shown = layout.Column(id);
        if (!def || !shown)
            continue;
        columns.push_back({id, shown->Caption, def->Name, def->Display, false, {}});
    }
    return columns;
}

TGroupStart GroupStartOf(const TGridLayout& layout, const TFlightsView::TGroup& g) {
    TGroupStart s;
    s.Level = g.Level;
    const TGridColumnDef* def = FindGridColumn(g.Column);
    const TGridLayoutColumn* column = layout.Column(g.Column);
    s.ColumnName = def ? def->Name : QString();
    s.Caption = column ? column->Caption : (def ? def->Caption : QString());
    s.ValueText = CellText(g.Column, g.Value);
    s.Flights = g.RowCount;
    s.Text = QStringLiteral("%1: %2 (%3)")
                 .arg(s.Caption, s.ValueText, FooterText(colDate, QVariant(g.RowCount), false));
    return s;
}

std::unique_ptr<TWriter> MakeWriter(TExportFormat format, const QString& path, const TFlightsView& view) {
    if (format == TExportFormat::Xlsx) {
        const qint64 lines = 1 + static_cast<qint64>(view.Groups().size()) + view.RowCount();
        return MakeXlsxWriter(path, static_cast<int>(view.GroupColumns().size()), lines);
    }
    return MakeTextWriter(format, path);
}

// Progress is told and cancel polled every this many rows.
constexpr int kProgressStep = 500;

} // namespace

TExportResult ExportGrid(const TFlightsView& view, const TGridLayout& layout, TExportFormat format,
                         const QString& path, Prompt& prompt) {
    TExportResult result;
    const std::vector<TColumn> columns = ExportColumns(layout);
    if (columns.empty()) {
        result.Error = QStringLiteral("The grid shows no column, so there is nothing to export. "
                                      "Show at least one column and export again.");
        return result;
    }
    const QString caption = QString::fromLatin1(kExportProgressCaption);
    const int total = view.RowCount();
    std::unique_ptr<TWriter> writer;
    try {
        writer = MakeWriter(format, path, view);
        if (!writer->Open(result.Error))
            return result;
        writer->Header(columns);

        const auto& groups = view.Groups();
        std::size_t nextGroup = 0;
        std::vector<const TFlightsView::TGroup*> open;
        std::vector<QVariant> values(columns.size());
        for (int row = 0; row < total; ++row) {
            if (row % kProgressStep == 0) {
                prompt.ReportProgress(row, total, caption);
                if (prompt.CancelRequested()) {
                    writer->Discard();
                    result.Status = TExportResult::TStatus::Cancelled;
                    return result;
                }
            }
            while (!open.empty() && open.back()->FirstRow + open.back()->RowCount <= row) {
                writer->GroupEnd();
                open.pop_back();
            }
            // Groups are listed outer before inner and by their first row.
            while (nextGroup < groups.size() && groups[nextGroup].FirstRow == row) {
                writer->GroupStart(GroupStartOf(layout, groups[nextGroup]));
                open.push_back(&groups[nextGroup]);
                ++nextGroup;
            }
            for (std::size_t c = 0; c < columns.size(); ++c)
                values[c] = view.Value(row, columns[c].Id);
            writer->Row(values);
        }
        for (; !open.empty(); open.pop_back())
            writer->GroupEnd();
        if (prompt.CancelRequested()) {
            writer->Discard();
            result.Status = TExportResult::TStatus::Cancelled;
            return result;
        }
        if (!writer->Finish(result.Error))
            return result;
    } catch (const std::exception& e) {
        if (writer)
            writer->Discard();
        result.Error = CannotWrite(path, QString::fromLocal8Bit(e.what()));
        return result;
    }
    prompt.ReportProgress(total, total, caption);
    result.Status = TExportResult::TStatus::Written;
    result.Flights = total;
    return result;
}

} // namespace skylore

namespace skylore {

TExportResult ExportTable(const TExportTable& table, TExportFormat format, const QString& path, Prompt& prompt) {
    using namespace exporting;
    TExportResult result;
    std::vector<TColumn> columns;
    for (const TExportColumn& c : table.Columns)
        columns.push_back({-1, c.Caption, c.Name, c.Display, c.TimeOfDay, c.Text});
    if (columns.empty()) {
        result.Error = QStringLiteral("The grid shows no column, so there is nothing to export. "
                                      "Show at least one column and export again.");
        return result;
    }
    const TExportNames names{table.Title, table.Root, table.RowName};
    const QString caption = QStringLiteral("Exporting %1").arg(table.Title.toLower());
    std::unique_ptr<TWriter> writer;
    try {
        writer = format == TExportFormat::Xlsx ? MakeXlsxWriter(path, 0, 1 + table.RowCount, names)
                                               : MakeTextWriter(format, path, names);
        if (!writer->Open(result.Error))
            return result;
        writer->Header(columns);
        std::vector<QVariant> values(columns.size());
        for (int row = 0; row < table.RowCount; ++row) {
            if (row % kProgressStep == 0) {
                prompt.ReportProgress(row, table.RowCount, caption);
                if (prompt.CancelRequested()) {
                    writer->Discard();
                    result.Status = TExportResult::TStatus::Cancelled;
                    return result;
                }
            }
            for (std::size_t c = 0; c < columns.size(); ++c)
                values[c] = table.Value(row, static_cast<int>(c));
            writer->Row(values);
        }
        if (!writer->Finish(result.Error))
            return result;
    } catch (const std::exception& e) {
        if (writer)
            writer->Discard();
        result.Error = CannotWrite(path, QString::fromLocal8Bit(e.what()));
        return result;
    }
    prompt.ReportProgress(table.RowCount, table.RowCount, caption);
    result.Status = TExportResult::TStatus::Written;
    result.Flights = table.RowCount;
    return result;
}

} // namespace skylore
