// The prompt interface answered with real dialogs on the GUI thread.
#pragma once

#include "Prompt.h"

#include <QPointer>

class QWidget;
class QProgressDialog;

namespace skylore {

class GuiPrompt : public Prompt {
public:
    explicit GuiPrompt(QWidget* parent = nullptr);
    ~GuiPrompt() override;

    void ShowMessage(MessageKind kind, const QString& text) override;
    bool AskYesNo(const QString& text) override;
    std::optional<QString> AskText(const QString& caption, const QString& prompt, const QString& initial,
                                   bool secret) override;
    void ReportProgress(qint64 position, qint64 maximum, const QString& caption) override;
    bool CancelRequested() override;

private:
    QWidget* parent_;
    QPointer<QProgressDialog> progress_;
};

} // namespace skylore
