// Data sources and links: what a view hears while the dataset is used, and
// DisableControls holding it back.
#include "DataSetTestSupport.h"

using namespace udb;
using namespace udbtest;

namespace {

// Turns each link notification into a short tag in Heard, so a test can clear Heard, run one
// dataset action and compare the exact sequence the link received. StateChanged reads the state
// through DataSource(), so it relies on a source being attached whenever that notification
// arrives.
class TRecordingLink : public TDataLink {
public:
    std::vector<std::string> Heard;

protected:
    void ActiveChanged() override { Heard.push_back(std::string("Active:") + (Active() ? "on" : "off")); }
    void StateChanged() override {
        Heard.push_back(std::string("State:") + StateName(DataSource()->State()));
    }
    void DataSetChanged() override { Heard.push_back("DataSetChanged"); }
    void DataSetScrolled(int distance) override { Heard.push_back("Scrolled:" + std::to_string(distance)); }
    void RecordChanged(TField* field) override {
        Heard.push_back("RecordChanged:" + (field ? field->FieldName() : std::string("-")));
    }
    void UpdateData() override { Heard.push_back("UpdateData"); }
};

// Each step clears Heard, runs one action and compares only what that action caused. In the table,
// MoveBy(5) from the second of three rows moves just one row and reports a distance of 1. The
// following Next at the last row reports nothing. First reports DataSetChanged rather than a
// scroll distance.
TEST(DataSource, LinksHearStateDataAndFieldChanges) {
    auto ds = MakePilots();
    TDataSource source;
    source.SetDataSet(ds.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    std::vector<std::string> sourceEvents;
    source.OnStateChange = [&](TDataSource& s) { sourceEvents.push_back(StateName(s.State())); };
    source.OnDataChange = [&](TDataSource&, TField* f) {
        sourceEvents.push_back(f ? f->FieldName() : "data");
    };

    struct Step {
        const char* name;
        std::function<void(TDataSet&)> action;
        std::vector<std::string> heard;
    };
    // Steps run in order on one dataset, so each one depends on the record and state left by the
    // step before it.
    const std::vector<Step> steps = {
        {"open", [](TDataSet& d) { d.Open(); }, {"Active:on"}},
        {"next", [](TDataSet& d) { d.Next(); }, {"Scrolled:1"}},
        {"next at end", [](TDataSet& d) { d.MoveBy(5); }, {"Scrolled:1"}},
        {"next past end moves nothing", [](TDataSet& d) { d.Next(); }, {}},
        {"first", [](TDataSet& d) { d.First(); }, {"DataSetChanged"}},
        {"edit", [](TDataSet& d) { d.Edit(); }, {"State:Edit", "RecordChanged:-"}},
        {"set a field", [](TDataSet& d) { d.FieldByName("Hours").SetAsFloat(3); }, {"RecordChanged:Hours"}},
        {"post", [](TDataSet& d) { d.Post(); }, {"UpdateData", "State:Browse", "DataSetChanged"}},
        {"append", [](TDataSet& d) { d.Append(); }, {"State:Insert", "DataSetChanged"}},
        {"cancel", [](TDataSet& d) { d.Cancel(); }, {"State:Browse", "DataSetChanged"}},
        {"delete", [](TDataSet& d) { d.Delete(); }, {"DataSetChanged"}},
        {"close", [](TDataSet& d) { d.Close(); }, {"Active:off"}},
    };
    // SCOPED_TRACE tags any failing expectation with the step name, since all steps share one
    // EXPECT_EQ line.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        link.Heard.clear();
        s.action(*ds);
        EXPECT_EQ(link.Heard, s.heard);
    }
    // sourceEvents mixes state names with field names. The first entry comes from Open (Browse),
    // the last from Close (Inactive), and Hours appears from the step that sets a field.
    EXPECT_EQ(sourceEvents.front(), "Browse");
    EXPECT_EQ(sourceEvents.back(), "Inactive");
    EXPECT_NE(std::find(sourceEvents.begin(), sourceEvents.end(), "Hours"), sourceEvents.end());
}

// DisableControls is counted. After two disables, the first enable still holds everything back.
// The second enable delivers a single DataSetChanged for the whole loop of edits and posts, not
// one notification per record.
TEST(DataSource, DisableControlsHoldsNotificationsUntilTheLastEnable) {
    auto ds = MakePilots();
    TDataSource source;
    source.SetDataSet(ds.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    ds->Open();
    link.Heard.clear();

    ds->DisableControls();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ds->Edit();
        ds->FieldByName("Hours").SetAsFloat(1);
        ds->Post();
    }
    ds->EnableControls();
    EXPECT_TRUE(link.Heard.empty());
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->EnableControls();
    EXPECT_EQ(link.Heard, (std::vector<std::string>{"DataSetChanged"}));
    EXPECT_FALSE(ds->ControlsDisabled());

    // A state left different from the one at DisableControls is reported too.
    link.Heard.clear();
    // The dataset is in Browse at DisableControls and in Edit at EnableControls, so the release
    // reports State:Edit before DataSetChanged.
    ds->DisableControls();
    ds->Edit();
    ds->EnableControls();
    EXPECT_EQ(link.Heard, (std::vector<std::string>{"State:Edit", "DataSetChanged"}));

    // A disabled data source passes nothing on.
    link.Heard.clear();
    // With the source disabled, Cancel returns the dataset to Browse, yet the link hears neither
    // the state change nor the data change.
    source.SetEnabled(false);
    ds->Cancel();
    EXPECT_TRUE(link.Heard.empty());
}

// Destroys link, source and dataset in turn while the others live. Each check shows that the
// survivors dropped their pointer to the one that went.
TEST(DataSource, ObjectsDetachWhicheverGoesFirst) {
    auto ds = MakePilots();
    auto source = std::make_unique<TDataSource>();
    auto link = std::make_unique<TRecordingLink>();
    source->SetDataSet(ds.get());
    link->SetDataSource(source.get());
    EXPECT_EQ(link->DataSet(), ds.get());
    link.reset(); // a link going away leaves the source working
    ds->Open();
    link = std::make_unique<TRecordingLink>();
    link->SetDataSource(source.get());
    EXPECT_TRUE(link->Active());
    source.reset(); // a source going away detaches its links and its dataset
    EXPECT_EQ(link->DataSource(), nullptr);
    EXPECT_FALSE(link->Active());
    // Scrolling after the source is gone shows that the dataset no longer notifies it.
    ds->Next();
    source = std::make_unique<TDataSource>();
    source->SetDataSet(ds.get());
    ds.reset(); // a dataset going away leaves its sources without one
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(source->State(), dsInactive);
}

} // namespace
