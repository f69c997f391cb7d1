#include "udbFormatSettings.h"

namespace udb {

namespace {
TFormatSettings& Storage() {
    static TFormatSettings settings;
    return settings;
}
} // namespace

const TFormatSettings& DefaultFormatSettings() {
    return Storage();
}

void SetDefaultFormatSettings(const TFormatSettings& settings) {
    Storage() = settings;
}

} // namespace udb
