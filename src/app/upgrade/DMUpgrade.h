// The schema upgrade as the data module runs it when a log of an older
// version is opened: the progress window's texts, bar and Cancel, and the
// airport file the data module has open.
#pragma once

#include <functional>

namespace skylore {

class TDataModule1;
class TProgressState;

struct TUpgradeWindow {
    TProgressState* State = nullptr;
    std::function<void()> Show;    // shows the window with State's settings
    std::function<void()> Refresh; // shows State now and lets pending events run
    std::function<void()> Close;
};

// Sets the data module's UpgradeDatabase hook.
void InstallLogUpgrade(TDataModule1& dm, TUpgradeWindow window);

} // namespace skylore
