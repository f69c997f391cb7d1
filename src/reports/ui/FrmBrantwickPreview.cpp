#include "FrmBrantwickPreview.h"

#include "PagePainter.h"

#include <QPainter>

namespace skylore::reports {

TFrmBrantwickPreview::TFrmBrantwickPreview(TSettings& settings, Prompt& prompt, TPreviewRequest request,
                                           QWidget* parent)
    : TFrmReportPreview(settings, prompt, std::move(request), parent) {
    setWindowTitle(QStringLiteral("Print Preview"));
    if (parent)
        setWindowIcon(parent->window()->windowIcon());
}

TPictureDocument::TPictureDocument(QString title, QImage image, QString paper)
    : title_(std::move(title)), image_(std::move(image)), paper_(std::move(paper)) {}

void TPictureDocument::PaintPage(QPainter& painter, int) {
    TPagePainter p(painter);
    const QSizeF paper = PaperSizeMm();
    const double margin = 15;
    p.Text(margin, margin + 5, paper.width() - 2 * margin, title_, ReportFont(12, true), Qt::AlignHCenter);
    const QSizeF box(paper.width() - 2 * margin, paper.height() - 2 * margin - 12);
    QSizeF size = QSizeF(image_.size()).scaled(box, Qt::KeepAspectRatio);
    const QRectF target(p.ToDeviceX(margin + (box.width() - size.width()) / 2), p.ToDeviceY(margin + 12),
                        p.ToDeviceX(size.width()), p.ToDeviceY(size.height()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image_);
}

} // namespace skylore::reports
