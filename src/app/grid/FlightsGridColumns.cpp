#include "FlightsGridColumns.h"

#include "LocaleFormat.h"
#include "TimeHelpers.h"

#include <QDate>

#include <cmath>

namespace skylore {

const std::vector<QString>& FlightsGridBands() {
    static const std::vector<QString> bands = {
        QStringLiteral("ID"),        QStringLiteral("Date and Times"), QStringLiteral("Aircraft"),
        QStringLiteral("From / To"), QStringLiteral("Crew"),           QStringLiteral("Durations"),
        QStringLiteral("Takeoffs"),  QStringLiteral("Approaches"),     QStringLiteral("Landings"),
        QStringLiteral("General"),   QStringLiteral("Aircraft Details"), QStringLiteral("Time Fields"),
        QStringLiteral("Boolean Fields"), QStringLiteral("Number Fields"), QStringLiteral("Integer Fields"),
    };
    return bands;
}

namespace {

std::vector<TGridColumnDef> BuildColumns() {
    std::vector<TGridColumnDef> c;
    auto add = [&c](int id, const char* caption, int band, bool visible, TCellDisplay display,
                    TFooterKind footer = TFooterKind::None, bool offered = true) {
        const auto& info = FlightsGridColumns()[static_cast<std::size_t>(id)];
        c.push_back({static_cast<TColumnID>(id),
                     QStringLiteral("GridLogbookFlights") + QString::fromLatin1(info.Suffix.data(),
                                                                                static_cast<int>(info.Suffix.size())),
                     QString::fromUtf8(caption), band, visible, offered, display, footer});
    };
    using D = TCellDisplay;
    using F = TFooterKind;
    for (int id : {colFlightID, colAircraftID, colHOCID, colFlightCategoryID, colAircraftCategoryID})
        add(id, FlightsGridColumns()[static_cast<std::size_t>(id)].Suffix.data(), 0, false, D::Plain, F::None, false);
    add(colDate, "Date", 1, true, D::Date, F::Count);
    add(colOffBlocks, "Off", 1, true, D::HoursMinutes);
    add(colOnBlocks, "On", 1, true, D::HoursMinutes);
    add(colYear, "Year", 1, false, D::Plain);
    add(colMonth, "Month", 1, false, D::Plain);
    add(colAircraftReg, "Reg", 2, true, D::Plain);
    add(colAircraftICAOType, "Type", 2, true, D::Plain);
    add(colFrom, "From", 3, true, D::Plain);
    add(colTo, "To", 3, true, D::Plain);
    add(colDeparture_IATA, "From (IATA)", 3, false, D::Plain);
    add(colDestination_IATA, "To (IATA)", 3, false, D::Plain);
    add(colP1, "P1", 4, true, D::Plain);
    add(colP2, "P2", 4, true, D::Plain);
    add(colHOC, "HOC", 4, true, D::Plain);
    add(colDurationTotal, "Total", 5, true, D::Plain, F::SumDecimal);
    add(colDurationDay, "Day", 5, true, D::Plain, F::SumDecimal);
    add(colDurationNight, "Night", 5, true, D::Plain, F::SumDecimal);
    add(colDurationIFR, "IFR", 5, true, D::Plain, F::SumDecimal);
    add(colDurationTotalHM, "Total", 5, false, D::HoursMinutes, F::SumHoursMinutes);
    add(colDurationDayHM, "Day", 5, false, D::HoursMinutes, F::SumHoursMinutes);
    add(colDurationNightHM, "Night", 5, false, D::HoursMinutes, F::SumHoursMinutes);
    add(colDurationIFRHM, "IFR", 5, false, D::HoursMinutes, F::SumHoursMinutes);
    add(colDayTakeoffs, "Day", 6, true, D::Plain, F::SumInteger);
    add(colNightTakeoffs, "Night", 6, true, D::Plain, F::SumInteger);
    add(colApp1, "1st - Type", 7, false, D::Plain);
    add(colApp1Count, "1st - Count", 7, false, D::Plain, F::SumInteger);
    add(colApp2, "2nd - Type", 7, false, D::Plain);
    add(colApp2Count, "2nd - Count", 7, false, D::Plain, F::SumInteger);
    add(colDayLandings, "Day", 8, true, D::Plain, F::SumInteger);
    add(colNightLandings, "Night", 8, true, D::Plain, F::SumInteger);
    add(colAutoland, "Autoland", 8, false, D::Check);
    add(colHasAttachment, "Attachment", 9, true, D::Attachment);
    add(colFlightCategory, "Category", 9, false, D::Plain);
    add(colGC_Distance_NM, "Distance", 9, false, D::Plain);
    add(colRemarks, "Remarks", 9, true, D::Plain);
    add(colACTtypeDescription, "Type", 10, false, D::Plain);
    add(colACTMultiCrew, "Multi-crew", 10, false, D::Check);
    add(colACTMultiEngine, "Multi Eng.", 10, false, D::Check);
    add(colACTComplex, "Complex", 10, false, D::Check);
    add(colACTRetractable, "Retractable", 10, false, D::Check);
    add(colACTTaildragger, "Taildragger", 10, false, D::Check);
    add(colACTEngineType, "Eng. Type", 10, false, D::Plain);
    add(colACTMTOM, "MTOM", 10, false, D::Plain);
    add(colACTCategory, "Acft Category", 10, false, D::Plain);
    for (int i = 0; i < 4; ++i) {
        const QByteArray caption = "User" + QByteArray::number(i + 1);
        add(colUser1 + i, caption.constData(), 11, false, D::Plain, F::SumDecimal);
    }
    for (int i = 0; i < 4; ++i) {
        const QByteArray caption = "User" + QByteArray::number(i + 1);
        add(colUser1HM + i, caption.constData(), 11, false, D::HoursMinutes, F::SumHoursMinutes);
    }
    for (int i = 0; i < 4; ++i) {
        const QByteArray caption = "Y/N " + QByteArray::number(i + 1);
        add(colUser1Bool + i, caption.constData(), 12, false, D::Check);
    }
    for (int i = 0; i < 4; ++i) {
        const QByteArray caption = QByteArray::number(i + 1);
        add(colUser1Float + i, caption.constData(), 13, false, D::Plain);
    }
    for (int i = 0; i < 4; ++i) {
        const QByteArray caption = "Integer " + QByteArray::number(i + 1);
        add(colUser1Int + i, caption.constData(), 14, false, D::Plain);
    }
    return c;
}

} // namespace

const std::vector<TGridColumnDef>& FlightsGridColumnDefs() {
    static const std::vector<TGridColumnDef> columns = BuildColumns();
    return columns;
}

const TGridColumnDef* FindGridColumn(int id) {
    for (const TGridColumnDef& c : FlightsGridColumnDefs())
        if (c.Id == id)
            return &c;
    return nullptr;
}

const std::vector<TTimePair>& TimeColumnPairs() {
    static const std::vector<TTimePair> pairs = {
        {colDurationTotal, colDurationTotalHM},
        {colDurationDay, colDurationDayHM},
        {colDurationNight, colDurationNightHM},
        {colDurationIFR, colDurationIFRHM},
        {static_cast<TColumnID>(colUser1), static_cast<TColumnID>(colUser1HM)},
        {static_cast<TColumnID>(colUser1 + 1), static_cast<TColumnID>(colUser1HM + 1)},
        {static_cast<TColumnID>(colUser1 + 2), static_cast<TColumnID>(colUser1HM + 2)},
        {static_cast<TColumnID>(colUser1 + 3), static_cast<TColumnID>(colUser1HM + 3)},
    };
    return pairs;
}

int TimeTwin(int id) {
    for (const TTimePair& p : TimeColumnPairs()) {
        if (p.Decimal == id)
            return p.HoursMinutes;
        if (p.HoursMinutes == id)
            return p.Decimal;
    }
    return -1;
}

QString DateText(double date) {
    const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(date)));
    return d.toString(CurrentLocaleFormat().ShortDateFormat);
}

QString TimeText(double time) {
    // The clock time of day, cut to whole minutes as a clock shows it.
    const double fraction = time - std::floor(time);
    const double minutes = std::floor(fraction * 1440.0 + 1e-7);
    return QString::fromStdString(FormatHoursMinutes(std::fmod(minutes, 1440.0) / 1440.0));
}

namespace {

QString NumberText(const QVariant& value) {
    if (value.typeId() == QMetaType::Double) {
        QString text = QString::number(value.toDouble(), 'g', 15);
        if (CurrentLocaleFormat().DecimalSeparator != QLatin1Char('.'))
            text.replace(QLatin1Char('.'), CurrentLocaleFormat().DecimalSeparator);
        return text;
    }
    return value.toString();
}

// "0.0#": at least one decimal, at most two.
QString DecimalSumText(double sum) {
    QString text = QString::number(sum, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (CurrentLocaleFormat().DecimalSeparator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), CurrentLocaleFormat().DecimalSeparator);
    return text;
}

} // namespace

QString CellText(int id, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    const TGridColumnDef* def = FindGridColumn(id);
    const TCellDisplay display = def ? def->Display : TCellDisplay::Plain;
    switch (display) {
    case TCellDisplay::Date:
        return DateText(value.toDouble());
    case TCellDisplay::HoursMinutes:
        return id == colOffBlocks || id == colOnBlocks ? TimeText(value.toDouble())
                                                       : QString::fromStdString(FormatHoursMinutes(value.toDouble()));
    case TCellDisplay::Check:
    case TCellDisplay::Attachment:
        return value.toBool() ? QStringLiteral("Yes") : QString();
    case TCellDisplay::Plain:
        break;
    }
    return NumberText(value);
}

QString FooterText(int id, const QVariant& sum, bool groupFooter) {
    const TGridColumnDef* def = FindGridColumn(id);
    if (!def || !sum.isValid())
        return {};
    switch (def->Footer) {
    case TFooterKind::Count:
        return QString::number(sum.toLongLong()) +
               (groupFooter ? QStringLiteral(" Flight(s)") : QStringLiteral(" Flights"));
    case TFooterKind::SumDecimal:
        return DecimalSumText(sum.toDouble());
    case TFooterKind::SumHoursMinutes:
        return QString::fromStdString(FormatHoursMinutes(sum.toDouble()));
    case TFooterKind::SumInteger:
        return QString::number(sum.toLongLong());
    case TFooterKind::None:
        break;
    }
    return {};
}

} // namespace skylore
