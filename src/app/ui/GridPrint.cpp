#include "GridPrint.h"

#include "FlightsGridColumns.h"
#include "FlightsGridModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace skylore {

namespace {

constexpr double kPointsPerInch = 72.0;

QFont PrintFont(double points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

TGridPages::TGridPages(const TFlightsGridModel& model, QString title) : model_(model), title_(std::move(title)) {
    // Every flight in the grid's order, a line before each group.
    const auto& view = model_.View();
    const auto& groups = view.Groups();
    std::vector<std::vector<int>> startingAt(static_cast<std::size_t>(view.RowCount()) + 1);
    for (std::size_t g = 0; g < groups.size(); ++g)
        startingAt[static_cast<std::size_t>(groups[g].FirstRow)].push_back(static_cast<int>(g));
    for (int row = 0; row < view.RowCount(); ++row) {
        for (int g : startingAt[static_cast<std::size_t>(row)])
            lines_.push_back({TLine::Group, g});
        lines_.push_back({TLine::Flight, row});
    }
}

double TGridPages::LineHeight(double dpi) const {
    return 12.0 / kPointsPerInch * dpi;
}

void TGridPages::Paginate(const QSizeF& page, double dpi) {
    pages_.clear();
    const double line = LineHeight(dpi);
    // Title, column captions and the footer take lines of their own.
    const int perPage = std::max(1, static_cast<int>(page.height() / line) - 4);
    for (std::size_t first = 0; first < lines_.size(); first += static_cast<std::size_t>(perPage))
        pages_.emplace_back(static_cast<int>(first),
                            static_cast<int>(std::min<std::size_t>(perPage, lines_.size() - first)));
    if (pages_.empty())
        pages_.emplace_back(0, 0);
}

void TGridPages::PaintPage(QPainter& p, int page, const QSizeF& size, double dpi) const {
    if (page < 0 || page >= PageCount())
        return;
    const double line = LineHeight(dpi);
    const auto& columns = model_.Columns();
    const auto& layout = model_.Layout();
    // Widths in proportion to the captions and typical values, scaled to the page.
    std::vector<double> widths;
    double total = 0;
    for (int id : columns) {
        const TGridColumnDef* def = FindGridColumn(id);
        double w = id == colRemarks ? 3.0 : (def && def->Display == TCellDisplay::Date ? 1.6 : 1.0);
        if (id == colP1 || id == colP2)
            w = 1.8;
        widths.push_back(w);
        total += w;
    }
    for (double& w : widths)
        w = w / total * size.width();

    p.save();
    p.setFont(PrintFont(7, true));
    p.setPen(Qt::black);
    double y = 0;
    p.drawText(QRectF(0, y, size.width(), line), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.drawText(QRectF(0, y, size.width(), line), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Page %1 of %2").arg(page + 1).arg(PageCount()));
    y += line * 1.5;
    double x = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TGridLayoutColumn* column = layout.Column(columns[c]);
        p.drawText(QRectF(x + 2, y, widths[c] - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                   column ? column->Caption : QString());
        x += widths[c];
    }
    y += line;
    p.drawLine(QPointF(0, y), QPointF(size.width(), y));

    const auto& view = model_.View();
    const auto [first, count] = pages_[static_cast<std::size_t>(page)];
    for (int i = first; i < first + count; ++i) {
        const TLine& l = lines_[static_cast<std::size_t>(i)];
        if (l.Kind == TLine::Group) {
            p.setFont(PrintFont(6.5, true));
            const auto& g = view.Groups()[static_cast<std::size_t>(l.Index)];
            p.drawText(QRectF(g.Level * line, y, size.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                       model_.GroupText(l.Index));
        } else {
            p.setFont(PrintFont(6.5));
            x = 0;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const int id = columns[c];
                const QVariant value = view.Value(l.Index, id);
                QString text = CellText(id, value);
                const TGridColumnDef* def = FindGridColumn(id);
                if (def && def->Display == TCellDisplay::Attachment)
                    text = value.toBool() ? QStringLiteral("@") : QString();
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                const bool right = value.isValid() && value.typeId() != QMetaType::QString && def &&
                                   def->Display != TCellDisplay::Date && def->Display != TCellDisplay::Check;
                p.drawText(QRectF(x + 2, y, widths[c] - 4, line),
                           (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(widths[c] - 4)));
                x += widths[c];
            }
        }
        y += line;
    }
    if (page == PageCount() - 1) {
        p.drawLine(QPointF(0, y), QPointF(size.width(), y));
        p.setFont(PrintFont(6.5, true));
        x = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int id = columns[c];
            p.drawText(QRectF(x + 2, y, widths[c] - 4, line),
                       (id == colDate ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                       FooterText(id, view.FooterValue(id), false));
            x += widths[c];
        }
    }
    p.restore();
}

// ---------------------------------------------------------------------------

class TFrmGridPreview::TPageView : public QWidget {
public:
    explicit TPageView(TGridPages& pages) : pages_(pages) {
        // An A4 landscape page at 96 dots per inch.
        setFixedSize(1123, 794);
        setAutoFillBackground(false);
    }
    int Page = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const double margin = 40;
        p.translate(margin, margin);
        pages_.PaintPage(p, Page, QSizeF(width() - 2 * margin, height() - 2 * margin), 96);
    }

private:
    TGridPages& pages_;
};

TFrmGridPreview::TFrmGridPreview(const TFlightsGridModel& model, const QString& title, QWidget* parent)
    : QDialog(parent), pages_(model, title) {
    setObjectName(QStringLiteral("FrmGridPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    pages_.Paginate(QSizeF(1123 - 80, 794 - 80), 96);
    view_ = new TPageView(pages_);
    auto* scroll = new QScrollArea;
    scroll->setWidget(view_);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    page_ = new QSpinBox;
    page_->setRange(1, std::max(1, pages_.PageCount()));
    page_->setAccessibleName(QStringLiteral("Page"));
    of_ = new QLabel(QStringLiteral("of %1").arg(pages_.PageCount()));
    auto* first = new QPushButton(QStringLiteral("&First"));
    auto* prior = new QPushButton(QStringLiteral("&Previous"));
    auto* next = new QPushButton(QStringLiteral("&Next"));
    auto* last = new QPushButton(QStringLiteral("&Last"));
    auto* print = new QPushButton(QStringLiteral("P&rint..."));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    for (QPushButton* b : {first, prior, next, last, print})
        b->setAutoDefault(false);
    close->setDefault(true);
    connect(first, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(prior, &QPushButton::clicked, this, [this] { ShowPage(view_->Page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { ShowPage(view_->Page + 1); });
    connect(last, &QPushButton::clicked, this, [this] { ShowPage(pages_.PageCount() - 1); });
    connect(page_, &QSpinBox::valueChanged, this, [this](int v) { ShowPage(v - 1); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(print, &QPushButton::clicked, this, [this] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            Print(printer);
    });
    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{first, prior, page_, of_, next, last})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(print);
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll, 1);
    resize(1200, 860);
}

TFrmGridPreview::~TFrmGridPreview() = default;

void TFrmGridPreview::ShowPage(int page) {
    page = std::clamp(page, 0, std::max(0, pages_.PageCount() - 1));
    view_->Page = page;
    const QSignalBlocker block(page_);
    page_->setValue(page + 1);
    view_->update();
}

void TFrmGridPreview::Print(QPrinter& printer) {
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    TGridPages pages = pages_;
    pages.Paginate(area.size(), printer.resolution());
    QPainter p(&printer);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int page = 0; page < pages.PageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        pages.PaintPage(p, page, area.size(), printer.resolution());
    }
    QApplication::restoreOverrideCursor();
}

TGridDocument::TGridDocument(const TFlightsGridModel& model, QString title, QString paper)
    : pages_(model, title), title_(std::move(title)), paper_(std::move(paper)) {
    // Lines scale with the resolution, so pages made at 96 dots per inch
    // hold the same lines on every device.
    const QSizeF mm = PaperSizeMm() - QSizeF(20, 20);
    pages_.Paginate(QSizeF(mm.width() / 25.4 * 96, mm.height() / 25.4 * 96), 96);
}

void TGridDocument::PaintPage(QPainter& painter, int index) {
    const double dpi = painter.device()->logicalDpiX();
    const QSizeF mm = PaperSizeMm() - QSizeF(20, 20);
    painter.translate(10 / 25.4 * dpi, 10 / 25.4 * dpi);
    pages_.PaintPage(painter, index, QSizeF(mm.width() / 25.4 * dpi, mm.height() / 25.4 * dpi), dpi);
}

} // namespace skylore
