// The writers behind ExportGrid, one per format, fed in order: the header,
// then rows and the beginnings and ends of groups, then Finish (or Discard).
#pragma once

#include "FlightsGridColumns.h"
#include "GridExport.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace skylore::exporting {

struct TColumn {
    int Id = -1;
    QString Caption; // the layout's caption
    QString Name;    // the grid name, "GridLogbookFlights..."
    TCellDisplay Display = TCellDisplay::Plain;
    bool TimeOfDay = false; // an hours:minutes value that is a clock time
    // The cell's text; the flights grid's text of the column Id when unset.
    std::function<QString(const QVariant&)> Text;
};

// A cell's text as the grid shows it.
QString ColumnText(const TColumn& column, const QVariant& value);

// What the file calls the grid and its rows: the spreadsheet's sheet and
// the HTML title, the XML root element and the XML row element.
struct TExportNames {
    QString Title = QStringLiteral("Flights");
    QString Root = QStringLiteral("GridLogbookFlights");
    QString Row = QStringLiteral("Flight");
};

struct TGroupStart {
    int Level = 0;
    QString ColumnName; // grid name of the grouped column
    QString Caption;    // caption of the grouped column
    QString ValueText;  // the value as the grid shows it
    int Flights = 0;
    QString Text; // "Caption: value (N Flights)"
};

class TWriter {
public:
    virtual ~TWriter() = default;
    // Creates the temporary file beside the target; false with `error` set.
    virtual bool Open(QString& error) = 0;
    virtual void Header(const std::vector<TColumn>& columns) = 0;
    virtual void GroupStart(const TGroupStart& group) = 0;
    virtual void GroupEnd() {}
    // One row: a value for each column given to Header, in that order.
    virtual void Row(const std::vector<QVariant>& values) = 0;
    // Completes the file and puts it in the target's place; false with
    // `error` set (the target then stays as it was).
    virtual bool Finish(QString& error) = 0;
    // Drops what was written; the target stays as it was.
    virtual void Discard() = 0;
};

// The grid's depth of grouping: how many grouped columns the view has.
// `lineCount` counts the header, the group lines and the rows.
std::unique_ptr<TWriter> MakeXlsxWriter(const QString& path, int groupDepth, qint64 lineCount,
                                        const TExportNames& names = {});
std::unique_ptr<TWriter> MakeTextWriter(TExportFormat format, const QString& path, const TExportNames& names = {});

// The error text for a file that cannot be written.
QString CannotWrite(const QString& path, const QString& reason);

} // namespace skylore::exporting
