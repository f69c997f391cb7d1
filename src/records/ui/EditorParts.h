// Small pieces the editors share: running a command with its failure shown,
// and the buttons of an editor's toolbar.
#pragma once

#include <QStyle>

#include <exception>
#include <functional>

class QAction;
class QToolBar;

namespace skylore {

class Prompt;

// Shows a failure of the data module or the engine; an aborted post has
// shown its own message and stays silent.
void ShowFailure(Prompt& prompt, const std::exception& failure);

// Runs an editor's command; a failure is shown. False when it failed.
bool RunCommand(Prompt& prompt, const std::function<void()>& command);

QAction* AddToolAction(QToolBar* toolBar, QStyle::StandardPixmap icon, const QString& text, const QString& hint);

// The toolbar's buttons are no stops of the tab order (widgets placed into
// the toolbar, such as a record list, stay).
void KeepButtonsOutOfTabOrder(QToolBar* toolBar);

} // namespace skylore
