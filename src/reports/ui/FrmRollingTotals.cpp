#include "FrmRollingTotals.h"

#include "FrmBrantwickPreview.h"
#include "MemTables.h"
#include "Prompt.h"
#include "ReportDocument.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace skylore::reports {

namespace {

qint64 MsecsOf(double date) {
    const CalendarDate d = DecodeDate(date);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(0, 0)).toMSecsSinceEpoch();
}

} // namespace

TFrmRollingTotals::TFrmRollingTotals(TMemTables& mem, TSettings& settings, Prompt& prompt, QWidget* parent)
    : QWidget(parent, Qt::Window), mem_(mem), settings_(settings), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Rolling Totals"));
    resize(820, 480);
    list_ = new QListWidget(this);
    chart_ = new QChart();
    chart_->legend()->hide();
    series_ = new QLineSeries();
    series_->setColor(QColor(128, 128, 255));
    limit_ = new QLineSeries();
    QPen dashed(Qt::red);
    dashed.setStyle(Qt::DashLine);
    dashed.setWidthF(1.5);
    limit_->setPen(dashed);
    chart_->addSeries(series_);
    chart_->addSeries(limit_);
    auto* x = new QDateTimeAxis();
    x->setFormat(QStringLiteral("yyyy-MM-dd"));
    auto* y = new QValueAxis();
    y->setTitleText(QStringLiteral("Hours"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* s : {series_, limit_}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    menu_ = new QMenu(this);
    menu_->addAction(QStringLiteral("Save"), this, [this] {
        const auto [name, extension] = AskSaveName();
        if (!name.isEmpty())
            SaveChart(name, extension);
        view_->update();
    });
    menu_->addAction(QStringLiteral("Copy"), this, [this] { CopyChart(); });
    menu_->addAction(QStringLiteral("Print Preview..."), this, [this] { PrintPreview(); });
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->mapToGlobal(at)); });

    auto* splitter = new QSplitter(this);
    splitter->addWidget(list_);
    splitter->addWidget(view_);
    splitter->setStretchFactor(1, 3);

    window_ = new QSpinBox(this);
    window_->setRange(kMinWindow, kMaxWindow);
    days_ = new QSpinBox(this);
    days_->setRange(kMinDaysBack, kMaxDaysBack);
    auto* calculate = new QPushButton(QStringLiteral("Calculate"), this);
    connect(calculate, &QPushButton::clicked, this, [this] { Calculate(); });
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(new QLabel(QStringLiteral("Calculate total flying hours per"), this));
    bottom->addWidget(window_);
    bottom->addWidget(new QLabel(QStringLiteral("day period, going back"), this));
    bottom->addWidget(days_);
    bottom->addWidget(new QLabel(QStringLiteral("days."), this));
    bottom->addStretch();
    bottom->addWidget(calculate);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    Today = [] {
        const QDate d = QDate::currentDate();
        return EncodeDate(d.year(), d.month(), d.day());
    };
    AskSaveName = [this]() -> std::pair<QString, QString> {
        QString filter;
        const QString name = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save"), QStringLiteral("chart"),
            QStringLiteral("PNG image (*.png);;Bitmap (BMP) (*.bmp);;PDF document (*.pdf)"), &filter);
        const QString extension = filter.startsWith(QLatin1String("Bitmap")) ? QStringLiteral("bmp")
                                  : filter.startsWith(QLatin1String("PDF")) ? QStringLiteral("pdf")
                                                                            : QStringLiteral("png");
        return {name, extension};
    };
}

TFrmRollingTotals::~TFrmRollingTotals() = default;

void TFrmRollingTotals::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void TFrmRollingTotals::Refresh() {
    window_->setValue(settings_.RollingTotalsBucketSize);
    days_->setValue(settings_.RollingTotalsDaysBack);
    Calculate();
}

void TFrmRollingTotals::Calculate() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    series_->clear();
    limit_->clear();
    list_->clear();
    settings_.RollingTotalsBucketSize = window_->value();
    settings_.RollingTotalsDaysBack = days_->value();
    const bool decimal = settings_.UseDecimalHours;
    std::vector<const TFlight*> flights;
    for (const auto& record : mem_.MTFlights.Records())
        flights.push_back(static_cast<const TFlight*>(record.get()));
    const auto points =
        RollingTotals(RollingTotalsInput(flights, decimal), Today(), window_->value(), days_->value());
    const double limit = settings_.RollingTotalsLimitHours;
    QList<QPointF> line;
    line.reserve(static_cast<qsizetype>(points.size()));
    double highest = 0;
    for (const TRollingPoint& p : points) {
        line.append(QPointF(static_cast<double>(MsecsOf(p.Last)), p.Hours));
        highest = std::max(highest, p.Hours);
        auto* item = new QListWidgetItem(RollingLineText(p, decimal), list_);
        if (limit > 0 && p.Hours > limit) {
            item->setForeground(Qt::red);
            item->setData(Qt::UserRole, true); // above the limit
        }
    }
    series_->replace(line);
    auto* x = static_cast<QDateTimeAxis*>(chart_->axes(Qt::Horizontal).front());
    auto* y = static_cast<QValueAxis*>(chart_->axes(Qt::Vertical).front());
    if (!points.empty()) {
        x->setRange(QDateTime::fromMSecsSinceEpoch(MsecsOf(points.front().Last)),
                    QDateTime::fromMSecsSinceEpoch(MsecsOf(points.back().Last) + (points.size() == 1 ? 86400000 : 0)));
        if (limit > 0) {
            limit_->append(static_cast<double>(MsecsOf(points.front().Last)), limit);
            limit_->append(static_cast<double>(MsecsOf(points.back().Last)), limit);
        }
    }
    y->setRange(0, std::max({1.0, highest, limit}) * 1.1);
    if (list_->count() > 0)
        list_->setCurrentRow(list_->count() - 1);
    QApplication::restoreOverrideCursor();
}

bool TFrmRollingTotals::SaveChart(const QString& name, const QString& filterExtension) {
    QString format;
    const QString path = ChartSaveName(name, filterExtension, &format);
    bool ok = false;
    if (format == QLatin1String("pdf")) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            {
                QPdfWriter writer(&file);
                writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
                writer.setTitle(QStringLiteral("Rolling Totals"));
                QPainter painter(&writer);
                view_->render(&painter);
            }
            ok = file.commit();
        }
    } else {
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && view_->grab().toImage().save(&file, format.toUpper().toLatin1()) &&
             file.commit();
    }
    if (!ok)
        prompt_.ShowMessage(MessageKind::Error, QStringLiteral("%1 cannot be written.").arg(path));
    return ok;
}

void TFrmRollingTotals::CopyChart() { QApplication::clipboard()->setImage(view_->grab().toImage()); }

void TFrmRollingTotals::PrintPreview() {
    const QImage image = view_->grab().toImage();
    TPreviewRequest request;
    request.Title = QStringLiteral("Rolling Totals");
    request.Build = [image](const TPreviewChoices& choices, QString*) -> std::unique_ptr<TReportDocument> {
        return std::make_unique<TPictureDocument>(QStringLiteral("Rolling Totals"), image, choices.Paper);
    };
    preview_ = std::make_unique<TFrmBrantwickPreview>(settings_, prompt_, std::move(request), this);
    preview_->setWindowFlag(Qt::Window, true);
    if (preview_->Prepare())
        preview_->show();
}

} // namespace skylore::reports
