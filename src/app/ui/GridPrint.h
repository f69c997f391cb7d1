// Printing the flights grid as it is shown: its shown columns scaled to the
// page width, the captions on every page, the flights in the grid's order
// with a line for each group, and the footer sums after the last flight.
// Pages are drawn one at a time onto any paint device (screen, printer,
// PDF), so a long log is never held as pictures.
#pragma once

#include "ReportDocument.h"

#include <QDialog>
#include <QRectF>
#include <QString>

#include <vector>

class QLabel;
class QPainter;
class QPrinter;
class QSpinBox;

namespace skylore {

class TFlightsGridModel;

class TGridPages {
public:
    // `page` is the printable area in device units of the device painted on.
    TGridPages(const TFlightsGridModel& model, QString title);

    // Splits the lines into pages for a page of this size (device pixels at
    // `dpi`).
    void Paginate(const QSizeF& page, double dpi);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    void PaintPage(QPainter& painter, int page, const QSizeF& size, double dpi) const;

private:
    struct TLine {
        enum { Flight, Group } Kind;
        int Index; // view row or group
    };
    double LineHeight(double dpi) const;

    const TFlightsGridModel& model_;
    QString title_;
    std::vector<TLine> lines_;
    std::vector<std::pair<int, int>> pages_; // first line, line count
};

// The grid's pages as a report, landscape with 10 mm margins on the report
// paper, for the grid-style print preview (TFrmBrantwickPreview).
class TGridDocument : public reports::TReportDocument {
public:
    TGridDocument(const TFlightsGridModel& model, QString title, QString paper);
    QString Title() const override { return title_; }
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Landscape; }
    QPageSize PageSize() const override { return reports::ReportPageSize(paper_); }
    int PageCount() const override { return pages_.PageCount(); }
    void PaintPage(QPainter& painter, int index) override;

private:
    TGridPages pages_;
    QString title_, paper_;
};

// A preview of the grid's pages with page steps, "Print..." and close.
class TFrmGridPreview : public QDialog {
public:
    TFrmGridPreview(const TFlightsGridModel& model, const QString& title, QWidget* parent);
    ~TFrmGridPreview() override;
    int PageCount() const { return pages_.PageCount(); }
    void ShowPage(int page);
    void Print(QPrinter& printer);

private:
    class TPageView;
    TGridPages pages_;
    TPageView* view_;
    QSpinBox* page_;
    QLabel* of_;
};

} // namespace skylore
