// File - Export: the flights grid as shown, written to a spreadsheet, text,
// HTML or XML file.
//
// What is written is what the grid shows: the shown columns of the layout in
// their order, with their captions as the header, and the rows of the view in
// its order with every group expanded. A group starts with a line of its own
// ("Year: 2024 (12 Flights)") in the spreadsheet, the tab-separated text and
// the HTML table, and is an element around its flights in the XML file; the
// comma-separated file has the header and the flights only.
//
// - Excel (.xlsx): numbers as numbers, dates as dates, times of day as "hh:mm"
//   and hours:minutes durations as "[h]:mm" durations, so that sums work;
//   check boxes as TRUE/FALSE; groups as outline levels.
// - Text (.txt): UTF-8, one line per row, cells separated by a tab; a tab or
//   line break inside a cell becomes a blank.
// - CSV (.csv): UTF-8, RFC 4180 (commas, CRLF, quotes where needed).
// - HTML (.html, .htm): one table with a header row, also well-formed XML.
// - XML (.xml): one <Flight> element per row with a child element per column,
//   named after the column's grid name (GridLogbookFlightsDate, ...).
// The text formats hold the cells' texts as the grid shows them.
//
// Every file is written under a temporary name beside the target and renamed
// over it only once complete: a failed or cancelled export leaves the target
// as it was (no file, or the old one) and no half-written file behind.
#pragma once

#include "FlightsGridColumns.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace skylore {

class Prompt;
class TFlightsView;
struct TGridLayout;

enum class TExportFormat { Xlsx, Text, Csv, Html, Xml };

struct TExportFileType {
    TExportFormat Format;
    QString Filter;       // the save dialog's filter, e.g. "Microsoft Excel (*.xlsx)"
    QStringList Suffixes; // without the dot; the first is the default
};

// The file types of the export command's save dialog, in the dialog's order:
// Excel, Text, HTML and XML.
const std::vector<TExportFileType>& ExportDialogFileTypes();
// Those filters joined for the save dialog ("...;;...").
QString ExportDialogFilter();
// The format of a filter of the dialog; nothing for another text.
std::optional<TExportFormat> ExportFormatOfFilter(const QString& filter);
// The suffix the dialog adds to a name typed without one.
QString ExportDefaultSuffix(TExportFormat format);
// The format that an export file's name asks for by its suffix (any case):
// xlsx, txt, csv, html, htm, xml; nothing for another or no suffix.
std::optional<TExportFormat> ExportFormatOfFile(const QString& path);
// What the dialog's answer comes to: the format the file's suffix names, else
// the format of the chosen filter (Text when the filter is unknown).
TExportFormat ExportFormatFor(const QString& path, const QString& selectedFilter);

struct TExportResult {
    enum class TStatus { Written, Cancelled, Failed };
    TStatus Status = TStatus::Failed;
    int Flights = 0; // rows written
    QString Error;   // Failed: what went wrong and what to do, for the user

    bool Ok() const { return Status == TStatus::Written; }
};

// Writes the rows of `view` in the shown columns of `layout` to `path` in
// `format`. Reports progress to `prompt` and stops when it asks to cancel.
// Shows no message itself: the caller shows `Error`.
TExportResult ExportGrid(const TFlightsView& view, const TGridLayout& layout, TExportFormat format,
                         const QString& path, Prompt& prompt);

// Another grid written by the same writers: no groups, the rows in the
// grid's order.
struct TExportColumn {
    QString Caption;
    QString Name; // the XML element of the column
    TCellDisplay Display = TCellDisplay::Plain;
    bool TimeOfDay = false; // an hours:minutes value that is a clock time
    std::function<QString(const QVariant&)> Text; // the cell's text as shown
};

struct TExportTable {
    QString Title;   // the sheet's name (at most 31 characters) and the HTML title
    QString Root;    // the XML root element
    QString RowName; // the XML element of a row
    std::vector<TExportColumn> Columns;
    int RowCount = 0;
    std::function<QVariant(int row, int column)> Value; // column: index into Columns
};

TExportResult ExportTable(const TExportTable& table, TExportFormat format, const QString& path, Prompt& prompt);

// The caption of the progress report.
extern const char* const kExportProgressCaption;

} // namespace skylore
