#include "ExpiryWatch.h"

#include "udbUdbTable.h"

#include <memory>
#include <optional>
#include <string>

namespace skylore {

namespace {

// A field's value as compared here: null, or its text form.
std::optional<std::string> Noted(udb::TField& field) {
    if (field.IsNull())
        return std::nullopt;
    return field.AsString();
}

} // namespace

void WatchExpiry(udb::TUdbTable& table, std::vector<const char*> columns) {
    auto noted = std::make_shared<std::vector<std::optional<std::string>>>();
    table.AfterEdit = [noted, columns, chained = table.AfterEdit](udb::TDataSet& dataSet) {
        noted->clear();
        for (const char* c : columns)
            noted->push_back(Noted(dataSet.FieldByName(c)));
        if (chained)
            chained(dataSet);
    };
    table.BeforePost = [noted, columns, chained = table.BeforePost](udb::TDataSet& dataSet) {
        if (dataSet.State() == udb::dsEdit && noted->size() == columns.size()) {
            bool changed = false;
            for (std::size_t i = 0; i < columns.size() && !changed; ++i)
                changed = Noted(dataSet.FieldByName(columns[i])) != (*noted)[i];
            if (changed) {
                dataSet.FieldByName("stopWarningAboutToExpire").SetAsBoolean(false);
                dataSet.FieldByName("stopWarningHasExpired").SetAsBoolean(false);
            }
        }
        if (chained)
            chained(dataSet);
    };
}

} // namespace skylore
