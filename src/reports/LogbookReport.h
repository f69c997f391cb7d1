// The pilot logbook report: fixed lines per page with the sums of the page,
// the totals brought forward and the totals, in the JAR layout or the EASA
// one, on A4 or Letter landscape.
#pragma once

#include "LogbookData.h"
#include "ReportDocument.h"

#include <QStringList>

#include <vector>

namespace skylore::reports {

struct TLogbookOptions {
    bool Decimal = true;     // UseDecimalHours
    int LinesPerPage = 20;   // ReportLinesPerPage, 10 to 30
    bool Easa = false;       // ReportLogbookLayout "EASA"
    QString Paper = QStringLiteral("A4");
    QString PilotName, LicenceNumber;
    QString FilterText = QStringLiteral("All Records");
    QString NightRule;       // NightRuleText
    double PrintedAt = 0;    // date-time printed in the footer
    TLogbookSums Carried;    // brought forward onto page 1
};

enum class TSumLine { ThisPage, BroughtForward, Totals };

struct TLogbookColumn {
    QStringList Caption; // up to four lines
    double Width = 10;   // millimetres on A4 landscape; scaled to the paper
    Qt::Alignment Align = Qt::AlignLeft;
    bool Mark = false;   // a ticked or empty box
};

class TLogbookReport : public TReportDocument {
public:
    TLogbookReport(std::vector<TLogbookLine> lines, TLogbookOptions options);

    QString Title() const override { return QStringLiteral("JAR Logbook"); }
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Landscape; }
    QPageSize PageSize() const override { return ReportPageSize(options_.Paper); }
    int PageCount() const override { return static_cast<int>(pages_.size()); }
    void PaintPage(QPainter& painter, int index) override;
    bool HadUnprintableValue() const override { return unprintable_; }

    const std::vector<TLogbookPage>& Pages() const { return pages_; }
    const std::vector<TLogbookLine>& Lines() const { return lines_; }
    const std::vector<TLogbookColumn>& Columns() const { return columns_; }
    // The texts of one line, one per column (marks as ☑ or ☐).
    QStringList LineTexts(const TLogbookLine& line);
    // The texts of a footer line of sums, one per column; the label is not
    // among them.
    QStringList SumTexts(const TLogbookSums& sums, TSumLine kind);
    static QString SumLabel(TSumLine kind);
    // "Name (licence)", or the bare name without a licence number.
    QString SignatureName() const;

private:
    QString Time(double decimal, double clock, bool detail);

    std::vector<TLogbookLine> lines_;
    TLogbookOptions options_;
    std::vector<TLogbookPage> pages_;
    std::vector<TLogbookColumn> columns_;
    bool unprintable_ = false;
};

inline const QString kTicked = QStringLiteral("\u2611");
inline const QString kEmptyBox = QStringLiteral("\u2610");

} // namespace skylore::reports
