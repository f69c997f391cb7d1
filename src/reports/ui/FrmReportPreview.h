// TFrmReportPreview: a report's pages exactly as printed, one page drawn at a
// time, with page steps, zoom, Print Setup, Print (with a page range) and
// Save as PDF. Dated reports add From and To, the logbook its layout and
// lines per page; the choices are kept in the settings.
#pragma once

#include "ReportDocument.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace skylore {

class Prompt;
struct TSettings;

namespace reports {

// What the user chose in the preview's tool bar.
struct TPreviewChoices {
    std::optional<double> From, To;
    bool Easa = false;
    int LinesPerPage = 20;
    QString Paper = QStringLiteral("A4");
    bool Decimal = true;
};

struct TPreviewRequest {
    QString Title;
    bool Dated = false;   // From and To in the tool bar
    bool Logbook = false; // layout and lines per page in the tool bar
    // Makes the report for the choices; null with `refusal` set (shown as
    // information) when there is nothing to print.
    std::function<std::unique_ptr<TReportDocument>(const TPreviewChoices&, QString* refusal)> Build;
};

class TFrmReportPreview : public QMainWindow {
public:
    TFrmReportPreview(TSettings& settings, Prompt& prompt, TPreviewRequest request, QWidget* parent = nullptr);
    ~TFrmReportPreview() override;

    // Makes the report and shows its first page; false (after the message)
    // when there is nothing to print.
    bool Prepare();

    int PageIndex() const { return page_; } // from 0
    int PageCount() const;
    int Zoom() const { return zoom_; }      // percent
    bool PreviewReady() const { return ready_; }
    TReportDocument* Report() const { return report_.get(); }
    QAction* Command(const QString& text) const;
    QString PageText() const;
    TPreviewChoices& Choices() { return choices_; }

    void GoToPage(int index);
    void ZoomIn();
    void ZoomOut();
    void FitWidth();
    void WholePage();
    // Writes the whole report; false (after the message) when it failed.
    bool SaveAsPdf(const QString& path);
    void Print();
    void PrintSetup();
    // Makes the report again after a choice changed.
    void Rebuild();

    // The file name for Save as PDF; the save dialog unless replaced (tests).
    std::function<QString()> AskPdfFile;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class TPageView;
    void UpdateCommands();
    void ApplyPlacement();
    void StorePlacement();
    void WarnUnprintable();
    bool Portrait() const;

    TSettings& settings_;
    Prompt& prompt_;
    TPreviewRequest request_;
    TPreviewChoices choices_;
    std::unique_ptr<TReportDocument> report_;
    std::unique_ptr<QPrinter> printer_;
    int page_ = 0;
    int zoom_ = 100;
    bool ready_ = false;
    bool warned_ = false;
    TPageView* view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QCheckBox* useFrom_ = nullptr;
    QCheckBox* useTo_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* layout_ = nullptr;
    QSpinBox* lines_ = nullptr;
};

} // namespace reports
} // namespace skylore
