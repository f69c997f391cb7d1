// The one way code below the windows talks to the user: messages, yes/no
// questions, text requests and progress with a cancel flag. The program
// answers with real dialogs; tests and the command-line tools answer
// programmatically (see RecordingPrompt).
#pragma once

#include <QString>

#include <optional>

namespace skylore {

enum class MessageKind { Information, Warning, Error, Plain };

class Prompt {
public:
    virtual ~Prompt() = default;

    // A message box with one OK button.
    virtual void ShowMessage(MessageKind kind, const QString& text) = 0;

    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& text) = 0;

    // A text request with a caption, a prompt and a preset text; `secret`
    // hides what is typed (passwords). Nothing when the user cancels.
    virtual std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                           const QString& initial, bool secret) = 0;

    // Progress of a long operation: `position` of `maximum` steps, with a
    // caption saying what is being done.
    virtual void ReportProgress(qint64 position, qint64 maximum, const QString& caption) = 0;

    // Polled between steps of a long operation: true once the user asked to stop.
    virtual bool CancelRequested() = 0;
};

} // namespace skylore
