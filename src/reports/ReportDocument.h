// A report as pages that can be drawn one at a time, and the writing of its
// pages into a PDF file or onto a printer.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace skylore::reports {

// The paper of the setting ReportPaperSize: "Letter" or A4 (anything else); an
// empty setting gives the system's usual paper.
QPageSize ReportPageSize(const QString& setting);

class TReportDocument {
public:
    virtual ~TReportDocument() = default;
    virtual QString Title() const = 0;
    virtual QPageLayout::Orientation Orientation() const = 0;
    virtual QPageSize PageSize() const = 0;
    virtual int PageCount() const = 0;
    // Draws page `index` (from 0) with the paper's top-left corner at the
    // painter's origin.
    virtual void PaintPage(QPainter& painter, int index) = 0;
    // Whether a value could not be written while painting (it printed empty).
    virtual bool HadUnprintableValue() const { return false; }

    // The paper in millimetres, in the report's orientation.
    QSizeF PaperSizeMm() const;
};

// Called after each page with (pages done, page count); false cancels.
using TPageProgress = std::function<bool(int, int)>;

// Writes pages `first` to `last` (from 0; -1 for the last page) as a PDF file:
// into a temporary file beside `path`, renamed over it only when complete, so
// that a failure or a cancel leaves an existing file as it was and no new one.
bool WriteReportPdf(TReportDocument& report, const QString& path, QString* error, int first = 0, int last = -1,
                    const TPageProgress& progress = {});

// Draws pages `first` to `last` (from 0) onto a printer or another paged device.
bool PaintReportPages(TReportDocument& report, QPagedPaintDevice& device, int first, int last,
                      const TPageProgress& progress = {});

} // namespace skylore::reports
