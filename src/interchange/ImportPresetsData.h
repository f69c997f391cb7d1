// The built-in import presets, compiled in from their JSON files.
#pragma once

#include <vector>

namespace skylore {

struct TImportPresetData {
    const char* Name;
    const char* Json;
};

// In the order of their names.
const std::vector<TImportPresetData>& ImportPresetsData();

} // namespace skylore
