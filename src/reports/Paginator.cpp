#include "Paginator.h"

namespace skylore::reports {

std::vector<TPageSpan> PaginateFixed(std::size_t rows, int linesPerPage) {
    std::vector<TPageSpan> pages;
    const std::size_t per = linesPerPage > 0 ? static_cast<std::size_t>(linesPerPage) : 1;
    pages.reserve((rows + per - 1) / per);
    for (std::size_t first = 0; first < rows; first += per)
        pages.push_back({first, rows - first < per ? rows - first : per});
    return pages;
}

std::vector<TPageSpan> PaginateByHeight(const std::vector<double>& heights, double pageHeight) {
    std::vector<TPageSpan> pages{{0, 0}};
    double used = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (pages.back().Count > 0 && used + heights[i] > pageHeight) {
            pages.push_back({i, 0});
            used = 0;
        }
        ++pages.back().Count;
        used += heights[i];
    }
    return pages;
}

} // namespace skylore::reports
