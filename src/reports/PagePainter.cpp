#include "PagePainter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPen>

namespace skylore::reports {

QFont ReportFont(double points, bool bold, bool condensed) {
    QFont font(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
    font.setFamilies({condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"),
                      QStringLiteral("DejaVu Sans")});
    if (condensed)
        font.setStretch(QFont::Condensed);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setKerning(false);
    // No ligatures, so that a PDF's text reads back letter by letter: no
    // shaping where the script needs none, and a letter spacing other than
    // the default (the smallest step the text engine keeps) turns the
    // shaper's ligatures off where it does shape.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64.0);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TPagePainter::TPagePainter(QPainter& painter) : painter_(painter) {
    const QPaintDevice* device = painter.device();
    scaleX_ = device->logicalDpiX() / 25.4;
    scaleY_ = device->logicalDpiY() / 25.4;
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

const TPagePainter::TFontEntry& TPagePainter::Entry(const QFont& font) {
    for (const TFontEntry& e : fonts_)
        if (e.Source == &font)
            return e;
    QFont onDevice(font, painter_.device());
    fonts_.push_back({&font, onDevice, QFontMetricsF(onDevice, painter_.device())});
    return fonts_.back();
}

void TPagePainter::Use(const TFontEntry& entry) {
    if (current_ != &entry) {
        painter_.setFont(entry.Font);
        current_ = &entry;
    }
}

void TPagePainter::Text(double leftMm, double baselineMm, double widthMm, const QString& text, const QFont& font,
                        Qt::Alignment alignment) {
    if (text.isEmpty())
        return;
    const TFontEntry& entry = Entry(font);
    Use(entry);
    double x = ToDeviceX(leftMm);
    if (alignment & (Qt::AlignRight | Qt::AlignHCenter)) {
        const double width = entry.Metrics.horizontalAdvance(text);
        x += alignment & Qt::AlignRight ? ToDeviceX(widthMm) - width : (ToDeviceX(widthMm) - width) / 2;
    }
    painter_.setPen(Qt::black);
    painter_.drawText(QPointF(x, ToDeviceY(baselineMm)), text);
}

double TPagePainter::TextWidthMm(const QString& text, const QFont& font) {
    return Entry(font).Metrics.horizontalAdvance(text) / scaleX_;
}

double TPagePainter::AscentMm(const QFont& font) { return Entry(font).Metrics.ascent() / scaleY_; }

QString TPagePainter::Elided(const QString& text, const QFont& font, double widthMm) {
    return Entry(font).Metrics.elidedText(text, Qt::ElideRight, ToDeviceX(widthMm));
}

void TPagePainter::Line(double x1, double y1, double x2, double y2, double widthMm) {
    pen_.setColor(Qt::black);
    pen_.setWidthF(ToDeviceX(widthMm));
    painter_.setPen(pen_);
    painter_.drawLine(QPointF(ToDeviceX(x1), ToDeviceY(y1)), QPointF(ToDeviceX(x2), ToDeviceY(y2)));
}

void TPagePainter::Rect(double left, double top, double width, double height, double widthMm) {
    QPen pen(Qt::black);
    pen.setWidthF(ToDeviceX(widthMm));
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(QRectF(ToDeviceX(left), ToDeviceY(top), ToDeviceX(width), ToDeviceY(height)));
}

} // namespace skylore::reports
