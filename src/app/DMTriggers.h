// The data module's triggers: every post and delete on Flights and the
// reference tables is mirrored into the memory tables, so that the flights
// grid never has to read the engine again.
//
// A post is mirrored before the engine writes (the key of a new row is the
// table's next automatic value, the one the engine is about to assign). When
// the engine then refuses the post, the mirror is undone, so the memory
// tables never show values that are not stored. A delete is mirrored once
// the engine has deleted the row.
#pragma once

#include "DbTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace udb {
class TDataSet;
class TUdbTable;
} // namespace udb

namespace skylore {

class TMemTable;
class TMemRecord;
class TMemTables;

class TDMTriggers {
public:
    // `refreshGrid` is the data module's RefreshFlightsGrid.
    TDMTriggers(TMemTables& tables, std::function<void()> refreshGrid);
    ~TDMTriggers();
    TDMTriggers(const TDMTriggers&) = delete;
    TDMTriggers& operator=(const TDMTriggers&) = delete;

    struct TOptions {
        const char* KeyColumn;
        // Flights and HOC: nothing is mirrored while the memory table is
        // closed. The other tables raise EMemTableNotOpen then.
        bool SkipWhileClosed = false;
        bool RefreshOnPost = true;
        bool MirrorDelete = true;
    };
    // Installs BeforePost, OnPostError, BeforeDelete and AfterDelete on the
    // table (and AfterPost, which forgets the undo information).
    void Attach(udb::TUdbTable& table, TMemTable& memTable, TOptions options);

    // Runs after a refused post has been undone; may change the action (the
    // aircraft table shows its own message and aborts silently).
    std::function<void(udb::TDataSet&, udb::TDataAction& action)> OnPostRefused;
    // Called after every successful post and delete of a table (change flags).
    std::function<void(udb::TDataSet&)> OnChanged;

private:
    struct TBinding;
    void BeforePost(TBinding& b);
    void PostFailed(TBinding& b, udb::TDataAction& action);
    void BeforeDelete(TBinding& b);
    void AfterDelete(TBinding& b);
    // Clears every link to a record that is about to be freed.
    void Unlink(const TMemTable& table, const TMemRecord* record);

    TMemTables& tables_;
    std::function<void()> refreshGrid_;
    std::map<udb::TDataSet*, std::unique_ptr<TBinding>> bindings_;
};

} // namespace skylore
