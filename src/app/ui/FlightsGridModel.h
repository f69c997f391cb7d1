// The flights grid's model: the flights as the view shows them (filtered,
// sorted, grouped), as a tree whose top rows are the flights, or the groups
// with their flights and a footer row of the group's sums.
#pragma once

#include "FlightsView.h"
#include "GridLayout.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QFont>

namespace skylore {

class TFlightsDataSource;
struct TSettings;

// One look of grid rows: even, odd, selected and inactive selected.
struct TGridRowStyle {
    QFont Font;
    QBrush Text;
    QBrush Background;
};
struct TGridStyles {
    TGridRowStyle Even, Odd, Selected, Inactive;
    // The four styles of the settings (colours as the settings store them,
    // 0x00BBGGRR).
    static TGridStyles FromSettings(const TSettings& settings);
};

class TFlightsGridModel : public QAbstractItemModel {
public:
    enum TRowKind { Flight = 1, Group = 2, GroupFooter = 3 };

    explicit TFlightsGridModel(const TFlightsDataSource& source, QObject* parent = nullptr);

    const TGridLayout& Layout() const { return layout_; }
    // A new shape: columns, sorting and grouping as it says.
    void SetLayout(const TGridLayout& layout);
    const TGridFilter& Filter() const { return view_.Filter(); }
    void SetFilter(const TGridFilter& filter);
    // The data source's flights read again.
    void Refresh();
    const TFlightsView& View() const { return view_; }
    void SetStyles(const TGridStyles& styles);
    const TGridStyles& Styles() const { return styles_; }

    // The shown columns: model column n is the grid column Columns()[n].
    const std::vector<int>& Columns() const { return columns_; }
    int ColumnId(int section) const;
    int SectionOf(int columnId) const;

    TRowKind Kind(const QModelIndex& index) const;
    // The shown row (see TFlightsView) of a flight index; -1 otherwise.
    int ViewRow(const QModelIndex& index) const;
    int GroupOf(const QModelIndex& index) const;
    QModelIndex IndexOfViewRow(int row, int column = 0) const;
    QModelIndex IndexOfGroup(int group, int column = 0) const;
    // The flight id of a flight row; -1 otherwise.
    int FlightId(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text of a group row: "Caption : value  (0 Flights)".
    QString GroupText(int group) const;

private:
    void Rebuild();
    static quintptr Id(TRowKind kind, int index) { return (static_cast<quintptr>(kind) << 56) | static_cast<quintptr>(index); }
    static TRowKind KindOf(quintptr id) { return static_cast<TRowKind>(id >> 56); }
    static int IndexOf(quintptr id) { return static_cast<int>(id & ((quintptr(1) << 56) - 1)); }

    TFlightsView view_;
    TGridLayout layout_;
    TGridStyles styles_;
    std::vector<int> columns_;
    std::vector<int> leafGroupOfRow_; // grouped: the innermost group of each shown row
    std::vector<int> groupPosition_;  // row of each group within its parent
    std::vector<int> topGroups_;
};

} // namespace skylore
