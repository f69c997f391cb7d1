#include "LogbookReport.h"

#include "PagePainter.h"
#include "ReportFormats.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace skylore::reports {

namespace {

constexpr double kMargin = 10;         // millimetres on every side
constexpr double kHeaderHeight = 12;   // credit line, title and name
constexpr double kCaptionHeight = 10.5; // four caption lines
constexpr double kSumLineHeight = 4.5;
constexpr double kBoxTextBand = 3;     // the signature box's 6 pt texts
constexpr double kBottomLine = 5.5;    // date, page number, filter
constexpr double kCellPoints = 7, kCaptionPoints = 6, kMarkPoints = 8, kSmallRemarkPoints = 5;

// Column indexes shared by both layouts up to the instructor column.
enum {
    cDate, cDepPlace, cDepTime, cArrPlace, cArrTime, cType, cRegistration, cSE, cME, cMP, cTotal, cPicName,
    cLdgDay, cLdgNight, cNight, cIfr, cPic, cCopilot, cDual, cInstructor, cFirstAfterFunctions
};

std::vector<TLogbookColumn> MakeColumns(bool easa) {
    const auto L = Qt::AlignLeft, C = Qt::AlignHCenter, R = Qt::AlignRight;
    const double classWidth = easa ? 10 : 7;
    std::vector<TLogbookColumn> c = {
        {{"Date"}, 15, L, false},
        {{"Departure", "Place:"}, 11, L, false},
        {{"", "Time:"}, 8.5, C, false},
        {{"Arrival", "Place:"}, 11, L, false},
        {{"", "Time:"}, 8.5, C, false},
        {{"Aircraft", "Type:"}, 12, L, false},
        {{"", "Registration"}, 15, L, false},
        {{"Single", "Pilot", "SE"}, classWidth, easa ? R : C, !easa},
        {{"", "", "ME"}, classWidth, easa ? R : C, !easa},
        {{"Multi", "Pilot"}, classWidth + 1, easa ? R : C, !easa},
        {{"Total", "Flight", "Time"}, 11, R, false},
        {{"Pilot", "in", "Command"}, 23, L, false},
        {{"Landings", "Day"}, 8, R, false},
        {{"", "Night"}, 8, R, false},
        {{"Operational", "Condition", "Time", "Night"}, 11, R, false},
        {{"", "", "", "IFR"}, 11, R, false},
        {{"Pilot", "Function", "Time", "PIC"}, 11, R, false},
        {{"", "", "", "Co-Pilot"}, 11, R, false},
        {{"", "", "", "Dual"}, 11, R, false},
        {{"", "", "", "Instructor"}, 11, R, false},
    };
    if (easa) {
        c.push_back({{"FSTD", "Session", "Date"}, 15, L, false});
        c.push_back({{"", "", "Type"}, 11, L, false});
        c.push_back({{"", "", "Total", "Time"}, 10, R, false});
    }
    c.push_back({{"Remarks", "and", "Endorsements"}, 0, L, false});
    double used = 0;
    for (const TLogbookColumn& column : c)
        used += column.Width;
    // The remarks keep room for the signature box's texts; the columns are
    // scaled to the paper afterwards.
    c.back().Width = std::max(easa ? 48.0 : 40.0, 277.0 - used);
    return c;
}

} // namespace

TLogbookReport::TLogbookReport(std::vector<TLogbookLine> lines, TLogbookOptions options)
    : lines_(std::move(lines)), options_(std::move(options)), columns_(MakeColumns(options_.Easa)) {
    options_.LinesPerPage = std::clamp(options_.LinesPerPage, 10, 30);
    pages_ = PaginateLogbook(lines_, options_.LinesPerPage, options_.Carried);
}

QString TLogbookReport::SumLabel(TSumLine kind) {
    switch (kind) {
    case TSumLine::ThisPage:
        return QStringLiteral("This page:");
    case TSumLine::BroughtForward:
        return QStringLiteral("Brought forward:");
    case TSumLine::Totals:
        break;
    }
    return QStringLiteral("Totals:");
}

QString TLogbookReport::SignatureName() const {
    if (options_.LicenceNumber.isEmpty())
        return options_.PilotName;
    return options_.PilotName + QStringLiteral(" (") + options_.LicenceNumber + QLatin1Char(')');
}

QString TLogbookReport::Time(double decimal, double clock, bool detail) {
    if (options_.Decimal)
        return detail ? DecimalTextOrEmpty(decimal, &unprintable_) : DecimalText(decimal, &unprintable_);
    return detail ? HoursMinutesTextOrEmpty(clock, &unprintable_) : HoursMinutesText(clock, &unprintable_);
}

QStringList TLogbookReport::LineTexts(const TLogbookLine& line) {
    QStringList t;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        t << QString();
    const auto set = [&](int column, const QString& text) { t[column] = text; };
    if (line.Session) {
        set(cFirstAfterFunctions, ShortDateText(line.Date));
        set(cFirstAfterFunctions + 1, line.FstdType);
        set(cFirstAfterFunctions + 2, Time(line.FstdDecimal, line.FstdClock, true));
        t.back() = line.Remarks;
        return t;
    }
    set(cDate, ShortDateText(line.Date));
    set(cDepPlace, line.Departure);
    set(cDepTime, ClockText(line.OffBlocks));
    set(cArrPlace, line.Destination);
    set(cArrTime, ClockText(line.OnBlocks));
    set(cType, line.Type);
    set(cRegistration, line.Registration);
    const bool marks[3] = {line.SingleEngine, line.MultiEngine, line.MultiPilot};
    for (int m = 0; m < 3; ++m) {
        if (options_.Easa)
            set(cSE + m, marks[m] ? Time(line.Decimal[ltTotal], line.Clock[ltTotal], true) : QString());
        else
            set(cSE + m, marks[m] ? kTicked : kEmptyBox);
    }
    set(cTotal, Time(line.Decimal[ltTotal], line.Clock[ltTotal], true));
    set(cPicName, line.PilotInCommand);
    set(cLdgDay, line.DayLandings ? QString::number(line.DayLandings) : QString());
    set(cLdgNight, line.NightLandings ? QString::number(line.NightLandings) : QString());
    const std::pair<int, TLogbookTime> times[] = {{cNight, ltNight},   {cIfr, ltIfr},   {cPic, ltPic},
                                                  {cCopilot, ltCopilot}, {cDual, ltDual}, {cInstructor, ltInstructor}};
    for (const auto& [column, time] : times)
        if (line.Present[time])
            set(column, Time(line.Decimal[time], line.Clock[time], true));
    t.back() = line.Remarks;
    return t;
}

QStringList TLogbookReport::SumTexts(const TLogbookSums& sums, TSumLine) {
    QStringList t;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        t << QString();
    // The total time's zero sum prints nothing in decimal form; the other
    // time sums print 0.0; clock sums print 00:00 unchanged.
    t[cTotal] = options_.Decimal ? DecimalTextOrEmpty(sums.Decimal[ltTotal], &unprintable_)
                                 : HoursMinutesText(sums.Clock[ltTotal], &unprintable_);
    t[cLdgDay] = QString::number(sums.DayLandings);
    t[cLdgNight] = QString::number(sums.NightLandings);
    const std::pair<int, TLogbookTime> times[] = {{cNight, ltNight},   {cIfr, ltIfr},   {cPic, ltPic},
                                                  {cCopilot, ltCopilot}, {cDual, ltDual}, {cInstructor, ltInstructor}};
    for (const auto& [column, time] : times)
        t[column] = Time(sums.Decimal[time], sums.Clock[time], false);
    if (options_.Easa) {
        for (int m = 0; m < 3; ++m)
            t[cSE + m] = Time(sums.ClassDecimal[static_cast<std::size_t>(m)],
                              sums.ClassClock[static_cast<std::size_t>(m)], false);
        t[cFirstAfterFunctions + 2] = Time(sums.FstdDecimal, sums.FstdClock, false);
    }
    return t;
}

void TLogbookReport::PaintPage(QPainter& painter, int index) {
    if (index < 0 || index >= PageCount())
        return;
    const TLogbookPage& page = pages_[static_cast<std::size_t>(index)];
    TPagePainter p(painter);
    const QSizeF paper = PaperSizeMm();
    const double left = kMargin, top = kMargin;
    const double width = paper.width() - 2 * kMargin, height = paper.height() - 2 * kMargin;

    // Column edges, scaled to the paper's width.
    double natural = 0;
    for (const TLogbookColumn& c : columns_)
        natural += c.Width;
    std::vector<double> x{left};
    for (const TLogbookColumn& c : columns_)
        x.push_back(x.back() + c.Width * width / natural);
    const auto colLeft = [&](std::size_t c) { return x[c] + 0.6; };
    const auto colWidth = [&](std::size_t c) { return x[c + 1] - x[c] - 1.2; };

    const QFont credit = ReportFont(kCellPoints);
    const QFont title = ReportFont(12, true);
    const QFont caption = ReportFont(kCaptionPoints, false, true);
    const QFont cell = ReportFont(kCellPoints, false, true);
    const QFont bold = ReportFont(kCellPoints, true, true);
    const QFont mark = ReportFont(kMarkPoints);
    const QFont small = ReportFont(kCaptionPoints);
    const QFont smallRemark = ReportFont(kSmallRemarkPoints, false, true);

    // Header: the credit line (with the night rule), the title and the pilot's name.
    p.Text(left, top + 3, width, QStringLiteral("Skylore flight logbook"), credit);
    p.Text(left, top + 3, width, options_.NightRule, credit, Qt::AlignRight);
    p.Text(left, top + 9.5, width, QStringLiteral("Pilot Logbook"), title, Qt::AlignHCenter);
    p.Text(left, top + 9.5, width, options_.PilotName, title, Qt::AlignRight);

    // Captions on up to four lines.
    const double captionTop = top + kHeaderHeight;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        for (int l = 0; l < columns_[c].Caption.size(); ++l)
            p.Text(colLeft(c), captionTop + 2.4 + 2.5 * l, colWidth(c), columns_[c].Caption[l], caption,
                   columns_[c].Align & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft);
    const double linesTop = captionTop + kCaptionHeight;
    const double footerTop = top + height - (kBoxTextBand * 2 + 3 * kSumLineHeight + kBottomLine);
    const double rowHeight = (footerTop - linesTop) / options_.LinesPerPage;
    p.Line(left, captionTop, left + width, captionTop, 0.3);
    p.Line(left, linesTop, left + width, linesTop, 0.3);

    // The lines, ruled to the last one also on a part-filled page.
    const double cellAscent = 0.9;
    for (int l = 0; l < options_.LinesPerPage; ++l) {
        const double rowTop = linesTop + l * rowHeight;
        const double baseline = rowTop + rowHeight / 2 + cellAscent;
        if (static_cast<std::size_t>(l) < page.Lines.Count) {
            const TLogbookLine& line = lines_[page.Lines.First + static_cast<std::size_t>(l)];
            const QStringList texts = LineTexts(line);
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                const QString& text = texts[static_cast<int>(c)];
                if (text.isEmpty())
                    continue;
                if (columns_[c].Mark) {
                    p.Text(x[c], baseline + 0.3, x[c + 1] - x[c], text, mark, Qt::AlignHCenter);
                } else if (c + 1 == columns_.size()) {
                    // A remark too long for its cell shrinks, then is cut.
                    const QFont& font = p.TextWidthMm(text, cell) > colWidth(c) ? smallRemark : cell;
                    QString shown = text;
                    shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
                    if (p.TextWidthMm(shown, font) > colWidth(c))
                        shown = p.Elided(shown, font, colWidth(c));
                    p.Text(colLeft(c), baseline, colWidth(c), shown, font);
                } else {
                    p.Text(colLeft(c), baseline, colWidth(c), text, cell, columns_[c].Align);
                }
            }
        }
        p.Line(left, rowTop + rowHeight, left + width, rowTop + rowHeight, 0.1);
    }

    // Footer: the three lines of sums beside the signature box.
    p.Line(left, footerTop, left + width, footerTop, 0.3);
    const std::size_t remarks = columns_.size() - 1;
    const double sumsTop = footerTop + kBoxTextBand;
    const double sumsBottom = sumsTop + 3 * kSumLineHeight;
    // The box's texts shrink to 5 pt when the cell is too narrow for 6 pt.
    const QFont tiny = ReportFont(kSmallRemarkPoints);
    const auto boxText = [&](double baseline, const QString& text) {
        const QFont& font = p.TextWidthMm(text, small) > colWidth(remarks) ? tiny : small;
        p.Text(colLeft(remarks), baseline, colWidth(remarks), p.Elided(text, font, colWidth(remarks)), font);
    };
    boxText(footerTop + 2.3, QStringLiteral("I certify that the entries in this log are true:"));
    const TSumLine kinds[] = {TSumLine::ThisPage, TSumLine::BroughtForward, TSumLine::Totals};
    const TLogbookSums* sums[] = {&page.ThisPage, &page.BroughtForward, &page.Totals};
    for (int k = 0; k < 3; ++k) {
        const double baseline = sumsTop + k * kSumLineHeight + kSumLineHeight / 2 + cellAscent;
        p.Text(colLeft(0), baseline, x[cSE] - x[0], SumLabel(kinds[k]), bold);
        const QStringList texts = SumTexts(*sums[k], kinds[k]);
        for (std::size_t c = 0; c < remarks; ++c)
            p.Text(colLeft(c), baseline, colWidth(c), texts[static_cast<int>(c)], cell,
                   columns_[c].Align & Qt::AlignRight || columns_[c].Mark ? Qt::AlignRight : Qt::AlignLeft);
        p.Line(x[cSE], sumsTop + (k + 1) * kSumLineHeight, x[remarks], sumsTop + (k + 1) * kSumLineHeight, 0.1);
    }
    boxText(sumsBottom + 2.3, SignatureName());
    p.Rect(x[remarks] + 0.8, footerTop + 0.6, x[remarks + 1] - x[remarks] - 1.6,
           sumsBottom + kBoxTextBand - footerTop - 1.2, 0.2);

    // Column rules from the captions down to the sums.
    for (std::size_t c = 0; c <= columns_.size(); ++c)
        p.Line(x[c], captionTop, x[c], c >= cSE && c <= remarks ? sumsBottom : footerTop, 0.1);

    // Bottom line: when printed, the page number and the filter.
    const double bottom = top + height - 1;
    p.Text(left, bottom, width, DateTimeText(options_.PrintedAt), credit);
    p.Text(left, bottom, width, QStringLiteral("Page %1").arg(index + 1), credit, Qt::AlignHCenter);
    p.Text(left + width / 2 + 20, bottom, width / 2 - 20, options_.FilterText, credit, Qt::AlignRight);
}

} // namespace skylore::reports
