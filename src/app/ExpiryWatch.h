// Renewed items are watched again: when a row of Reminders or Sim_Sessions is
// posted with a changed expiry (the date, or whether a session expires at
// all), both of its stop-warning flags are cleared before the row is written.
#pragma once

#include <vector>

namespace udb {
class TUdbTable;
}

namespace skylore {

// Watches `columns` of `table`: their values are noted when a row goes into
// edit; a post of an edited row whose noted values differ clears
// stopWarningAboutToExpire and stopWarningHasExpired. Handlers already
// installed on the table still run.
void WatchExpiry(udb::TUdbTable& table, std::vector<const char*> columns);

} // namespace skylore
