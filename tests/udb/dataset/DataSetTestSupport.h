// Fixtures shared by the dataset tests: a small pilots table and an event log.
#pragma once

#include "MemoryDataSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace udbtest {

inline const char* StateName(TDataSetState state) {
    switch (state) {
    case dsInactive:
        return "Inactive";
    case dsBrowse:
        return "Browse";
    case dsEdit:
        return "Edit";
    case dsInsert:
        return "Insert";
    case dsSetKey:
        return "SetKey";
    case dsCalcFields:
        return "CalcFields";
    case dsFilter:
        return "Filter";
    }
    return "?";
}

// ID autoinc, Name string(20) required, Hours float, Captain boolean.
inline std::unique_ptr<TMemoryDataSet> MakePilots(std::vector<std::string> names = {"Adams", "Baker",
                                                                                    "Clark"}) {
    auto ds = std::make_unique<TMemoryDataSet>(std::vector<TColumn>{
        {"ID", ftAutoInc}, {"Name", ftString, 20, true}, {"Hours", ftFloat}, {"Captain", ftBoolean}});
    int32_t id = 100;
    for (const std::string& name : names)
        ds->AddRow({Int32(id++), Text(name), Float64(10.5), std::nullopt});
    return ds;
}

// Records every dataset event as "Event(State)"; unhooks itself when it goes,
// so it must not outlive the dataset.
class TEventLog {
public:
    explicit TEventLog(TDataSet& ds) : FDataSet(ds) { Hook(true); }
    ~TEventLog() { Hook(false); }
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    std::vector<std::string> Entries;

private:
    void Hook(bool on) {
        TDataSet& ds = FDataSet;
        auto hook = [this, on](TDataSet::TNotifyEvent& event, const char* name) {
            if (!on) {
                event = nullptr;
                return;
            }
            event = [this, name](TDataSet& d) {
                Entries.push_back(std::string(name) + "(" + StateName(d.State()) + ")");
            };
        };
        hook(ds.BeforeOpen, "BeforeOpen");
        hook(ds.AfterOpen, "AfterOpen");
        hook(ds.BeforeClose, "BeforeClose");
        hook(ds.AfterClose, "AfterClose");
        hook(ds.BeforeInsert, "BeforeInsert");
        hook(ds.AfterInsert, "AfterInsert");
        hook(ds.BeforeEdit, "BeforeEdit");
        hook(ds.AfterEdit, "AfterEdit");
        hook(ds.BeforePost, "BeforePost");
        hook(ds.AfterPost, "AfterPost");
        hook(ds.BeforeCancel, "BeforeCancel");
        hook(ds.AfterCancel, "AfterCancel");
        hook(ds.BeforeDelete, "BeforeDelete");
        hook(ds.AfterDelete, "AfterDelete");
        hook(ds.BeforeScroll, "BeforeScroll");
        hook(ds.AfterScroll, "AfterScroll");
        hook(ds.BeforeRefresh, "BeforeRefresh");
        hook(ds.AfterRefresh, "AfterRefresh");
        hook(ds.OnNewRecord, "OnNewRecord");
    }

    TDataSet& FDataSet;
};

// Runs the action and answers the message of the exception it throws ("" when none).
template <class F> std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace udbtest
