// The regional formats the program reads and writes numbers, dates and times
// in. They all come from here, so that tests can fix them and a user's choice
// has one place to land.
#pragma once

#include <QChar>
#include <QString>

namespace skylore {

enum class DateOrder { YearMonthDay, DayMonthYear, MonthDayYear };

struct LocaleFormat {
    QChar DecimalSeparator = QLatin1Char('.');
    DateOrder ShortDateOrder = DateOrder::YearMonthDay;
    QString ShortDateFormat = QStringLiteral("yyyy-MM-dd"); // a QDate format pattern
    QString TimeFormat = QStringLiteral("HH:mm");           // a QTime format pattern
};

// The formats of the system's locale; the values above when it is the C/POSIX locale.
LocaleFormat SystemLocaleFormat();

// The formats in force: the system's until SetLocaleFormat replaces them.
const LocaleFormat& CurrentLocaleFormat();
void SetLocaleFormat(const LocaleFormat& format);

} // namespace skylore
