// The flights as the grid shows them: the flights that pass the filter,
// sorted, cut into groups with their counts and sums, and the footer sums.
// It reads the grid's data source and copies no flight: a shown row is an
// index into the flights memory table.
#pragma once

#include "GridFilter.h"
#include "GridLayout.h"

#include <QVariant>

#include <functional>
#include <vector>

namespace skylore {

class TFlightsDataSource;

class TFlightsView {
public:
    // A group of rows that share the value of a grouped column; groups of
    // inner levels are nested in the rows of their outer group.
    struct TGroup {
        int Column = -1;
        int Level = 0;
        QVariant Value;
        int FirstRow = 0; // into the shown rows
        int RowCount = 0;
        int Parent = -1;           // index into Groups(); -1 at the top level
        std::vector<int> Children; // indices into Groups()
    };

    explicit TFlightsView(const TFlightsDataSource& source) : source_(source) {}

    void SetSort(std::vector<TGridSortKey> sort) { sort_ = std::move(sort); }
    void SetGroups(std::vector<int> groups) { groups_ = std::move(groups); }
    void SetFilter(TGridFilter filter) { filter_ = std::move(filter); }
    const TGridFilter& Filter() const { return filter_; }
    const std::vector<int>& GroupColumns() const { return groups_; }
    const std::vector<TGridSortKey>& Sort() const { return sort_; }

    // Reads the data source again and applies filter, sorting and grouping.
    void Rebuild();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The data-source record of a shown row.
    int RecordAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    QVariant Value(int row, int column) const;
    // The shown row of a flight; -1 when the filter hides it.
    int RowOfFlight(int flightId) const;

    const std::vector<TGroup>& Groups() const { return groupList_; }
    std::vector<int> TopGroups() const;

    // Footer values over the shown rows, and over a group's rows: a count
    // for the date column, sums for the columns with footers; invalid for
    // the others.
    QVariant FooterValue(int column) const { return RangeValue(column, 0, RowCount()); }
    QVariant GroupValue(int group, int column) const;

private:
    QVariant RangeValue(int column, int first, int count) const;
    void BuildGroups();

    const TFlightsDataSource& source_;
    std::vector<TGridSortKey> sort_;
    std::vector<int> groups_;
    TGridFilter filter_;
    std::vector<int> rows_;
    std::vector<TGroup> groupList_;
};

} // namespace skylore
