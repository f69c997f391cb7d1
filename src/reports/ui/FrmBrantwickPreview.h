// TFrmBrantwickPreview: the print preview of the flights grid and the
// rolling-totals chart, the report preview's pages, steps and zoom under the
// caption "Print Preview".
#pragma once

#include "FrmReportPreview.h"

#include <QImage>

namespace skylore::reports {

class TFrmBrantwickPreview : public TFrmReportPreview {
public:
    TFrmBrantwickPreview(TSettings& settings, Prompt& prompt, TPreviewRequest request, QWidget* parent = nullptr);
};

// One landscape page: a title over a picture scaled to fit the page.
class TPictureDocument : public TReportDocument {
public:
    TPictureDocument(QString title, QImage image, QString paper);
    QString Title() const override { return title_; }
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Landscape; }
    QPageSize PageSize() const override { return ReportPageSize(paper_); }
    int PageCount() const override { return 1; }
    void PaintPage(QPainter& painter, int index) override;

private:
    QString title_;
    QImage image_;
    QString paper_;
};

} // namespace skylore::reports
