// Drawing a report page in millimetres onto any paint device (the preview's
// image, a printer, a PDF writer, a picture), so that every one of them shows
// the same page. Fonts are given in points and scale with the device.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QPainter>
#include <QString>

#include <deque>

namespace skylore::reports {

// The report fonts: DejaVu Sans, and DejaVu Sans Condensed for narrow cells.
// Ligatures are kept off so that a PDF's text reads back letter by letter.
QFont ReportFont(double points, bool bold = false, bool condensed = false);

class TPagePainter {
public:
    // `painter` must be active on its device; (0, 0) is the paper's top-left corner.
    explicit TPagePainter(QPainter& painter);

    QPainter& Painter() { return painter_; }
    double ToDeviceX(double mm) const { return mm * scaleX_; }
    double ToDeviceY(double mm) const { return mm * scaleY_; }

    // Text on a baseline at `baselineMm`, placed in the cell from `leftMm`
    // of `widthMm` by `alignment` (left, centre or right).
    void Text(double leftMm, double baselineMm, double widthMm, const QString& text, const QFont& font,
              Qt::Alignment alignment = Qt::AlignLeft);
    double TextWidthMm(const QString& text, const QFont& font);
    double AscentMm(const QFont& font);
    // `text` cut with "…" to fit `widthMm`.
    QString Elided(const QString& text, const QFont& font, double widthMm);

    void Line(double x1, double y1, double x2, double y2, double widthMm = 0.15);
    void Rect(double left, double top, double width, double height, double widthMm = 0.15);

private:
    // The device's form of a font and its metrics, made once per font and
    // page: a page draws hundreds of cells in a handful of fonts.
    struct TFontEntry {
        const QFont* Source;
        QFont Font;
        QFontMetricsF Metrics;
    };
    const TFontEntry& Entry(const QFont& font);
    void Use(const TFontEntry& entry);

    QPainter& painter_;
    double scaleX_ = 1, scaleY_ = 1;
    std::deque<TFontEntry> fonts_; // stable addresses
    const TFontEntry* current_ = nullptr;
    QPen pen_;
};

} // namespace skylore::reports
