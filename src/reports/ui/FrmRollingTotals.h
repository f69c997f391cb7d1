// TFrmRollingTotals: the hours of every window of W days over the last N
// days, as a list and as a line chart that can be saved, copied and
// previewed for printing.
#pragma once

#include "RollingTotals.h"

#include <QWidget>

#include <functional>
#include <memory>

class QChart;
class QChartView;
class QLineSeries;
class QListWidget;
class QMenu;
class QSpinBox;

namespace skylore {

class Prompt;
class TMemTables;
struct TSettings;

namespace reports {

class TFrmBrantwickPreview;

class TFrmRollingTotals : public QWidget {
public:
    TFrmRollingTotals(TMemTables& mem, TSettings& settings, Prompt& prompt, QWidget* parent = nullptr);
    ~TFrmRollingTotals() override;

    // "Calculate": stores W and N and fills the list and the chart.
    void Calculate();
    // Sets the fields from the settings and calculates (as when shown).
    void Refresh();

    // The chart menu's commands.
    bool SaveChart(const QString& name, const QString& filterExtension);
    void CopyChart();
    void PrintPreview();

    QListWidget* List() const { return list_; }
    QLineSeries* Series() const { return series_; }
    QLineSeries* LimitSeries() const { return limit_; }
    QSpinBox* WindowField() const { return window_; }
    QSpinBox* DaysField() const { return days_; }
    TFrmBrantwickPreview* Preview() const { return preview_.get(); }
    QMenu* ChartMenu() const { return menu_; }

    // The day the windows end on; today unless replaced (tests).
    std::function<double()> Today;
    // Name and filter extension for Save; the save dialog unless replaced.
    std::function<std::pair<QString, QString>()> AskSaveName;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMemTables& mem_;
    TSettings& settings_;
    Prompt& prompt_;
    QSpinBox* window_;
    QSpinBox* days_;
    QListWidget* list_;
    QChart* chart_;
    QChartView* view_;
    QLineSeries* series_;
    QLineSeries* limit_;
    QMenu* menu_;
    std::unique_ptr<TFrmBrantwickPreview> preview_;
};

} // namespace reports
} // namespace skylore
