// TDataSource and TDataLink: how views follow a dataset. A dataset tells each
// of its data sources what happened; a data source passes it on to its links
// and to its own event handlers. While the dataset's controls are disabled,
// nothing is passed on; EnableControls reports the net change once.
#pragma once

#include "DbTypes.h"

#include <functional>
#include <vector>

namespace udb {

class TDataSet;
class TDataSource;
class TField;

// What a dataset reports to its data sources.
enum class TDataEvent {
    ActiveChange,  // opened or closed
    StateChange,   // State changed while open (edit, insert, set-key, browse)
    DataSetChange, // contents or position changed as a whole (first, last, post, delete, refresh, cancel)
    DataSetScroll, // the current record moved by a number of records
    RecordChange,  // a field of the edited record changed (field given), or editing started (no field)
    UpdateData,    // about to post: views write their pending values into the fields
};

// A listener on a data source. Derive and override the notifications needed.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The data source is enabled and its dataset open.
    bool Active() const;

protected:
    virtual void ActiveChanged() {}
    virtual void StateChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int /*distance*/) {}
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void Notify(TDataEvent event, TField* field, int distance);

    TDataSource* FDataSource = nullptr;
};

class TDataSource {
public:
    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    // A disabled data source passes nothing on.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled) { FEnabled = enabled; }
    // The dataset's state, dsInactive without an open dataset.
    TDataSetState State() const;

    // Called when the dataset opens, closes or changes state.
    std::function<void(TDataSource&)> OnStateChange;
    // Called when the data changes; the field when one field changed, else nullptr.
    std::function<void(TDataSource&, TField*)> OnDataChange;
    // Called before a post so that views can write pending values.
    std::function<void(TDataSource&)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, TField* field, int distance);

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FLinks;
};

// Refuses ("Circular datalinks are not allowed") to let `dataSet` take
// values from `source` when the chain of masters from there (each dataset's
// MasterDataSource) leads back to `dataSet`: the two would never settle.
void CheckNoCircularDataLink(const TDataSet& dataSet, TDataSource* source);

} // namespace udb
