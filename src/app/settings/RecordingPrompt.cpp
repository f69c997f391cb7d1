#include "RecordingPrompt.h"

namespace skylore {

void RecordingPrompt::ShowMessage(MessageKind kind, const QString& text) {
    Messages.push_back({kind, text});
}

bool RecordingPrompt::AskYesNo(const QString& text) {
    Questions.push_back(text);
    if (YesNoAnswers.empty())
        return false;
    const bool answer = YesNoAnswers.front();
    YesNoAnswers.pop_front();
    return answer;
}

std::optional<QString> RecordingPrompt::AskText(const QString& caption, const QString& prompt,
                                                const QString& initial, bool secret) {
    TextRequests.push_back({caption, prompt, initial, secret});
    if (TextAnswers.empty())
        return std::nullopt;
    const bool accepted = TextAnswers.front().has_value();
    const QString text = TextAnswers.front().value_or(QString());
    TextAnswers.pop_front();
    if (!accepted)
        return std::nullopt;
    return text;
}

void RecordingPrompt::ReportProgress(qint64 position, qint64 maximum, const QString& caption) {
    ProgressReports.push_back({position, maximum, caption});
}

bool RecordingPrompt::CancelRequested() {
    ++CancelPolls;
    return CancelAfterPolls >= 0 && CancelPolls > CancelAfterPolls;
}

} // namespace skylore
