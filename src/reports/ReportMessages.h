// The reports' messages, in one place.
#pragma once

namespace skylore::reports::msg {

inline constexpr const char* NoFlights = "Unable to create report because no flights are present.";
inline constexpr const char* NoSimulatorSessions =
    "Unable to create report because no simulator sessions are present.";
inline constexpr const char* UnprintableValues =
    "Some values could not be printed and were left empty on the report.";
inline constexpr const char* PreparingReport = "Preparing report...";

} // namespace skylore::reports::msg
