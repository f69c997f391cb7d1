// The airport file a command looks airports up in: the one --locations
// names, or LOCATIONS.UDB of the configured database folder, opened through
// the data module as the program opens it.
#pragma once

#include "DM.h"
#include "DataProvider.h"
#include "MemTables.h"
#include "RecordingPrompt.h"

#include <optional>
#include <string>

namespace skylore::cli {

class TAirportFile {
public:
    // Throws std::runtime_error with the program's message when the file is
    // missing or cannot be opened.
    explicit TAirportFile(const std::optional<std::string>& given);
    TAirportFile(const TAirportFile&) = delete;
    TAirportFile& operator=(const TAirportFile&) = delete;

    // The airport the text names, looked up as the program does (the
    // command line hands over UTF-8); std::runtime_error when none is found.
    TAirport Find(const std::string& typed);
    TAirportLookup& Lookup() { return dm_.Airports(); }

private:
    TMemTables mem_;
    TFlightsDataSource source_{mem_};
    RecordingPrompt prompt_;
    TDataModule1 dm_{mem_, source_, prompt_};
};

} // namespace skylore::cli
