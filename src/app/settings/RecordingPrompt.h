// A Prompt for tests and scripted runs: it records everything shown or asked
// and answers from queues filled beforehand.
#pragma once

#include "Prompt.h"

#include <deque>
#include <vector>

namespace skylore {

class RecordingPrompt : public Prompt {
public:
    struct Message {
        MessageKind Kind;
        QString Text;
        bool operator==(const Message&) const = default;
    };
    struct TextRequest {
        QString Caption;
        QString Prompt;
        QString Initial;
        bool Secret = false;
    };
    struct Progress {
        qint64 Position = 0;
        qint64 Maximum = 0;
        QString Caption;
    };

    void ShowMessage(MessageKind kind, const QString& text) override;
    // Answers with the next queued answer; No when the queue is empty.
    bool AskYesNo(const QString& text) override;
    // Answers with the next queued answer; cancelled when the queue is empty.
    std::optional<QString> AskText(const QString& caption, const QString& prompt, const QString& initial,
                                   bool secret) override;
    void ReportProgress(qint64 position, qint64 maximum, const QString& caption) override;
    // False for the first CancelAfterPolls polls, true from then on (never when negative).
    bool CancelRequested() override;

    // Answers to give, in order.
    std::deque<bool> YesNoAnswers;
    std::deque<std::optional<QString>> TextAnswers;
    int CancelAfterPolls = -1;

    // What happened, in order.
    std::vector<Message> Messages;
    std::vector<QString> Questions;
    std::vector<TextRequest> TextRequests;
    std::vector<Progress> ProgressReports;
    int CancelPolls = 0;
};

} // namespace skylore
