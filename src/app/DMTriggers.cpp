/*
 * Each Attach call builds one binding per table, keeps it in bindings_ under the table's address,
 * and installs handlers that capture that binding by reference. A post passes through BeforePost,
 * which writes the row into the memory table and notes how to undo it (the new key, or a copy of
 * the record it overwrote), and then either AfterPost, which drops that undo, or PostFailed, which
 * applies it. A delete notes the row's key in BeforeDelete, and AfterDelete then frees the
 * matching memory record once Unlink has cleared every pointer to it.
 */
#include "DMTriggers.h"

#include "MemTables.h"
#include "UdbRowSource.h"
#include "udbUdbTable.h"

namespace skylore {

// Owned through a unique_ptr in bindings_, so its address stays fixed for the handlers that
// capture it.
struct TDMTriggers::TBinding {
    udb::TUdbTable* Table;
    TMemTable* Mem;
    TOptions Options;
    // The undo of the last mirrored post: the key of a record it added, or
    // a copy of the record it reloaded.
    bool Pending = false;
    std::int32_t AddedKey = 0;
    bool Added = false;
    std::unique_ptr<TMemRecord> Before;
    // Points at the live record in the memory table, while Before owns a separate copy of its old
    // values.
    TMemRecord* Reloaded = nullptr;
    // The key of the row being deleted.
    std::int32_t DeletingKey = 0;
    bool Deleting = false;
};

TDMTriggers::TDMTriggers(TMemTables& tables, std::function<void()> refreshGrid)
    : tables_(tables), refreshGrid_(std::move(refreshGrid)) {}

// The handlers capture this and the bindings, which are freed with this object, so they are
// cleared before a later post or delete on the table could call them.
TDMTriggers::~TDMTriggers() {
    for (auto& [dataSet, binding] : bindings_) {
        dataSet->BeforePost = nullptr;
        dataSet->AfterPost = nullptr;
        dataSet->OnPostError = nullptr;
        dataSet->BeforeDelete = nullptr;
        dataSet->AfterDelete = nullptr;
    }
}

void TDMTriggers::Attach(udb::TUdbTable& table, TMemTable& memTable, TOptions options) {
    auto binding = std::make_unique<TBinding>();
    binding->Table = &table;
    binding->Mem = &memTable;
    binding->Options = options;
    TBinding& b = *binding;
    // Attaching the same table again frees its old binding here; the handlers below are then
    // replaced so they refer to the new one.
    bindings_[&table] = std::move(binding);
    table.BeforePost = [this, &b](udb::TDataSet&) { BeforePost(b); };
    table.AfterPost = [this, &b](udb::TDataSet& ds) {
        b.Pending = false;
        b.Before.reset();
        if (OnChanged)
            OnChanged(ds);
    };
    table.OnPostError = [this, &b](udb::TDataSet&, const std::exception&, udb::TDataAction& action) {
        PostFailed(b, action);
    };
    table.BeforeDelete = [this, &b](udb::TDataSet&) { BeforeDelete(b); };
    table.AfterDelete = [this, &b](udb::TDataSet& ds) {
        AfterDelete(b);
        if (OnChanged)
            OnChanged(ds);
    };
}

void TDMTriggers::BeforePost(TBinding& b) {
    // Clears any undo left from an earlier post, so PostFailed can only undo this one; after the
    // early return below, Pending stays false and a refusal undoes nothing.
    b.Pending = false;
    b.Before.reset();
    if (b.Options.SkipWhileClosed && !b.Mem->IsOpen())
        return;
    TUdbRowSource row(*b.Table, QString());
    // A null key means a new row, whose key is taken as the next automatic value: when that is 42,
    // the memory record gets ID 42 before the engine writes, and the lookup below finds nothing,
    // so the else branch inserts it.
    const std::int32_t key =
        row.IsNull(b.Options.KeyColumn) ? row.NextAutoIncValue() : row.AsInteger(b.Options.KeyColumn);
    if (TMemRecord* existing = b.Mem->Lookup(key)) {
        // The old values are copied before the row overwrites them, so a refused post can restore
        // them.
        b.Before = b.Mem->CopyRecord(*existing);
        b.Reloaded = existing;
        b.Added = false;
        b.Pending = true;
        existing->LoadFromDataSet(row, tables_);
    } else {
        TMemRecord* record = b.Mem->NewRecord();
        record->LoadFromDataSet(row, tables_);
        // Set after loading because a new row's key column is still null.
        record->ID = key;
        b.Mem->Insert(record);
        b.AddedKey = key;
        b.Added = true;
        b.Pending = true;
    }
    if (b.Options.RefreshOnPost)
        refreshGrid_();
}

void TDMTriggers::PostFailed(TBinding& b, udb::TDataAction& action) {
    // When the memory table has been closed in the meantime there is nothing to undo, but the undo
    // state is still cleared below.
    if (b.Pending && b.Mem->IsOpen()) {
        if (b.Added) {
            if (b.Mem->FindKey(b.AddedKey)) {
                // Unlink runs before DeleteCurrent, so no other record keeps a pointer to the
                // freed one.
                Unlink(*b.Mem, b.Mem->Current());
                b.Mem->DeleteCurrent();
            }
        } else if (b.Before && b.Reloaded) {
            b.Mem->AssignRecord(*b.Reloaded, *b.Before);
        }
        if (b.Options.RefreshOnPost)
            refreshGrid_();
    }
    b.Pending = false;
    b.Before.reset();
    // Runs after the undo, so the handler sees the memory tables as they are stored.
    if (OnPostRefused)
        OnPostRefused(*b.Table, action);
}

void TDMTriggers::BeforeDelete(TBinding& b) {
    b.Deleting = false;
    if (!b.Options.MirrorDelete)
        return;
    // Read now because the row is gone once AfterDelete runs.
    b.DeletingKey = b.Table->FieldByName(b.Options.KeyColumn).AsInteger();
    b.Deleting = true;
}

void TDMTriggers::AfterDelete(TBinding& b) {
    // Deleting is false when MirrorDelete is off, so the memory table keeps the record.
    if (!b.Deleting)
        return;
    b.Deleting = false;
    if (b.Mem->FindKey(b.DeletingKey)) {
        Unlink(*b.Mem, b.Mem->Current());
        b.Mem->DeleteCurrent();
        // Refreshes on every mirrored delete, whatever RefreshOnPost says.
        refreshGrid_();
    }
}

void TDMTriggers::Unlink(const TMemTable& table, const TMemRecord* record) {
    // The editors refuse to delete a row that others refer to; should such a
    // row go anyway, the records that linked to it show it as missing
    // instead of pointing at freed memory.
    auto each = [](TMemTable& t, auto apply) {
        // Closed tables hold no links to clear, so they are skipped.
        if (t.IsOpen())
            for (const auto& r : t.Records())
                apply(*r);
    };
    // Chosen by table identity; a table not named here unlinks nothing.
    if (&table == &tables_.MTAircraft) {
        each(tables_.MTFlights, [&](TMemRecord& r) {
            auto& f = static_cast<TFlight&>(r);
            if (f.Aircraft == record)
                f.Aircraft = nullptr;
        });
    } else if (&table == &tables_.MTAircraftTypes) {
        each(tables_.MTAircraft, [&](TMemRecord& r) {
            auto& a = static_cast<TAircraft&>(r);
            if (a.AircraftType == record)
                a.AircraftType = nullptr;
        });
    } else if (&table == &tables_.MTAircraftCategories) {
        each(tables_.MTAircraftTypes, [&](TMemRecord& r) {
            auto& t = static_cast<TAircraftType&>(r);
            if (t.Category == record)
                t.Category = nullptr;
        });
    } else if (&table == &tables_.MTPilots) {
        each(tables_.MTFlights, [&](TMemRecord& r) {
            auto& f = static_cast<TFlight&>(r);
            // Both seats are checked because the same pilot may be P1 and P2 on one flight.
            if (f.P1 == record)
                f.P1 = nullptr;
            if (f.P2 == record)
                f.P2 = nullptr;
        });
    } else if (&table == &tables_.MTFlightCategories) {
        each(tables_.MTFlights, [&](TMemRecord& r) {
            auto& f = static_cast<TFlight&>(r);
            if (f.FlightCategory == record)
                f.FlightCategory = nullptr;
        });
    } else if (&table == &tables_.MTHoc) {
        each(tables_.MTFlights, [&](TMemRecord& r) {
            auto& f = static_cast<TFlight&>(r);
            if (f.Hoc == record)
                f.Hoc = nullptr;
        });
    }
}

} // namespace skylore
