#include "OtherReports.h"

#include "MemTables.h"
#include "PagePainter.h"
#include "ReportFormats.h"
#include "ReportMessages.h"
#include "RowSource.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace skylore::reports {

namespace {

constexpr double kCellPoints = 7, kCaptionPoints = 6;
constexpr double kHeaderHeight = 12;

// The credit line, the title in the middle and the pilot's name at the right,
// over a thick rule. Returns where the page's body starts.
double PaintHeader(TPagePainter& p, double left, double top, double width, const QString& title,
                   const QString& pilot) {
    static const QFont credit = ReportFont(kCellPoints);
    static const QFont bold12 = ReportFont(12, true);
    p.Text(left, top + 3, width, QStringLiteral("Skylore flight logbook"), credit);
    p.Text(left, top + 9.5, width, title, bold12, Qt::AlignHCenter);
    p.Text(left, top + 9.5, width, pilot, bold12, Qt::AlignRight);
    p.Line(left, top + kHeaderHeight - 0.5, left + width, top + kHeaderHeight - 0.5, 0.4);
    return top + kHeaderHeight;
}

// "Printed:" with the date and time at the left, "Page n" centred, and the
// filter text at the right when there is one.
void PaintBottomLine(TPagePainter& p, double left, double baseline, double width, double printedAt, int page,
                     const QString& filter) {
    static const QFont font = ReportFont(kCellPoints);
    p.Text(left, baseline, width, QStringLiteral("Printed: ") + DateTimeText(printedAt), font);
    p.Text(left, baseline, width, QStringLiteral("Page %1").arg(page), font, Qt::AlignHCenter);
    if (!filter.isEmpty())
        p.Text(left + width / 2 + 15, baseline, width / 2 - 15, filter, font, Qt::AlignRight);
}

// Metrics of a fixed fine device, so that lines break the same way on every
// device the page is drawn on.
struct TReferenceMetrics {
    QImage Device{1, 1, QImage::Format_ARGB32_Premultiplied};
    QFont Font;
    std::unique_ptr<QFontMetricsF> Metrics;
    double PixelsPerMm = 1200 / 25.4;
    explicit TReferenceMetrics(const QFont& font) {
        Device.setDotsPerMeterX(47244); // 1200 dpi
        Device.setDotsPerMeterY(47244);
        Font = QFont(font, &Device);
        Metrics = std::make_unique<QFontMetricsF>(Font, &Device);
    }
    double WidthMm(const QString& text) const { return Metrics->horizontalAdvance(text) / PixelsPerMm; }
};

QStringList Wrap(const QString& text, const TReferenceMetrics& metrics, double widthMm) {
    QStringList lines;
    for (const QString& paragraph : QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.WidthMm(candidate) <= widthMm) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line = word;
            while (metrics.WidthMm(line) > widthMm && line.size() > 1) { // a word wider than the cell
                int fit = static_cast<int>(line.size()) - 1;
                while (fit > 1 && metrics.WidthMm(line.left(fit)) > widthMm)
                    --fit;
                lines << line.left(fit);
                line = line.mid(fit);
            }
        }
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------
// Employment history

std::vector<TEmploymentRecord> ReadEmploymentHistory(TRowSource& history) {
    std::vector<TEmploymentRecord> rows;
    for (history.First(); !history.Eof(); history.Next()) {
        TEmploymentRecord r;
        r.Name = history.AsString("Employer_Name");
        r.Address1 = history.AsString("Employer_Address_1");
        r.Address2 = history.AsString("Employer_Address_2");
        r.Address3 = history.AsString("Employer_Address_3");
        r.StaffNumber = history.AsString("Employer_Staffnumber");
        r.Start = history.IsNull("Employer_StartDate") ? 0 : history.AsDateTime("Employer_StartDate");
        r.End = history.IsNull("Employer_EndDate") ? 0 : history.AsDateTime("Employer_EndDate");
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TEmploymentRecord& a, const TEmploymentRecord& b) { return a.Start > b.Start; });
    return rows;
}

namespace {
constexpr double kEmploymentMargin = 12.7, kEmploymentLine = 4.2, kEmploymentBlock = 7 * kEmploymentLine + 2;
}

TEmploymentReport::TEmploymentReport(std::vector<TEmploymentRecord> rows, TReportCommon common)
    : rows_(std::move(rows)), common_(std::move(common)) {
    const double available = PaperSizeMm().height() - 2 * kEmploymentMargin - kHeaderHeight - 10;
    pages_ = PaginateByHeight(std::vector<double>(rows_.size(), kEmploymentBlock), available);
}

void TEmploymentReport::PaintPage(QPainter& painter, int index) {
    if (index < 0 || index >= PageCount())
        return;
    TPagePainter p(painter);
    const QSizeF paper = PaperSizeMm();
    const double left = kEmploymentMargin, top = kEmploymentMargin, width = paper.width() - 2 * kEmploymentMargin;
    const QFont label = ReportFont(kCellPoints);
    const QFont value = ReportFont(kCellPoints);
    const QFont bold = ReportFont(kCellPoints, true);
    double y = PaintHeader(p, left, top, width, Title(), common_.PilotName) + 3;
    const TPageSpan& span = pages_[static_cast<std::size_t>(index)];
    for (std::size_t i = span.First; i < span.First + span.Count; ++i) {
        const TEmploymentRecord& r = rows_[i];
        const std::pair<QString, QString> lines[] = {
            {QStringLiteral("Employer:"), r.Name},
            {QStringLiteral("Address:"), r.Address1},
            {QString(), r.Address2},
            {QString(), r.Address3},
            {QStringLiteral("Employed from:"), r.Start ? ShortDateText(r.Start) : QString()},
            {QStringLiteral("Employed until:"), r.End ? ShortDateText(r.End) : QString()},
            {QStringLiteral("Staff Number:"), r.StaffNumber},
        };
        for (std::size_t l = 0; l < std::size(lines); ++l) {
            const double baseline = y + (l + 1) * kEmploymentLine - 1;
            p.Text(left, baseline, 35, lines[l].first, label);
            p.Text(left + 35, baseline, width - 35, lines[l].second, l == 0 ? bold : value);
        }
        y += kEmploymentBlock;
        p.Line(left, y - 1, left + width, y - 1, 0.15);
    }
    PaintBottomLine(p, left, paper.height() - kEmploymentMargin - 1, width, common_.PrintedAt, index + 1, QString());
}

// ---------------------------------------------------------------------------
// Simulator training

namespace {
constexpr double kSimMargin = 10, kSimLine = 3.6, kSimCaptions = 8, kSumLine = 4.5, kBoxBand = 3, kBottom = 5.5;
const double kSimWidths[] = {20, 22, 25, 18, 96, 96}; // on 277 mm
} // namespace

TSimulatorReport::TSimulatorReport(std::vector<TSimSessionRecord> rows, TReportCommon common, TSimulatorSums carried)
    : rows_(std::move(rows)), common_(std::move(common)) {
    const QSizeF paper = PaperSizeMm();
    const double width = paper.width() - 2 * kSimMargin;
    const double scale = width / 277.0;
    const TReferenceMetrics metrics(ReportFont(kCellPoints, false, true));
    std::vector<double> heights;
    for (const TSimSessionRecord& r : rows_) {
        QStringList practice = Wrap(r.Practice, metrics, kSimWidths[4] * scale - 1.2);
        QStringList remarks = Wrap(r.Remarks, metrics, kSimWidths[5] * scale - 1.2);
        const auto lines = std::max<qsizetype>({1, practice.size(), remarks.size()});
        heights.push_back(static_cast<double>(lines) * kSimLine + 1.2);
        wrapped_.emplace_back(std::move(practice), std::move(remarks));
    }
    const double available = paper.height() - 2 * kSimMargin - kHeaderHeight - kSimCaptions -
                             (2 * kBoxBand + 3 * kSumLine + kBottom);
    TSimulatorSums running = carried;
    for (const TPageSpan& span : PaginateByHeight(heights, available)) {
        TPage page;
        page.Rows = span;
        for (std::size_t i = span.First; i < span.First + span.Count; ++i) {
            page.ThisPage.Decimal += rows_[i].Duration;
            page.ThisPage.Clock += rows_[i].DurationHM;
        }
        page.BroughtForward = running;
        running.Decimal += page.ThisPage.Decimal;
        running.Clock += page.ThisPage.Clock;
        page.Totals = running;
        pages_.push_back(page);
    }
}

QString TSimulatorReport::DurationText(double decimal, double clock) {
    return common_.Decimal ? DecimalTextOrEmpty(decimal, &unprintable_) : HoursMinutesText(clock, &unprintable_);
}

QString TSimulatorReport::SumText(const TSimulatorSums& sums) { return DurationText(sums.Decimal, sums.Clock); }

QString TSimulatorReport::SignatureName() const {
    return common_.LicenceNumber.isEmpty() ? common_.PilotName
                                           : common_.PilotName + QStringLiteral(" (") + common_.LicenceNumber + ')';
}

void TSimulatorReport::PaintPage(QPainter& painter, int index) {
    if (index < 0 || index >= PageCount())
        return;
    const TPage& page = pages_[static_cast<std::size_t>(index)];
    TPagePainter p(painter);
    const QSizeF paper = PaperSizeMm();
    const double left = kSimMargin, top = kSimMargin, width = paper.width() - 2 * kSimMargin;
    const double height = paper.height() - 2 * kSimMargin;
    std::vector<double> x{left};
    for (double w : kSimWidths)
        x.push_back(x.back() + w * width / 277.0);
    const QFont caption = ReportFont(kCellPoints, true, true);
    const QFont captionPlain = ReportFont(kCaptionPoints, false, true);
    const QFont cell = ReportFont(kCellPoints, false, true);
    const QFont bold = ReportFont(kCellPoints, true, true);
    const QFont small = ReportFont(kCaptionPoints);

    double y = PaintHeader(p, left, top, width, QStringLiteral("Record of simulated training practices"),
                           common_.PilotName);
    const QString captions[] = {QStringLiteral("Date"), QStringLiteral("Simulator"), QStringLiteral("Code"),
                                QStringLiteral("Duration"), QStringLiteral("Practice"), QStringLiteral("Remarks")};
    for (std::size_t c = 0; c < 6; ++c)
        p.Text(x[c] + 0.6, y + 3.2, x[c + 1] - x[c] - 1.2, captions[c], caption, c == 3 ? Qt::AlignRight : Qt::AlignLeft);
    p.Text(x[1] + 0.6, y + 6.4, x[2] - x[1], QStringLiteral("Type"), captionPlain);
    y += kSimCaptions;
    p.Line(left, y, left + width, y, 0.4);

    for (std::size_t i = page.Rows.First; i < page.Rows.First + page.Rows.Count; ++i) {
        const TSimSessionRecord& r = rows_[i];
        const auto& [practice, remarks] = wrapped_[i];
        const double baseline = y + kSimLine - 0.6 + 0.6;
        p.Text(x[0] + 0.6, baseline, x[1] - x[0], ShortDateText(r.Date), cell);
        p.Text(x[1] + 0.6, baseline, x[2] - x[1], r.SimulatorType, cell);
        p.Text(x[2] + 0.6, baseline, x[3] - x[2], r.SimulatorCode, cell);
        p.Text(x[3] + 0.6, baseline, x[4] - x[3] - 1.2, DurationText(r.Duration, r.DurationHM), cell, Qt::AlignRight);
        for (int l = 0; l < practice.size(); ++l)
            p.Text(x[4] + 0.6, baseline + l * kSimLine, x[5] - x[4], practice[l], cell);
        for (int l = 0; l < remarks.size(); ++l)
            p.Text(x[5] + 0.6, baseline + l * kSimLine, x[6] - x[5], remarks[l], cell);
        y += static_cast<double>(std::max<qsizetype>({1, practice.size(), remarks.size()})) * kSimLine + 1.2;
    }

    // Footer: the three lines of sums beside the signature box.
    const double footerTop = top + height - (2 * kBoxBand + 3 * kSumLine + kBottom);
    p.Line(left, footerTop, left + width, footerTop, 0.4);
    const double boxLeft = x[5] + 0.8, boxWidth = x[6] - x[5] - 1.6;
    p.Text(boxLeft + 0.6, footerTop + 2.3, boxWidth, QStringLiteral("I certify that the entries in this log are true:"),
           small);
    const std::pair<QString, const TSimulatorSums*> lines[] = {{QStringLiteral("This page:"), &page.ThisPage},
                                                               {QStringLiteral("Brought forward:"), &page.BroughtForward},
                                                               {QStringLiteral("Totals:"), &page.Totals}};
    const double sumsTop = footerTop + kBoxBand;
    for (int k = 0; k < 3; ++k) {
        const double baseline = sumsTop + k * kSumLine + kSumLine / 2 + 0.9;
        p.Text(left + 0.6, baseline, x[3] - left, lines[k].first, bold);
        p.Text(x[3] + 0.6, baseline, x[4] - x[3] - 1.2, SumText(*lines[k].second), cell, Qt::AlignRight);
        p.Line(left, sumsTop + (k + 1) * kSumLine, x[5], sumsTop + (k + 1) * kSumLine, 0.1);
    }
    const double sumsBottom = sumsTop + 3 * kSumLine;
    p.Text(boxLeft + 0.6, sumsBottom + 2.3, boxWidth, SignatureName(), small);
    p.Rect(boxLeft, footerTop + 0.6, boxWidth, sumsBottom + kBoxBand - footerTop - 1.2, 0.2);
    PaintBottomLine(p, left, top + height - 1, width, common_.PrintedAt, index + 1, common_.FilterText);
}

std::unique_ptr<TSimulatorReport> MakeSimulatorReport(const std::vector<TSimSessionRecord>& sessions,
                                                      const TDateRange& range, TReportCommon common,
                                                      QString* refusal) {
    std::vector<TSimSessionRecord> rows;
    TSimulatorSums carried;
    for (const TSimSessionRecord& s : sessions) {
        if (range.Contains(s.Date))
            rows.push_back(s);
        else if (range.Before(s.Date)) {
            carried.Decimal += s.Duration;
            carried.Clock += s.DurationHM;
        }
    }
    if (rows.empty()) {
        if (refusal)
            *refusal = QString::fromUtf8(msg::NoSimulatorSessions);
        return nullptr;
    }
    common.FilterText = RangeFilterText(range);
    return std::make_unique<TSimulatorReport>(std::move(rows), std::move(common), carried);
}

// ---------------------------------------------------------------------------
// Summary by aircraft type

std::vector<TTypeSummaryLine> SummariseByType(const std::vector<const TFlight*>& flights) {
    std::map<QString, TTypeSummaryLine> byType;
    TTypeSummaryLine none;
    none.Type = QStringLiteral("(no type)");
    for (const TFlight* f : flights) {
        const TAircraftType* type = f->Aircraft ? f->Aircraft->AircraftType : nullptr;
        TTypeSummaryLine* line = &none;
        if (type) {
            line = &byType[type->Aircraft_ICAO_Type];
            line->Type = type->Aircraft_ICAO_Type;
            line->Description = type->Aircraft_Type_Description;
        }
        const TLogbookLine l = LogbookLineFromFlight(*f);
        ++line->Flights;
        line->Landings += l.DayLandings + l.NightLandings;
        for (std::size_t c = 0; c < ltCount; ++c)
            if (l.Present[c]) {
                line->Decimal[c] += l.Decimal[c];
                line->Clock[c] += l.Clock[c];
            }
        line->LastFlown = std::max(line->LastFlown, std::floor(f->Date_Of_Flight));
    }
    std::vector<TTypeSummaryLine> lines;
    for (auto& [key, line] : byType)
        lines.push_back(std::move(line));
    if (none.Flights > 0)
        lines.push_back(std::move(none));
    return lines;
}

namespace {
constexpr double kTypeMargin = 12.7, kTypeLine = 5, kTypeCaptions = 6;
const double kTypeWidths[] = {14, 34, 11, 13, 13, 13, 13, 13, 13, 13, 12, 18}; // on 184.6 mm
const TLogbookTime kTypeTimes[] = {ltTotal, ltPic, ltCopilot, ltDual, ltInstructor, ltNight, ltIfr};
} // namespace

TTypeSummaryReport::TTypeSummaryReport(std::vector<TTypeSummaryLine> lines, TReportCommon common)
    : lines_(std::move(lines)), common_(std::move(common)) {
    totals_.Type = QStringLiteral("Totals:");
    for (const TTypeSummaryLine& l : lines_) {
        totals_.Flights += l.Flights;
        totals_.Landings += l.Landings;
        for (std::size_t c = 0; c < ltCount; ++c) {
            totals_.Decimal[c] += l.Decimal[c];
            totals_.Clock[c] += l.Clock[c];
        }
        totals_.LastFlown = std::max(totals_.LastFlown, l.LastFlown);
    }
    const double available = PaperSizeMm().height() - 2 * kTypeMargin - kHeaderHeight - kTypeCaptions - 8;
    const int perPage = std::max(1, static_cast<int>(available / kTypeLine));
    pages_ = PaginateFixed(lines_.size() + 1, perPage); // the totals line last
}

QStringList TTypeSummaryReport::LineTexts(const TTypeSummaryLine& line) {
    QStringList t{line.Type, line.Description, QString::number(line.Flights)};
    for (TLogbookTime time : kTypeTimes)
        t << (common_.Decimal ? DecimalText(line.Decimal[time], &unprintable_)
                              : HoursMinutesText(line.Clock[time], &unprintable_));
    t << QString::number(line.Landings) << (line.LastFlown ? ShortDateText(line.LastFlown) : QString());
    return t;
}

void TTypeSummaryReport::PaintPage(QPainter& painter, int index) {
    if (index < 0 || index >= PageCount())
        return;
    TPagePainter p(painter);
    const QSizeF paper = PaperSizeMm();
    const double left = kTypeMargin, top = kTypeMargin, width = paper.width() - 2 * kTypeMargin;
    double natural = 0;
    for (double w : kTypeWidths)
        natural += w;
    std::vector<double> x{left};
    for (double w : kTypeWidths)
        x.push_back(x.back() + w * width / natural);
    const QFont caption = ReportFont(kCaptionPoints, true, true);
    const QFont cell = ReportFont(kCellPoints, false, true);
    const QFont bold = ReportFont(kCellPoints, true, true);
    double y = PaintHeader(p, left, top, width, Title(), common_.PilotName);
    const QString captions[] = {"Type", "Description", "Flights", "Total", "PIC", "Co-Pilot",
                                "Dual", "Instructor", "Night", "IFR", "Landings", "Last flown"};
    for (std::size_t c = 0; c < 12; ++c)
        p.Text(x[c] + 0.6, y + 4, x[c + 1] - x[c] - 1.2, captions[c], caption,
               c >= 2 && c <= 10 ? Qt::AlignRight : Qt::AlignLeft);
    y += kTypeCaptions;
    p.Line(left, y, left + width, y, 0.3);
    const TPageSpan& span = pages_[static_cast<std::size_t>(index)];
    for (std::size_t i = span.First; i < span.First + span.Count; ++i) {
        const bool isTotals = i == lines_.size();
        const QStringList texts = LineTexts(isTotals ? totals_ : lines_[i]);
        const double baseline = y + kTypeLine / 2 + 0.9;
        if (isTotals)
            p.Line(left, y, left + width, y, 0.3);
        for (std::size_t c = 0; c < 12; ++c)
            p.Text(x[c] + 0.6, baseline, x[c + 1] - x[c] - 1.2, texts[static_cast<int>(c)], isTotals ? bold : cell,
                   c >= 2 && c <= 10 ? Qt::AlignRight : Qt::AlignLeft);
        y += kTypeLine;
        p.Line(left, y, left + width, y, 0.1);
    }
    PaintBottomLine(p, left, paper.height() - kTypeMargin - 1, width, common_.PrintedAt, index + 1,
                    common_.FilterText);
}

} // namespace skylore::reports
