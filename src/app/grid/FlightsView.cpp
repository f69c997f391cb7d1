#include "FlightsView.h"

#include "DataProvider.h"
#include "FlightsGridColumns.h"
#include "Windows1252.h"
#include "udbCollation.h"

#include <algorithm>
#include <numeric>

namespace skylore {

namespace {

// A column's value prepared for comparing: numbers as numbers, text as its
// Windows-1252 bytes in the ANSI order.
struct TSortValue {
    bool Null = true;
    double Number = 0;
    std::string Text;
    bool IsText = false;
};

TSortValue Prepare(const QVariant& v) {
    TSortValue s;
    if (!v.isValid() || v.isNull())
        return s;
    s.Null = false;
    if (v.typeId() == QMetaType::QString) {
        s.IsText = true;
        const QString text = v.toString();
        s.Text = EncodeWindows1252(text).value_or(text.toStdString());
        if (s.Text.empty())
            s.Null = true;
    } else {
        s.Number = v.toDouble();
    }
    return s;
}

int Compare(const TSortValue& a, const TSortValue& b) {
    if (a.Null || b.Null)
        return a.Null == b.Null ? 0 : (a.Null ? -1 : 1);
    if (a.IsText || b.IsText)
        return udb::CompareAnsi(a.Text, b.Text, false, false);
    return a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
}

} // namespace

void TFlightsView::Rebuild() {
    rows_.clear();
    groupList_.clear();
    const int count = source_.RecordCount();
    rows_.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        if (filter_.Accepts([&](int column) { return source_.Value(r, column); }))
            rows_.push_back(r);

    // Grouped columns come first (in the direction the sort gives them),
    // then the sort keys.
    std::vector<TGridSortKey> keys;
    for (int g : groups_) {
        bool ascending = true;
        for (const TGridSortKey& s : sort_)
            if (s.Id == g)
                ascending = s.Ascending;
        keys.push_back({g, ascending});
    }
    for (const TGridSortKey& s : sort_)
        if (std::find(groups_.begin(), groups_.end(), s.Id) == groups_.end())
            keys.push_back(s);

    if (!keys.empty()) {
        // One prepared value per key and shown row, then an index sort.
        std::vector<std::vector<TSortValue>> values(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            values[k].reserve(rows_.size());
            for (int r : rows_)
                values[k].push_back(Prepare(source_.Value(r, keys[k].Id)));
        }
        std::vector<std::size_t> order(rows_.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const int c = Compare(values[k][a], values[k][b]);
                if (c != 0)
                    return keys[k].Ascending ? c < 0 : c > 0;
            }
            return false;
        });
        std::vector<int> sorted;
        sorted.reserve(rows_.size());
        for (std::size_t i : order)
            sorted.push_back(rows_[i]);
        rows_ = std::move(sorted);
    }
    BuildGroups();
}

void TFlightsView::BuildGroups() {
    if (groups_.empty())
        return;
    // Splits the rows [first, first + count) by the column of `level`.
    std::function<void(int, int, int, int)> split = [&](int level, int first, int count, int parent) {
        const int column = groups_[static_cast<std::size_t>(level)];
        int start = first;
        while (start < first + count) {
            const TSortValue value = Prepare(source_.Value(rows_[static_cast<std::size_t>(start)], column));
            int end = start + 1;
            while (end < first + count &&
                   Compare(Prepare(source_.Value(rows_[static_cast<std::size_t>(end)], column)), value) == 0)
                ++end;
            TGroup g;
            g.Column = column;
            g.Level = level;
            g.Value = source_.Value(rows_[static_cast<std::size_t>(start)], column);
            g.FirstRow = start;
            g.RowCount = end - start;
            g.Parent = parent;
            const int index = static_cast<int>(groupList_.size());
            groupList_.push_back(g);
            if (parent >= 0)
                groupList_[static_cast<std::size_t>(parent)].Children.push_back(index);
            if (level + 1 < static_cast<int>(groups_.size()))
                split(level + 1, start, end - start, index);
            start = end;
        }
    };
    split(0, 0, RowCount(), -1);
}

std::vector<int> TFlightsView::TopGroups() const {
    std::vector<int> top;
    for (std::size_t i = 0; i < groupList_.size(); ++i)
        if (groupList_[i].Parent < 0)
            top.push_back(static_cast<int>(i));
    return top;
}

QVariant TFlightsView::Value(int row, int column) const {
    return source_.Value(RecordAt(row), column);
}

int TFlightsView::RowOfFlight(int flightId) const {
    for (int row = 0; row < RowCount(); ++row)
        if (source_.Value(RecordAt(row), colFlightID).toInt() == flightId)
            return row;
    return -1;
}

QVariant TFlightsView::GroupValue(int group, int column) const {
    const TGroup& g = groupList_[static_cast<std::size_t>(group)];
    return RangeValue(column, g.FirstRow, g.RowCount);
}

QVariant TFlightsView::RangeValue(int column, int first, int count) const {
    const TGridColumnDef* def = FindGridColumn(column);
    if (!def || def->Footer == TFooterKind::None)
        return {};
    if (def->Footer == TFooterKind::Count)
        return static_cast<qlonglong>(count);
    if (def->Footer == TFooterKind::SumInteger) {
        qlonglong sum = 0;
        for (int row = first; row < first + count; ++row) {
            const QVariant v = Value(row, column);
            if (v.isValid())
                sum += v.toLongLong();
        }
        return sum;
    }
    double sum = 0;
    for (int row = first; row < first + count; ++row) {
        const QVariant v = Value(row, column);
        if (v.isValid())
            sum += v.toDouble();
    }
    return sum;
}

} // namespace skylore
