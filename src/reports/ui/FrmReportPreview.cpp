#include "FrmReportPreview.h"

#include "Prompt.h"
#include "ReportMessages.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace skylore::reports {

namespace {

constexpr double kScreenDpi = 96.0;
constexpr int kMinZoom = 10, kMaxZoom = 400;

double DateValue(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

} // namespace

// The page shown, drawn when needed into one image at the zoom in force.
class TFrmReportPreview::TPageView : public QWidget {
public:
    explicit TPageView(TFrmReportPreview& owner) : owner_(owner) {
        setAutoFillBackground(false);
    }
    void Invalidate() {
        image_ = QImage();
        const QSize size = PageSize();
        setFixedSize(size + QSize(2 * kBorder, 2 * kBorder));
        update();
    }
    QSize PageSize() const {
        TReportDocument* report = owner_.Report();
        if (!report)
            return {100, 100};
        const QSizeF mm = report->PaperSizeMm();
        const double dpi = kScreenDpi * owner_.zoom_ / 100.0;
        return QSize(static_cast<int>(std::lround(mm.width() / 25.4 * dpi)),
                     static_cast<int>(std::lround(mm.height() / 25.4 * dpi)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        TReportDocument* report = owner_.Report();
        if (!report || owner_.PageCount() == 0)
            return;
        if (image_.isNull() || imagePage_ != owner_.page_) {
            const QSize size = PageSize();
            image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
            const double dpi = kScreenDpi * owner_.zoom_ / 100.0;
            image_.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
            image_.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
            image_.fill(Qt::white);
            QPainter pagePainter(&image_);
            report->PaintPage(pagePainter, owner_.page_);
            imagePage_ = owner_.page_;
        }
        painter.drawImage(QPoint(kBorder, kBorder), image_);
    }

private:
    static constexpr int kBorder = 8;
    TFrmReportPreview& owner_;
    QImage image_;
    int imagePage_ = -1;
};

TFrmReportPreview::TFrmReportPreview(TSettings& settings, Prompt& prompt, TPreviewRequest request, QWidget* parent)
    : QMainWindow(parent), settings_(settings), prompt_(prompt), request_(std::move(request)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(request_.Title);
    setMinimumSize(290, 190);
    choices_.Paper = settings_.ReportPaperSize;
    choices_.Decimal = settings_.UseDecimalHours;
    choices_.LinesPerPage = std::clamp(settings_.ReportLinesPerPage, 10, 30);
    choices_.Easa = settings_.ReportLogbookLayout.compare(QLatin1String("EASA"), Qt::CaseInsensitive) == 0;

    QStyle* s = style();
    QToolBar* bar = addToolBar(QStringLiteral("Preview"));
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    const auto add = [&](const QString& text, const QString& hint, QStyle::StandardPixmap icon,
                         std::function<void()> run) {
        QAction* a = bar->addAction(s->standardIcon(icon), text);
        a->setToolTip(hint);
        a->setObjectName(text);
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    add(QStringLiteral("First"), QStringLiteral("Go to the first page"), QStyle::SP_MediaSkipBackward,
        [this] { GoToPage(0); });
    add(QStringLiteral("Previous"), QStringLiteral("Go to the previous page"), QStyle::SP_MediaSeekBackward,
        [this] { GoToPage(page_ - 1); });
    add(QStringLiteral("Next"), QStringLiteral("Go to the next page"), QStyle::SP_MediaSeekForward,
        [this] { GoToPage(page_ + 1); });
    add(QStringLiteral("Last"), QStringLiteral("Go to the last page"), QStyle::SP_MediaSkipForward,
        [this] { GoToPage(PageCount() - 1); });
    bar->addSeparator();
    add(QStringLiteral("Zoom In"), QStringLiteral("Zoom in"), QStyle::SP_ArrowUp, [this] { ZoomIn(); });
    add(QStringLiteral("Zoom Out"), QStringLiteral("Zoom out"), QStyle::SP_ArrowDown, [this] { ZoomOut(); });
    add(QStringLiteral("Fit Width"), QStringLiteral("Fit the page's width"), QStyle::SP_TitleBarMaxButton,
        [this] { FitWidth(); });
    add(QStringLiteral("Whole Page"), QStringLiteral("Show the whole page"), QStyle::SP_TitleBarNormalButton,
        [this] { WholePage(); });
    bar->addSeparator();
    QAction* setup = add(QStringLiteral("Print Setup"), QStringLiteral("Print Setup"), QStyle::SP_FileDialogDetailedView,
                         [this] { PrintSetup(); });
    add(QStringLiteral("Print"), QStringLiteral("Print"), QStyle::SP_DialogApplyButton, [this] { Print(); });
    add(QStringLiteral("Save as PDF"), QStringLiteral("Save the report as a PDF file"), QStyle::SP_DialogSaveButton,
        [this] {
            const QString path = AskPdfFile ? AskPdfFile() : QString();
            if (!path.isEmpty())
                SaveAsPdf(path);
        });
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(setup);
    pageLabel_ = new QLabel(this);
    bar->addSeparator();
    bar->addWidget(pageLabel_);

    if (request_.Dated || request_.Logbook) {
        QToolBar* choices = addToolBar(QStringLiteral("Choices"));
        choices->setObjectName(QStringLiteral("ChoicesToolBar"));
        if (request_.Dated) {
            useFrom_ = new QCheckBox(QStringLiteral("From"), this);
            from_ = new QDateEdit(QDate::currentDate().addYears(-1), this);
            useTo_ = new QCheckBox(QStringLiteral("To"), this);
            to_ = new QDateEdit(QDate::currentDate(), this);
            for (QDateEdit* e : {from_, to_}) {
                e->setCalendarPopup(true);
                e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
                e->setEnabled(false);
            }
            choices->addWidget(useFrom_);
            choices->addWidget(from_);
            choices->addWidget(useTo_);
            choices->addWidget(to_);
            // The dates of the last preview, as stored.
            const auto restore = [](double stored, QCheckBox* use, QDateEdit* edit) {
                if (stored <= 0)
                    return;
                const CalendarDate c = DecodeDate(stored);
                edit->setDate(QDate(c.year, c.month, c.day));
                use->setChecked(true);
                edit->setEnabled(true);
            };
            restore(settings_.ReportFromDate, useFrom_, from_);
            restore(settings_.ReportToDate, useTo_, to_);
            choices_.From = useFrom_->isChecked() ? std::optional<double>(DateValue(from_->date())) : std::nullopt;
            choices_.To = useTo_->isChecked() ? std::optional<double>(DateValue(to_->date())) : std::nullopt;
            const auto changed = [this] {
                from_->setEnabled(useFrom_->isChecked());
                to_->setEnabled(useTo_->isChecked());
                choices_.From = useFrom_->isChecked() ? std::optional<double>(DateValue(from_->date())) : std::nullopt;
                choices_.To = useTo_->isChecked() ? std::optional<double>(DateValue(to_->date())) : std::nullopt;
                settings_.ReportFromDate = choices_.From.value_or(0);
                settings_.ReportToDate = choices_.To.value_or(0);
                Rebuild();
            };
            connect(useFrom_, &QCheckBox::toggled, this, changed);
            connect(useTo_, &QCheckBox::toggled, this, changed);
            connect(from_, &QDateEdit::dateChanged, this, changed);
            connect(to_, &QDateEdit::dateChanged, this, changed);
        }
        if (request_.Logbook) {
            layout_ = new QComboBox(this);
            layout_->addItems({QStringLiteral("JAR"), QStringLiteral("EASA")});
            layout_->setCurrentIndex(choices_.Easa ? 1 : 0);
            lines_ = new QSpinBox(this);
            lines_->setRange(10, 30);
            lines_->setValue(choices_.LinesPerPage);
            lines_->setSuffix(QStringLiteral(" lines"));
            choices->addSeparator();
            choices->addWidget(new QLabel(QStringLiteral("Layout: "), this));
            choices->addWidget(layout_);
            choices->addWidget(lines_);
            connect(layout_, &QComboBox::currentIndexChanged, this, [this](int index) {
                choices_.Easa = index == 1;
                settings_.ReportLogbookLayout = choices_.Easa ? QStringLiteral("EASA") : QStringLiteral("JAR");
                Rebuild();
            });
            connect(lines_, &QSpinBox::valueChanged, this, [this](int value) {
                choices_.LinesPerPage = value;
                settings_.ReportLinesPerPage = value;
                Rebuild();
            });
        }
    }

    view_ = new TPageView(*this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    setCentralWidget(scroll_);

    AskPdfFile = [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), request_.Title + ".pdf",
                                                    QStringLiteral("PDF files (*.pdf)"));
        if (!path.isEmpty() && !path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        return path;
    };
    UpdateCommands();
}

TFrmReportPreview::~TFrmReportPreview() = default;

int TFrmReportPreview::PageCount() const { return report_ ? report_->PageCount() : 0; }

bool TFrmReportPreview::Portrait() const {
    return report_ && report_->Orientation() == QPageLayout::Portrait;
}

QAction* TFrmReportPreview::Command(const QString& text) const { return findChild<QAction*>(text); }

QString TFrmReportPreview::PageText() const { return pageLabel_->text(); }

bool TFrmReportPreview::Prepare() {
    ready_ = false;
    UpdateCommands();
    prompt_.ReportProgress(0, 100, QString::fromUtf8(msg::PreparingReport));
    QString refusal;
    std::unique_ptr<TReportDocument> made = request_.Build(choices_, &refusal);
    prompt_.ReportProgress(100, 100, QString::fromUtf8(msg::PreparingReport));
    if (!made) {
        prompt_.ShowMessage(MessageKind::Information, refusal);
        return false;
    }
    const bool first = !report_;
    report_ = std::move(made);
    warned_ = false;
    page_ = std::clamp(page_, 0, std::max(0, PageCount() - 1));
    if (first)
        ApplyPlacement();
    ready_ = true;
    view_->Invalidate();
    UpdateCommands();
    return true;
}

void TFrmReportPreview::Rebuild() {
    if (!Prepare()) {
        report_.reset();
        view_->Invalidate();
        UpdateCommands();
    }
}

void TFrmReportPreview::GoToPage(int index) {
    if (PageCount() == 0)
        return;
    page_ = std::clamp(index, 0, PageCount() - 1);
    view_->update();
    UpdateCommands();
}

void TFrmReportPreview::ZoomIn() {
    if (zoom_ < 200) {
        zoom_ += 25;
        view_->Invalidate();
        UpdateCommands();
    }
}

void TFrmReportPreview::ZoomOut() {
    if (zoom_ >= 50) {
        zoom_ -= 25;
        view_->Invalidate();
        UpdateCommands();
    }
}

void TFrmReportPreview::FitWidth() {
    if (!report_)
        return;
    const double pageAt100 = report_->PaperSizeMm().width() / 25.4 * kScreenDpi;
    const int available = scroll_->viewport()->width() - 20;
    zoom_ = std::clamp(static_cast<int>(available / pageAt100 * 100), kMinZoom, kMaxZoom);
    view_->Invalidate();
    UpdateCommands();
}

void TFrmReportPreview::WholePage() {
    if (!report_)
        return;
    const QSizeF mm = report_->PaperSizeMm();
    const double w = mm.width() / 25.4 * kScreenDpi, h = mm.height() / 25.4 * kScreenDpi;
    const QSize available = scroll_->viewport()->size() - QSize(20, 20);
    zoom_ = std::clamp(static_cast<int>(std::min(available.width() / w, available.height() / h) * 100), kMinZoom,
                       kMaxZoom);
    view_->Invalidate();
    UpdateCommands();
}

bool TFrmReportPreview::SaveAsPdf(const QString& path) {
    if (!ready_ || !report_)
        return false;
    QString error;
    const int count = PageCount();
    const bool ok = WriteReportPdf(*report_, path, &error, 0, -1, [this, count](int done, int) {
        prompt_.ReportProgress(done, count, QString::fromUtf8(msg::PreparingReport));
        return !prompt_.CancelRequested();
    });
    if (!ok)
        prompt_.ShowMessage(MessageKind::Error, error);
    WarnUnprintable();
    return ok;
}

void TFrmReportPreview::Print() {
    if (!ready_ || !report_)
        return;
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPageLayout(QPageLayout(report_->PageSize(), report_->Orientation(), QMarginsF()));
    QPrintDialog dialog(printer_.get(), this);
    dialog.setMinMax(1, PageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int first = 0, last = PageCount() - 1;
    if (printer_->printRange() == QPrinter::PageRange && printer_->fromPage() > 0) {
        first = printer_->fromPage() - 1;
        last = std::min(PageCount(), printer_->toPage()) - 1;
    } else if (printer_->printRange() == QPrinter::CurrentPage) {
        first = last = page_;
    }
    PaintReportPages(*report_, *printer_, first, last);
    WarnUnprintable();
}

void TFrmReportPreview::PrintSetup() {
    if (!ready_ || !report_)
        return;
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPageLayout(QPageLayout(report_->PageSize(), report_->Orientation(), QMarginsF()));
    QPageSetupDialog dialog(printer_.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool letter = printer_->pageLayout().pageSize().id() == QPageSize::Letter;
    settings_.ReportPaperSize = letter ? QStringLiteral("Letter") : QStringLiteral("A4");
    choices_.Paper = settings_.ReportPaperSize;
    Rebuild();
}

void TFrmReportPreview::WarnUnprintable() {
    if (report_ && report_->HadUnprintableValue() && !warned_) {
        warned_ = true;
        prompt_.ShowMessage(MessageKind::Warning, QString::fromUtf8(msg::UnprintableValues));
    }
}

void TFrmReportPreview::UpdateCommands() {
    const int count = PageCount();
    const bool any = count > 0;
    Command(QStringLiteral("First"))->setEnabled(any && page_ > 0);
    Command(QStringLiteral("Previous"))->setEnabled(any && page_ > 0);
    Command(QStringLiteral("Next"))->setEnabled(any && page_ < count - 1);
    Command(QStringLiteral("Last"))->setEnabled(any && page_ < count - 1);
    Command(QStringLiteral("Zoom In"))->setEnabled(zoom_ < 200);
    Command(QStringLiteral("Zoom Out"))->setEnabled(zoom_ >= 50);
    for (const char* name : {"Print Setup", "Print", "Save as PDF"})
        Command(QString::fromLatin1(name))->setEnabled(ready_ && any);
    pageLabel_->setText(QStringLiteral("Page %1 of %2  (%3 %)").arg(any ? page_ + 1 : 0).arg(count).arg(zoom_));
}

void TFrmReportPreview::ApplyPlacement() {
    if (Portrait())
        setGeometry(settings_.PreviewReportPortraitLeft, settings_.PreviewReportPortraitTop,
                    settings_.PreviewReportPortraitW, settings_.PreviewReportPortraitH);
    else
        setGeometry(settings_.PreviewReportLandscapeLeft, settings_.PreviewReportLandscapeTop,
                    settings_.PreviewReportLandscapeW, settings_.PreviewReportLandscapeH);
}

void TFrmReportPreview::StorePlacement() {
    const QRect g = geometry();
    if (Portrait()) {
        settings_.PreviewReportPortraitLeft = g.left();
        settings_.PreviewReportPortraitTop = g.top();
        settings_.PreviewReportPortraitW = g.width();
        settings_.PreviewReportPortraitH = g.height();
    } else {
        settings_.PreviewReportLandscapeLeft = g.left();
        settings_.PreviewReportLandscapeTop = g.top();
        settings_.PreviewReportLandscapeW = g.width();
        settings_.PreviewReportLandscapeH = g.height();
    }
}

void TFrmReportPreview::closeEvent(QCloseEvent* event) {
    if (report_)
        StorePlacement();
    QMainWindow::closeEvent(event);
}

} // namespace skylore::reports
