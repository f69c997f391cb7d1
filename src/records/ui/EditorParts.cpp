#include "EditorParts.h"

#include "DbErrors.h"
#include "Prompt.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace skylore {

void ShowFailure(Prompt& prompt, const std::exception& failure) {
    if (!dynamic_cast<const udb::EAbort*>(&failure))
        prompt.ShowMessage(MessageKind::Error, QString::fromUtf8(failure.what()));
}

bool RunCommand(Prompt& prompt, const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        ShowFailure(prompt, e);
        return false;
    }
}

QAction* AddToolAction(QToolBar* toolBar, QStyle::StandardPixmap icon, const QString& text, const QString& hint) {
    QAction* action = toolBar->addAction(toolBar->style()->standardIcon(icon), text);
    action->setToolTip(hint);
    return action;
}

void KeepButtonsOutOfTabOrder(QToolBar* toolBar) {
    for (QAction* a : toolBar->actions())
        if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(a)))
            button->setFocusPolicy(Qt::NoFocus);
}

} // namespace skylore
