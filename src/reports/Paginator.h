// Turning the rows of a report into pages: a page is a range of rows; what a
// page carries in from the pages before it is kept by each report beside it.
#pragma once

#include <cstddef>
#include <vector>

namespace skylore::reports {

struct TPageSpan {
    std::size_t First = 0; // index of the page's first row
    std::size_t Count = 0; // rows on the page
};

// Pages of a fixed number of lines, as in a paper logbook: ceil(rows / lines)
// pages, the last one possibly part-filled. No rows give no pages.
std::vector<TPageSpan> PaginateFixed(std::size_t rows, int linesPerPage);

// Pages of rows of varying height (in millimetres) filling `pageHeight` each.
// A row taller than a page gets a page of its own. No rows give one empty
// page (reports that print their header and footer even without rows).
std::vector<TPageSpan> PaginateByHeight(const std::vector<double>& heights, double pageHeight);

} // namespace skylore::reports
