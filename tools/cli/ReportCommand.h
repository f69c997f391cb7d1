// skylore-cli report and totals: the program's reports as PDF files and its
// rolling totals, from the same code as the report preview and the
// rolling-totals window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// report LOG KIND --out FILE.pdf [--from D] [--to D] [--paper a4|letter]
//        [--time decimal|hm] [--lines N] [--layout jar|easa] [--password-file F]
// Writes what the preview's Save as PDF writes and prints
// "N pages written to FILE". KIND: logbook, employment, simulator, types.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// totals LOG [--at YYYY-MM-DD] [--window W] [--days N] [--time decimal|hm]
//        [--json] [--password-file F]
// The rolling-totals list lines as the window writes them, then the periods;
// with --json one object with the series and the periods.
int RunTotals(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
