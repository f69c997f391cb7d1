/*
 * Keeps datasets, data sources and links registered with each other and passes a dataset's events
 * on to views. Attaching a link or a source adds it to the other side's list, and detaching
 * removes it, so each destructor detaches first and nothing keeps pointing at a freed object.
 * TDataSource::DataEvent hands an event to each link, then to the source's own handler for that
 * kind of event. CheckNoCircularDataLink follows the chain of masters before a dataset is linked
 * to a source.
 */
#include "DbDataSource.h"

#include "DbDataSet.h"
#include "DbErrors.h"

#include <algorithm>
#include <set>

namespace udb {

// Detaching removes this link from its source's list, so the source never notifies a destroyed
// link.
TDataLink::~TDataLink() {
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == FDataSource)
        return;
    if (FDataSource) {
        auto& links = FDataSource->FLinks;
        // The link leaves the old source's list before it joins the new one, so it is listed by at
        // most one source.
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FDataSource = source;
    if (FDataSource)
        FDataSource->FLinks.push_back(this);
}

TDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    return FDataSource && FDataSource->Enabled() && FDataSource->DataSet() &&
           FDataSource->DataSet()->Active();
}

void TDataLink::Notify(TDataEvent event, TField* field, int distance) {
    switch (event) {
    case TDataEvent::ActiveChange:
        ActiveChanged();
        break;
    case TDataEvent::StateChange:
        StateChanged();
        break;
    case TDataEvent::DataSetChange:
        DataSetChanged();
        break;
    case TDataEvent::DataSetScroll:
        DataSetScrolled(distance);
        break;
    case TDataEvent::RecordChange:
        RecordChanged(field);
        break;
    case TDataEvent::UpdateData:
        UpdateData();
        break;
    }
}

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    // The links outlive this source; clearing their pointer keeps their later SetDataSource or
    // destructor from touching the freed source.
    for (TDataLink* link : FLinks)
        link->FDataSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet)
        return;
    if (FDataSet) {
        auto& sources = FDataSet->FDataSources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->FDataSources.push_back(this);
}

TDataSetState TDataSource::State() const {
    return FDataSet ? FDataSet->State() : dsInactive;
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int distance) {
    if (!FEnabled)
        return;
    std::vector<TDataLink*> links = FLinks; // a link may detach itself while notified
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            link->Notify(event, field, distance);
    switch (event) {
    case TDataEvent::ActiveChange:
    case TDataEvent::StateChange:
        if (OnStateChange)
            OnStateChange(*this);
        break;
    case TDataEvent::DataSetChange:
    case TDataEvent::DataSetScroll:
    case TDataEvent::RecordChange:
        if (OnDataChange)
            OnDataChange(*this, field);
        break;
    case TDataEvent::UpdateData:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    }
}

void CheckNoCircularDataLink(const TDataSet& dataSet, TDataSource* source) {
    std::set<const TDataSet*> seen;
    for (TDataSource* s = source; s && s->DataSet();) {
        const TDataSet* master = s->DataSet();
        if (master == &dataSet)
            DatabaseError("Circular datalinks are not allowed");
        // A dataset already seen means the chain loops without reaching dataSet. For example,
        // checking C against the chain A, B, A stops here instead of running forever.
        if (!seen.insert(master).second)
            break;
        s = master->MasterDataSource();
    }
}

} // namespace udb
