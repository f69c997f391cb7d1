// The shape of the flights grid as the user leaves it: column order, widths,
// captions and visibility, band captions and visibility, sorting and
// grouping. Kept in the log file as JSON of our own
// ({"format": "skylore-grid-layout", "version": 1, ...}); anything else is
// not a layout of this grid and is ignored by whoever reads it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace skylore {

struct TGridLayoutColumn {
    int Id = -1;
    QString Caption;
    bool Visible = false;
    int Width = 0; // pixels; 0 for the view's own choice
    bool operator==(const TGridLayoutColumn&) const = default;
};

struct TGridLayoutBand {
    QString Caption;
    bool Visible = true;
    bool operator==(const TGridLayoutBand&) const = default;
};

struct TGridSortKey {
    int Id = -1;
    bool Ascending = true;
    bool operator==(const TGridSortKey&) const = default;
};

struct TGridLayout {
    std::vector<TGridLayoutBand> Bands;     // one per band, in band order
    std::vector<TGridLayoutColumn> Columns; // every column; within a band in shown order
    std::vector<TGridSortKey> Sort;
    std::vector<int> Groups; // grouped columns, outermost first
    bool GroupByBox = false;

    // The built-in shape: decimal time columns shown, hours:minutes hidden,
    // sorted by date and off-blocks.
    static TGridLayout Factory();

    TGridLayoutColumn* Column(int id);
    const TGridLayoutColumn* Column(int id) const;
    // The visible columns of visible bands in the order the grid shows them.
    std::vector<int> ShownColumns() const;
    // Moves a column before another of the same band (or to the band's end
    // with -1); false when they are in different bands.
    bool MoveColumn(int id, int before);

    // Shows one column of each decimal/hours:minutes pair: with decimal
    // hours the decimal column takes the pair's visibility, otherwise the
    // hours:minutes one; the other is hidden.
    void ApplyTimeDisplayMode(bool decimalHours);
    // Whether the column chooser offers the column in that mode.
    static bool Offered(int id, bool decimalHours);

    QByteArray Serialize() const;
    // Nothing when the bytes are not a layout of the flights grid. Columns
    // the grid does not know are dropped; columns the bytes leave out come
    // back hidden, at the end of their band.
    static std::optional<TGridLayout> Deserialize(const QByteArray& bytes);

    bool operator==(const TGridLayout&) const = default;
};

// The captions of the sixteen user fields as the layout names them: the four
// time fields (the decimal or the hours:minutes column, as the time display
// shows them), then the four check boxes, the four integers and the four
// numbers.
QStringList UserFieldCaptions(const TGridLayout& layout, bool decimalHours);

} // namespace skylore
