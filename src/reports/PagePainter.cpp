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

void TPagePainter::Text(double leftMm, double baselineMm, double widthMm, const QString& text, const QFont& font,
                        Qt::Alignment alignment) {
    if (text.isEmpty())
        return;
    painter_.setFont(QFont(font, painter_.device()));
    const QFontMetricsF metrics(painter_.font(), painter_.device());
    const double width = metrics.horizontalAdvance(text);
    double x = ToDeviceX(leftMm);
    if (alignment & Qt::AlignRight)
        x += ToDeviceX(widthMm) - width;
    else if (alignment & Qt::AlignHCenter)
        x += (ToDeviceX(widthMm) - width) / 2;
    painter_.setPen(Qt::black);
    painter_.drawText(QPointF(x, ToDeviceY(baselineMm)), text);
}

double TPagePainter::TextWidthMm(const QString& text, const QFont& font) const {
    const QFontMetricsF metrics(QFont(font, painter_.device()), painter_.device());
    return metrics.horizontalAdvance(text) / scaleX_;
}

double TPagePainter::AscentMm(const QFont& font) const {
    const QFontMetricsF metrics(QFont(font, painter_.device()), painter_.device());
    return metrics.ascent() / scaleY_;
}

void TPagePainter::Line(double x1, double y1, double x2, double y2, double widthMm) {
    QPen pen(Qt::black);
    pen.setWidthF(ToDeviceX(widthMm));
    painter_.setPen(pen);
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
