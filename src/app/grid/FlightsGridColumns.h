// The flights grid as a grid: its bands and columns with their captions,
// how each column shows its values and what its footer sums.
#pragma once

#include "ColumnIDs.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace skylore {

enum class TCellDisplay {
    Plain,        // numbers in their default text form, text as it is
    Date,         // the short date format
    HoursMinutes, // a time of day or a duration as hours:minutes
    Check,        // a check box, no mark for false
    Attachment,   // the paper clip
};

enum class TFooterKind { None, Count, SumDecimal, SumHoursMinutes, SumInteger };

struct TGridColumnDef {
    TColumnID Id;
    QString Name;    // "GridLogbookFlights" + suffix
    QString Caption; // the built-in caption
    int Band;        // index into FlightsGridBands()
    bool Visible;    // in the built-in layout
    bool Offered;    // offered in the column chooser
    TCellDisplay Display;
    TFooterKind Footer;
};

// Band captions in order; band 0 ("ID") is hidden and never offered.
const std::vector<QString>& FlightsGridBands();
// The columns in their built-in order.
const std::vector<TGridColumnDef>& FlightsGridColumnDefs();
const TGridColumnDef* FindGridColumn(int id);

// The eight time quantities: a decimal column and its hours:minutes twin.
struct TTimePair {
    TColumnID Decimal;
    TColumnID HoursMinutes;
};
const std::vector<TTimePair>& TimeColumnPairs();
// The twin of a column of a time pair; -1 for any other column.
int TimeTwin(int id);

// A cell's text as the grid shows it (an empty cell gives an empty text).
QString CellText(int id, const QVariant& value);
// A footer or group-footer value as shown: counts with "0 Flights" /
// "0 Flight(s)", decimal sums as "0.0#", hours:minutes sums past 24 hours
// without wrapping, integer sums as "0".
QString FooterText(int id, const QVariant& sum, bool groupFooter);

// A date value in the short date format; a time value as "hh:nn".
QString DateText(double date);
QString TimeText(double time);

} // namespace skylore
