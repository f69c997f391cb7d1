// The date and time formats the expression language reads text with. The
// application sets them once from its locale settings; tests fix them.
#pragma once

#include <string>

namespace udb {

struct TFormatSettings {
    // The order of the letters d, m and y in it decides how a date is read.
    std::string ShortDateFormat = "dd/mm/yyyy";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    // Named in the message of a time that cannot be read.
    std::string LongTimeFormat = "hh:nn:ss";
};

// The process-wide settings used when an expression is prepared without its
// own. Set them from the application's locale settings at start-up.
const TFormatSettings& DefaultFormatSettings();
void SetDefaultFormatSettings(const TFormatSettings& settings);

} // namespace udb
