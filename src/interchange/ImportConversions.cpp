#include "ImportConversions.h"

#include "LocaleFormat.h"
#include "TimeEdit.h"
#include "TimeHelpers.h"

#include <QRegularExpression>
#include <QTime>

namespace skylore {

const char* const kImportTargetNames[kImportTargetCount] = {
    "Aircraft Type",  "Aircraft Registration", "Pilot in command", "Co-pilot or student", "Departure Airfield",
    "Destination airfield", "Day Landings", "Night Landings", "Precision Approaches", "Non-precision Approaches",
    "Remarks", "Day Take-Offs", "Night Take-Offs", "Flight Category", "Auto Land", "Date of flight", "Off Blocks",
    "On Blocks", "Duration", "Day", "Night", "IFR", "Operating capacity"};

const char* const kOwnFieldNames[kOwnFieldCount] = {
    "User1",     "User2",     "User3",     "User4",     "User1Bool",   "User2Bool",   "User3Bool",   "User4Bool",
    "User1Int",  "User2Int",  "User3Int",  "User4Int",  "User1Double", "User2Double", "User3Double", "User4Double"};

const char* const kCapacityListNames[kCapacityListCount] = {"Pilot in Command", "Co-pilot", "Dual", "Instructor",
                                                            "P1 under Supervision"};

const char* const kDateFormatNames[kDateFormatCount] = {"dd-mm-yy", "dd-mm-yyyy", "mm-dd-yy",
                                                        "mm-dd-yyyy", "yy-mm-dd", "yyyy-mm-dd"};

namespace {

// "h:mm" or "h:mm:ss" with any number of hours: the clock value in days.
std::optional<double> ReadClock(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d+):([0-5]?\\d)(?::([0-5]?\\d))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong hours = m.captured(1).toLongLong(&ok);
    if (!ok || hours > 100000)
        return std::nullopt;
    return (static_cast<double>(hours) * 60.0 + m.captured(2).toInt()) / 1440.0;
}

} // namespace

std::optional<double> ParseImportDate(const QString& text, TDateFormat format) {
    if (format == TDateFormat::None)
        return std::nullopt;
    const QString t = text.trimmed();
    QStringList parts{QString()};
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // A separator in the last character is not one.
        if ((c == QLatin1Char('-') || c == QLatin1Char('/')) && i + 1 < t.size())
            parts.append(QString());
        else
            parts.last().append(c);
    }
    if (parts.size() != 3)
        return std::nullopt;
    int values[3];
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    for (int i = 0; i < 3; ++i) {
        const QString p = parts[i].trimmed();
        if (!digits.match(p).hasMatch())
            return std::nullopt;
        values[i] = p.toInt();
    }
    int day = 0, month = 0, year = 0;
    switch (format) {
    case TDateFormat::DdMmYy:
    case TDateFormat::DdMmYyyy:
        day = values[0], month = values[1], year = values[2];
        break;
    case TDateFormat::MmDdYy:
    case TDateFormat::MmDdYyyy:
        month = values[0], day = values[1], year = values[2];
        break;
    case TDateFormat::YyMmDd:
    case TDateFormat::YyyyMmDd:
        year = values[0], month = values[1], day = values[2];
        break;
    case TDateFormat::None:
        return std::nullopt;
    }
    if (year < 1900)
        year += year >= 30 ? 1900 : 2000;
    if (year > 9999 || !IsValidDate(year, month, day))
        return std::nullopt;
    return EncodeDate(year, month, day);
}

bool IsReadableDuration(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (t.contains(QLatin1Char(':')))
        return ReadClock(t).has_value();
    double v = 0;
    return ParseLocaleDecimal(t, v);
}

double ParseDurationHours(const QString& text, int storeDecimalDigits) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    if (t.contains(QLatin1Char(':'))) {
        const auto clock = ReadClock(t);
        return clock ? RoundToDigits(storeDecimalDigits, *clock * 24.0) : 0.0;
    }
    double v = 0;
    return ParseLocaleDecimal(t, v) ? v : 0.0;
}

double ParseDurationClock(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    if (t.contains(QLatin1Char(':')))
        return ReadClock(t).value_or(0.0);
    double v = 0;
    return ParseLocaleDecimal(t, v) ? v / 24.0 : 0.0;
}

bool ParseYesNo(const QString& text) {
    const QString t = text.trimmed().toUpper();
    return t.contains(QLatin1Char('Y')) || t.contains(QLatin1Char('1')) || t == QLatin1String("TRUE");
}

std::optional<double> ParseBlockTime(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto m = form.match(t);
    if (m.hasMatch()) {
        const int h = m.captured(1).toInt(), mi = m.captured(2).toInt();
        if (h < 24 && mi < 60)
            return EncodeTime(h, mi);
        return std::nullopt;
    }
    const QTime time = QTime::fromString(t, CurrentLocaleFormat().TimeFormat);
    if (time.isValid())
        return EncodeTime(time.hour(), time.minute());
    return std::nullopt;
}

std::optional<int> ParseWholeNumber(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<double> ParseDecimalNumber(const QString& text) {
    double v = 0;
    return ParseLocaleDecimal(text.trimmed(), v) ? std::optional<double>(v) : std::nullopt;
}

QString DeduceCapacity(const TImportOptions& options, const QStringList& fields, int storeDecimalDigits) {
    static const char* const names[kCapacityListCount] = {"PIC", "Co-Pilot", "DUAL", "Instructor", "P1/S"};
    QString name;
    for (int list = 0; list < kCapacityListCount; ++list) {
        bool positive = false;
        for (const int column : options.CapacityColumns[list])
            if (column >= 0 && column < fields.size() &&
                ParseDurationHours(fields[column], storeDecimalDigits) > 0.0)
                positive = true;
        if (positive)
            name = QString::fromLatin1(names[list]);
    }
    return name;
}

} // namespace skylore
