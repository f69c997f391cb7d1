// The employment history, the simulator training record and the summary by
// aircraft type.
#pragma once

#include "LogbookData.h"
#include "Paginator.h"
#include "ReportDocument.h"
#include "ReportSources.h"

#include <QStringList>

#include <vector>

namespace skylore {
class TRowSource;
}

namespace skylore::reports {

struct TEmploymentRecord {
    QString Name, Address1, Address2, Address3, StaffNumber;
    double Start = 0, End = 0; // 0: not recorded
};
// The rows of Employment_History, newest start date first.
std::vector<TEmploymentRecord> ReadEmploymentHistory(TRowSource& history);

// Texts and furniture every report shares.
struct TReportCommon {
    QString Paper = QStringLiteral("A4");
    QString PilotName, LicenceNumber;
    double PrintedAt = 0;
    bool Decimal = true;
    QString FilterText = QStringLiteral("All Records");
};

// A4 portrait, 12.7 mm margins: one block per employer. Without rows it
// prints one page with its header and footer.
class TEmploymentReport : public TReportDocument {
public:
    TEmploymentReport(std::vector<TEmploymentRecord> rows, TReportCommon common);
    QString Title() const override { return QStringLiteral("Employment History"); }
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Portrait; }
    QPageSize PageSize() const override { return ReportPageSize(common_.Paper); }
    int PageCount() const override { return static_cast<int>(pages_.size()); }
    void PaintPage(QPainter& painter, int index) override;
    const std::vector<TPageSpan>& Pages() const { return pages_; }

private:
    std::vector<TEmploymentRecord> rows_;
    TReportCommon common_;
    std::vector<TPageSpan> pages_;
};

struct TSimulatorSums {
    double Decimal = 0, Clock = 0;
};

// Landscape, 10 mm margins: one line (or more, wrapped) per session, with
// "This page:", "Brought forward:" and "Totals:" of the durations.
class TSimulatorReport : public TReportDocument {
public:
    TSimulatorReport(std::vector<TSimSessionRecord> rows, TReportCommon common, TSimulatorSums carried = {});
    QString Title() const override { return QStringLiteral("Simulator Training"); }
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Landscape; }
    QPageSize PageSize() const override { return ReportPageSize(common_.Paper); }
    int PageCount() const override { return static_cast<int>(pages_.size()); }
    void PaintPage(QPainter& painter, int index) override;
    bool HadUnprintableValue() const override { return unprintable_; }

    struct TPage {
        TPageSpan Rows;
        TSimulatorSums ThisPage, BroughtForward, Totals;
    };
    const std::vector<TPage>& Pages() const { return pages_; }
    // A duration as the detail line writes it, and a sum as the footer does.
    QString DurationText(double decimal, double clock);
    QString SumText(const TSimulatorSums& sums);
    QString SignatureName() const;

private:
    std::vector<TSimSessionRecord> rows_;
    std::vector<std::pair<QStringList, QStringList>> wrapped_; // practice and remarks lines
    TReportCommon common_;
    std::vector<TPage> pages_;
    bool unprintable_ = false;
};

// The sessions within `range`, with the sums of those before it carried.
std::unique_ptr<TSimulatorReport> MakeSimulatorReport(const std::vector<TSimSessionRecord>& sessions,
                                                      const TDateRange& range, TReportCommon common,
                                                      QString* refusal);

struct TTypeSummaryLine {
    QString Type, Description; // "(no type)" for flights without a type or aircraft
    std::int64_t Flights = 0, Landings = 0;
    std::array<double, ltCount> Decimal{}, Clock{};
    double LastFlown = 0;
};
// One line per aircraft type in ICAO order, "(no type)" last.
std::vector<TTypeSummaryLine> SummariseByType(const std::vector<const TFlight*>& flights);

// Portrait: the summary lines and a final "Totals:" line.
class TTypeSummaryReport : public TReportDocument {
public:
    TTypeSummaryReport(std::vector<TTypeSummaryLine> lines, TReportCommon common);
    QString Title() const override { return QStringLiteral("Summary by aircraft type"); }
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Portrait; }
    QPageSize PageSize() const override { return ReportPageSize(common_.Paper); }
    int PageCount() const override { return static_cast<int>(pages_.size()); }
    void PaintPage(QPainter& painter, int index) override;
    bool HadUnprintableValue() const override { return unprintable_; }
    // The texts of a line, one per column; the totals line with `totals`.
    QStringList LineTexts(const TTypeSummaryLine& line);
    const TTypeSummaryLine& Totals() const { return totals_; }

private:
    std::vector<TTypeSummaryLine> lines_;
    TTypeSummaryLine totals_;
    TReportCommon common_;
    std::vector<TPageSpan> pages_;
    bool unprintable_ = false;
};

} // namespace skylore::reports
