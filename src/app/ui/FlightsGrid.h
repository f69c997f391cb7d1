// The flights grid: bands above the column headers, a text filter under
// each header ("*" and "?" wildcards), the flights or their groups with
// group footers, the footer with the sums of all shown flights, a group-by
// box and a filter bar. It never edits a flight.
#pragma once

#include "FlightsGridModel.h"

#include <QHeaderView>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <map>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace skylore {

class Prompt;
class TGridHeader;
class TGridFooter;

// The tree that shows the rows; it passes the grid's keys on.
class TGridTree : public QTreeView {
public:
    using QTreeView::QTreeView;
    std::function<bool(QKeyEvent*)> OnKey;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TFlightsGrid : public QWidget {
public:
    TFlightsGrid(const TFlightsDataSource& source, Prompt& prompt, QWidget* parent = nullptr);
    ~TFlightsGrid() override;

    TFlightsGridModel& Model() { return *model_; }
    TGridTree* Tree() const { return tree_; }
    TGridHeader* Header() const { return header_; }
    // The filter text under a shown column; nullptr for another column.
    QLineEdit* FilterEdit(int columnId) const;

    // The grid's shape now, widths included.
    TGridLayout CurrentLayout() const;
    void ApplyLayout(const TGridLayout& layout);
    void ApplyTimeDisplayMode(bool decimalHours);
    bool DecimalHours() const { return decimalHours_; }
    void SetStyles(const TGridStyles& styles);

    const TGridFilter& Filter() const { return model_->Filter(); }
    void SetFilter(const TGridFilter& filter);
    void ClearFilter() { SetFilter(TGridFilter()); }
    // The filter builder on the grid's filter.
    void EditFilter();

    // The data source's flights read again; the focused flight stays focused.
    void Refresh();

    // The focused flight's id, -1 when no flight row is focused.
    int FocusedFlightId() const;
    // Focuses the flight (opening its groups); false when it is not shown.
    bool FocusFlight(int flightId);
    // Focuses a shown row (opening its groups); false when there is none.
    bool FocusViewRow(int row);
    void FocusFirst();
    void FocusLast();
    void FocusNext();
    void FocusPrior();

    void FullExpand();
    void FullCollapse();
    void SortBy(int columnId, bool ascending);
    void GroupBy(int columnId);
    void Ungroup(int columnId);
    void HideColumn(int columnId);
    void ShowColumn(int columnId);
    void HideBand(int band);
    void SetColumnCaption(int columnId, const QString& caption);
    void SetBandCaption(int band, const QString& caption);
    bool GroupByBoxVisible() const;
    void SetGroupByBoxVisible(bool visible);
    // The column chooser: every offered column with a tick for the shown ones.
    void ShowColumnChooser();

    // The selected flight rows as tab-separated text with the captions first.
    QString SelectedText() const;
    void CopySelection() const;

    // Column under a header position, band under it, and whether the
    // position is on the band row.
    int ColumnAt(const QPoint& headerPos) const;
    int BandAt(const QPoint& headerPos) const;

    // A double click on a cell or Enter on a flight.
    std::function<void()> OnEditFlight;
    std::function<void()> OnInsertKey;
    std::function<void()> OnDeleteKey;
    // Right clicks: on a flight row, on a column header, on a band.
    std::function<void(const QPoint& global)> OnRowMenu;
    std::function<void(const QPoint& global, int columnId)> OnColumnMenu;
    std::function<void(const QPoint& global, int band)> OnBandMenu;
    // The shape or the filter changed (for whoever shows it elsewhere).
    std::function<void()> OnChanged;

private:
    void ModelReset(int focusFlight);
    void UpdateWidths();
    void UpdateGroupBox();
    void UpdateFilterBar();
    void Changed();

    const TFlightsDataSource& source_;
    Prompt* prompt_;
    TFlightsGridModel* model_;
    TGridTree* tree_;
    TGridHeader* header_;
    TGridFooter* footer_;
    QWidget* groupBox_;
    QHBoxLayout* groupBoxLayout_;
    QWidget* filterBar_;
    QCheckBox* filterActive_;
    QLabel* filterText_;
    QPushButton* filterClear_;
    std::map<int, int> widths_; // column id -> width
    bool decimalHours_ = true;
    bool applying_ = false;
};

} // namespace skylore
