#include "ReportDocument.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QSaveFile>

namespace skylore::reports {

QPageSize ReportPageSize(const QString& setting) {
    if (setting.trimmed().isEmpty()) // a store written before the setting existed
        return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                           : QPageSize::A4);
    return QPageSize(setting.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0 ? QPageSize::Letter
                                                                                         : QPageSize::A4);
}

QSizeF TReportDocument::PaperSizeMm() const {
    const QSizeF size = PageSize().size(QPageSize::Millimeter);
    return Orientation() == QPageLayout::Landscape ? size.transposed() : size;
}

bool PaintReportPages(TReportDocument& report, QPagedPaintDevice& device, int first, int last,
                      const TPageProgress& progress) {
    device.setPageLayout(QPageLayout(report.PageSize(), report.Orientation(), QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        painter.save();
        report.PaintPage(painter, page);
        painter.restore();
        if (progress && !progress(page - first + 1, last - first + 1)) {
            painter.end();
            return false;
        }
    }
    return painter.end();
}

bool WriteReportPdf(TReportDocument& report, const QString& path, QString* error, int first, int last,
                    const TPageProgress& progress) {
    if (last < 0 || last >= report.PageCount())
        last = report.PageCount() - 1;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    bool ok = false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setTitle(report.Title());
        writer.setCreator(QStringLiteral("Skylore"));
        ok = PaintReportPages(report, writer, first, last, progress);
    }
    if (!ok) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("%1 was not written").arg(path);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace skylore::reports
