// TDataSet through an in-memory dataset: navigation, the order of events and
// states, failures while posting, required fields, bookmarks and filtering.
#include "DataSetTestSupport.h"

#include <functional>

using namespace udb;
using namespace udbtest;

namespace {

// Gives a marker for an empty dataset instead of reading the field.
std::string CurrentName(TDataSet& ds) {
    return ds.IsEmpty() ? "<empty>" : ds.FieldByName("Name").AsString();
}

TEST(DataSetNavigation, MovesThroughRecordsWithBofAndEof) {
    auto ds = MakePilots();
    ds->Open();
    struct Step {
        const char* what;
        std::function<int(TDataSet&)> action; // answers MoveBy's result where there is one
        int moved;
        std::string name;
        bool bof, eof;
        int recNo;
    };
    // The steps run in order on one dataset, each starting where the last one ended; each checks
    // what MoveBy reported, the name, Bof, Eof and the 1-based RecNo.
    const std::vector<Step> steps = {
        {"open", [](TDataSet&) { return 0; }, 0, "Adams", true, false, 1},
        {"next", [](TDataSet& d) { return d.MoveBy(1); }, 1, "Baker", false, false, 2},
        {"next", [](TDataSet& d) { return d.MoveBy(1); }, 1, "Clark", false, false, 3},
        {"next past end", [](TDataSet& d) { return d.MoveBy(1); }, 0, "Clark", false, true, 3},
        {"prior after eof", [](TDataSet& d) { return d.MoveBy(-1); }, -1, "Baker", false, false, 2},
        {"first",
         [](TDataSet& d) {
             d.First();
             return 0;
         },
         0, "Adams", true, false, 1},
        {"prior before start", [](TDataSet& d) { return d.MoveBy(-1); }, 0, "Adams", true, false, 1},
        {"move by 5", [](TDataSet& d) { return d.MoveBy(5); }, 2, "Clark", false, true, 3},
        {"last",
         [](TDataSet& d) {
             d.Last();
             return 0;
         },
         0, "Clark", false, true, 3},
        {"move by -2", [](TDataSet& d) { return d.MoveBy(-2); }, -2, "Adams", false, false, 1},
        {"set rec no",
         [](TDataSet& d) {
             d.SetRecNo(2);
             return 0;
         },
         0, "Baker", false, false, 2},
    };
    // MoveBy returns how far it really moved: from Adams, MoveBy(5) stops at Clark after 2 and
    // sets Eof. Last also sets Eof, and a move back counts from Clark itself. Bof comes from
    // opening, First or a move before the first record, but not from MoveBy(-2) landing on Adams.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.action(*ds), s.moved);
        EXPECT_EQ(CurrentName(*ds), s.name);
        EXPECT_EQ(ds->Bof(), s.bof);
        EXPECT_EQ(ds->Eof(), s.eof);
        EXPECT_EQ(ds->RecNo(), s.recNo);
    }
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST(DataSetNavigation, EmptyDatasetIsBofAndEofAndReadsNull) {
    auto ds = MakePilots({});
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    // On an empty dataset, MoveBy moves nothing and reports 0.
    EXPECT_EQ(ds->MoveBy(1), 0);
    EXPECT_TRUE(ds->FieldByName("Name").IsNull());
    EXPECT_EQ(ds->FieldByName("Name").AsString(), "");
    EXPECT_EQ(ds->GetBookmark(), "");
    EXPECT_EQ(ErrorOf([&] { ds->Delete(); }), "Cannot perform this operation on an empty dataset");
    // Edit on an empty dataset starts an insert.
    ds->Edit();
    EXPECT_EQ(ds->State(), dsInsert);
}

// One row of the event-order table: the action, the log it must leave, and the state that follows.
struct EventCase {
    const char* name;
    std::function<void(TDataSet&)> action;
    std::vector<std::string> expected;
    TDataSetState stateAfter;
};

TEST(DataSetEvents, FireInTheFrameworkOrderWithTheirStates) {
    auto setName = [](TDataSet& d, const char* v) { d.FieldByName("Name").SetAsString(v); };
    // Each expected entry is an event name with the dataset state in parentheses, so it shows the
    // state at the moment the event fired.
    const std::vector<EventCase> cases = {
        {"next", [](TDataSet& d) { d.Next(); }, {"BeforeScroll(Browse)", "AfterScroll(Browse)"}, dsBrowse},
        {"insert",
         [](TDataSet& d) { d.Insert(); },
         {"BeforeInsert(Browse)", "BeforeScroll(Browse)", "OnNewRecord(Insert)", "AfterInsert(Insert)",
          "AfterScroll(Insert)"},
         dsInsert},
        {"append and post",
         [&](TDataSet& d) {
             // Append, like Insert, fires BeforeScroll before OnNewRecord and ends with
             // AfterScroll in Insert state.
             d.Append();
             setName(d, "Dixon");
             d.Post();
         },
         {"BeforeInsert(Browse)", "BeforeScroll(Browse)", "OnNewRecord(Insert)", "AfterInsert(Insert)",
          "AfterScroll(Insert)", "BeforePost(Insert)", "AfterPost(Browse)"},
         dsBrowse},
        {"edit", [](TDataSet& d) { d.Edit(); }, {"BeforeEdit(Browse)", "AfterEdit(Edit)"}, dsEdit},
        {"edit twice is one edit",
         [](TDataSet& d) {
             // A second Edit while already editing fires no events.
             d.Edit();
             d.Edit();
         },
         {"BeforeEdit(Browse)", "AfterEdit(Edit)"},
         dsEdit},
        {"edit and cancel",
         [&](TDataSet& d) {
             d.Edit();
             setName(d, "X");
             d.Cancel();
         },
         {"BeforeEdit(Browse)", "AfterEdit(Edit)", "BeforeCancel(Edit)", "AfterCancel(Browse)"},
         dsBrowse},
        {"edit then move posts first",
         [&](TDataSet& d) {
             d.Edit();
             setName(d, "X");
             // Moving while editing posts first, so BeforePost and AfterPost come before the
             // scroll.
             d.Next();
         },
         {"BeforeEdit(Browse)", "AfterEdit(Edit)", "BeforePost(Edit)", "AfterPost(Browse)",
          "BeforeScroll(Browse)", "AfterScroll(Browse)"},
         dsBrowse},
        {"unchanged insert then move cancels it",
         [](TDataSet& d) {
             d.Insert();
             // An insert with no field changed is cancelled, not posted, when the cursor moves.
             d.Next();
         },
         {"BeforeInsert(Browse)", "BeforeScroll(Browse)", "OnNewRecord(Insert)", "AfterInsert(Insert)",
          "AfterScroll(Insert)", "BeforeCancel(Insert)", "AfterCancel(Browse)", "BeforeScroll(Browse)",
          "AfterScroll(Browse)"},
         dsBrowse},
        {"delete",
         [](TDataSet& d) { d.Delete(); },
         {"BeforeDelete(Browse)", "BeforeScroll(Browse)", "AfterDelete(Browse)", "AfterScroll(Browse)"},
         dsBrowse},
        {"delete while inserting cancels",
         [](TDataSet& d) {
             d.Insert();
             // Delete during an insert cancels the new record and deletes no stored row.
             d.Delete();
         },
         {"BeforeInsert(Browse)", "BeforeScroll(Browse)", "OnNewRecord(Insert)", "AfterInsert(Insert)",
          "AfterScroll(Insert)", "BeforeCancel(Insert)", "AfterCancel(Browse)"},
         dsBrowse},
        {"refresh",
         [](TDataSet& d) { d.Refresh(); },
         {"BeforeRefresh(Browse)", "AfterRefresh(Browse)"},
         dsBrowse},
        {"close",
         [](TDataSet& d) { d.Close(); },
         {"BeforeClose(Browse)", "AfterClose(Inactive)"},
         dsInactive},
        {"close while editing drops the edit",
         [&](TDataSet& d) {
             d.Edit();
             setName(d, "X");
             // Closing while editing fires no cancel events; the edit is dropped between
             // BeforeClose in Edit state and AfterClose.
             d.Close();
         },
         {"BeforeEdit(Browse)", "AfterEdit(Edit)", "BeforeClose(Edit)", "AfterClose(Inactive)"},
         dsInactive},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dataset per case keeps the cases independent; the events of Open are checked and
        // cleared first, so only the action's events are compared.
        auto ds = MakePilots();
        TEventLog log(*ds);
        ds->Open();
        EXPECT_EQ(log.Entries, (std::vector<std::string>{"BeforeOpen(Inactive)", "AfterOpen(Browse)",
                                                         "AfterScroll(Browse)"}));
        log.Entries.clear();
        c.action(*ds);
        EXPECT_EQ(log.Entries, c.expected);
        EXPECT_EQ(ds->State(), c.stateAfter);
    }
}

TEST(DataSetChanges, PostCancelAndDeleteChangeTheStoredRows) {
    auto ds = MakePilots();
    ds->Open();
    ds->Next(); // Baker
    ds->Edit();
    ds->FieldByName("Name").SetAsString("Brown");
    EXPECT_TRUE(ds->Modified());
    EXPECT_EQ(*ds->Stored(1, "Name"), Text("Baker")); // nothing written before Post
    ds->Post();
    // Stored takes a 0-based row, so row 1 is Baker, the second record.
    EXPECT_EQ(*ds->Stored(1, "Name"), Text("Brown"));
    EXPECT_EQ(CurrentName(*ds), "Brown");

    ds->Edit();
    ds->FieldByName("Name").SetAsString("Other");
    ds->Cancel();
    // CancelCalls counts the cancels passed to the storage; it reaches 2 below when Close drops an
    // edit.
    EXPECT_EQ(ds->CancelCalls, 1);
    EXPECT_EQ(CurrentName(*ds), "Brown");
    EXPECT_EQ(*ds->Stored(1, "Name"), Text("Brown"));

    // Insert puts the new row before the current one; the new row becomes current
    // and its auto-increment value, given by the storage, is visible after Post.
    ds->Insert();
    EXPECT_TRUE(ds->FieldByName("ID").IsNull());
    ds->FieldByName("Name").SetAsString("Ames");
    ds->Post();
    ASSERT_EQ(ds->Rows.size(), 4u);
    // Brown was current at row 1, so Ames takes row 1 and Brown moves to row 2.
    EXPECT_EQ(*ds->Stored(1, "Name"), Text("Ames"));
    EXPECT_EQ(CurrentName(*ds), "Ames");
    EXPECT_FALSE(ds->FieldByName("ID").IsNull());

    ds->Append();
    ds->FieldByName("Name").SetAsString("Young");
    ds->Post();
    EXPECT_EQ(*ds->Stored(4, "Name"), Text("Young"));
    // Append adds at the end: Young is row 4 of five, so RecNo is 5.
    EXPECT_EQ(ds->RecNo(), 5);

    // Deleting the last row makes the one before it current; deleting another the one after it.
    ds->Delete();
    EXPECT_EQ(CurrentName(*ds), "Clark");
    ds->First();
    ds->Delete();
    EXPECT_EQ(CurrentName(*ds), "Ames");
    // Ames, Brown and Clark remain after Young and Adams were deleted.
    EXPECT_EQ(ds->RecordCount(), 3);

    // Closing while editing drops the change and lets the storage release the record.
    ds->Edit();
    ds->FieldByName("Name").SetAsString("Unposted");
    ds->Close();
    EXPECT_EQ(ds->CancelCalls, 2);
    EXPECT_EQ(*ds->Stored(0, "Name"), Text("Ames"));
}

struct PostFailureCase {
    const char* name;
    bool insert;
    bool failInBeforePost; // else the storage fails
};

TEST(DataSetChanges, FailedPostKeepsEditStateAndBufferAndWritesNothing) {
    const std::vector<PostFailureCase> cases = {
        {"BeforePost throws while editing", false, true},
        {"BeforePost throws while inserting", true, true},
        {"storage throws while editing", false, false},
        {"storage throws while inserting", true, false},
    };
    for (const PostFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = MakePilots();
        ds->Open();
        // fail is captured by reference, so clearing it later lets the same handler pass the
        // second Post.
        bool fail = true;
        if (c.failInBeforePost)
            ds->BeforePost = [&](TDataSet&) {
                if (fail)
                    throw std::runtime_error("refused");
            };
        else
            ds->OnStoragePost = [&] {
                if (fail)
                    throw std::runtime_error("refused");
            };
        bool afterPost = false;
        ds->AfterPost = [&](TDataSet&) { afterPost = true; };
        c.insert ? ds->Insert() : ds->Edit();
        ds->FieldByName("Name").SetAsString("Zed");
        const auto rowsBefore = ds->Rows.size();

        EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "refused");
        EXPECT_EQ(ds->State(), c.insert ? dsInsert : dsEdit);
        EXPECT_EQ(ds->FieldByName("Name").AsString(), "Zed");
        EXPECT_EQ(ds->Rows.size(), rowsBefore);
        // Row 0 still holding Adams shows nothing was written, because an insert made at Adams
        // would have gone in at row 0.
        EXPECT_EQ(*ds->Stored(0, "Name"), Text("Adams"));
        EXPECT_FALSE(afterPost);

        fail = false; // the same edit posts once the cause is gone
        ds->Post();
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_TRUE(afterPost);
        EXPECT_EQ(CurrentName(*ds), "Zed");
    }
}

TEST(DataSetChanges, ErrorHandlersChooseFailAbortOrRetry) {
    struct Case {
        const char* name;
        TDataAction action;
        std::string error; // what the caller sees
        TDataSetState state;
    };
    const std::vector<Case> cases = {
        {"fail passes the error on", daFail, "locked", dsEdit},
        {"abort turns it into a silent abort", daAbort, "Operation aborted", dsEdit},
        {"retry runs the post again", daRetry, "", dsBrowse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = MakePilots();
        ds->Open();
        int attempts = 0;
        // Only the first storage post throws, so a retry succeeds on the second attempt.
        ds->OnStoragePost = [&] {
            if (++attempts == 1)
                throw std::runtime_error("locked");
        };
        std::string seen;
        // The handler runs while the dataset is still in Edit, and it picks what happens next
        // through action.
        ds->OnPostError = [&](TDataSet& d, const std::exception& e, TDataAction& action) {
            seen = e.what();
            EXPECT_EQ(d.State(), dsEdit);
            action = c.action;
        };
        ds->Edit();
        ds->FieldByName("Name").SetAsString("Zed");
        std::string error;
        bool aborted = false;
        // EAbort is caught first so that an abort is told apart from a plain error.
        try {
            ds->Post();
        } catch (const EAbort& e) {
            aborted = true;
            error = e.what();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(seen, "locked");
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(aborted, c.action == daAbort);
        EXPECT_EQ(ds->State(), c.state);
    }

    // The same handlers serve Edit and Delete; Abort in an event cancels silently.
    auto ds = MakePilots();
    ds->Open();
    ds->OnStorageDelete = [] { throw std::runtime_error("locked"); };
    // daAbort from the delete handler turns the storage error into EAbort.
    ds->OnDeleteError = [](TDataSet&, const std::exception&, TDataAction& action) { action = daAbort; };
    EXPECT_THROW(ds->Delete(), EAbort);
    ds->OnStorageEdit = [] { throw std::runtime_error("record locked"); };
    std::string editError;
    // This handler leaves action unchanged, and the original error still reaches the caller, with
    // the dataset left in Browse.
    ds->OnEditError = [&](TDataSet&, const std::exception& e, TDataAction&) { editError = e.what(); };
    EXPECT_EQ(ErrorOf([&] { ds->Edit(); }), "record locked");
    EXPECT_EQ(editError, "record locked");
    EXPECT_EQ(ds->State(), dsBrowse);
    // Abort() in BeforeDelete stops the delete before any row goes; the throwing storage hook is
    // cleared so that only the event can stop it.
    ds->BeforeDelete = [](TDataSet&) { Abort(); };
    ds->OnStorageDelete = nullptr;
    EXPECT_THROW(ds->Delete(), EAbort);
    EXPECT_EQ(ds->Rows.size(), 3u);
}

TEST(DataSetChanges, RequiredFieldsAreCheckedAtPostExceptAutoInc) {
    auto ds = MakePilots();
    ds->Open();
    EXPECT_TRUE(ds->FieldByName("Name").Required());
    ds->FieldByName("ID").SetRequired(true); // filled by the storage, never checked
    ds->Append();
    ds->FieldByName("Hours").SetAsFloat(1);
    // Name is required and empty, so Post is refused; the dataset stays in Insert and no row is
    // added.
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Field 'Name' must have a value");
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->Rows.size(), 3u);
    ds->FieldByName("Name").SetAsString("Dixon");
    ds->Post();
    EXPECT_EQ(ds->Rows.size(), 4u);
}

TEST(DataSetChanges, OnNewRecordDefaultsDoNotCountAsChangesAndItsFailureCancels) {
    auto ds = MakePilots();
    ds->OnNewRecord = [](TDataSet& d) { d.FieldByName("Hours").SetAsFloat(0); };
    ds->Open();
    ds->Append();
    EXPECT_EQ(ds->FieldByName("Hours").AsString(), "0");
    // Values set in OnNewRecord do not mark the record as modified.
    EXPECT_FALSE(ds->Modified());
    ds->OnNewRecord = [](TDataSet&) { throw std::runtime_error("no defaults"); };
    // Cancel drops the pending append, so Append can start again below.
    ds->Cancel();
    // When OnNewRecord throws, the append is cancelled and the cursor returns to Adams.
    EXPECT_EQ(ErrorOf([&] { ds->Append(); }), "no defaults");
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(CurrentName(*ds), "Adams");
}

TEST(DataSetRules, RefusedOperationsSayWhy) {
    auto ds = MakePilots();
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    // On a closed dataset, navigation, counting and posting all give the same message.
    const std::vector<Case> closed = {
        {"next on closed", [&] { ds->Next(); }, "Cannot perform this operation on a closed dataset"},
        {"record count on closed", [&] { ds->RecordCount(); },
         "Cannot perform this operation on a closed dataset"},
        {"post on closed", [&] { ds->Post(); }, "Cannot perform this operation on a closed dataset"},
    };
    for (const Case& c : closed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.action), c.message);
    }
    ds->Open();
    const std::vector<Case> open = {
        {"unknown field", [&] { ds->FieldByName("Nope"); }, "Field 'Nope' not found"},
        {"write in browse", [&] { ds->FieldByName("Name").SetAsString("X"); },
         "Dataset not in edit or insert mode"},
        {"post in browse", [&] { ds->Post(); }, "Dataset not in edit or insert mode"},
        {"add field while open", [&] { ds->AddField<TIntegerField>("Extra"); },
         "Cannot perform this operation on an open dataset"},
        {"read-only field",
         [&] {
             // The failed write leaves the dataset in Edit, which is why Cancel follows the loop.
             ds->FieldByName("Hours").SetReadOnly(true);
             ds->Edit();
             ds->FieldByName("Hours").SetAsFloat(2);
         },
         "Field 'Hours' cannot be modified"},
    };
    for (const Case& c : open) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.action), c.message);
    }
    ds->Cancel();
    ds->StorageReadOnly = true;
    // A read-only storage refuses Edit and Append before the state changes.
    EXPECT_EQ(ErrorOf([&] { ds->Edit(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { ds->Append(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST(DataSetBookmarks, ReturnToTheRecordAndCompareByteWise) {
    auto ds = MakePilots();
    ds->Open();
    ds->Next();
    const TBookmark baker = ds->GetBookmark();
    ds->Next();
    const TBookmark clark = ds->GetBookmark();
    // Bookmarks compare byte by byte: Baker's sorts below Clark's, and an empty one sorts below
    // any other.
    EXPECT_EQ(ds->CompareBookmarks(baker, clark), -1);
    EXPECT_EQ(ds->CompareBookmarks(clark, baker), 1);
    EXPECT_EQ(ds->CompareBookmarks(baker, baker), 0);
    EXPECT_EQ(ds->CompareBookmarks("", baker), -1);

    ds->First();
    ds->GotoBookmark(baker);
    EXPECT_EQ(CurrentName(*ds), "Baker");
    // Going to a bookmark clears the Bof that First had set.
    EXPECT_FALSE(ds->Bof());
    EXPECT_TRUE(ds->BookmarkValid(baker));

    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(baker));
    EXPECT_EQ(ErrorOf([&] { ds->GotoBookmark(baker); }), "Bookmark not found");
    // The failed GotoBookmark leaves the cursor on Clark, where the delete put it.
    EXPECT_EQ(CurrentName(*ds), "Clark");
}

TEST(DataSetFilter, OnFilterRecordAndFilterTextLimitTheRecords) {
    auto ds = MakePilots({"Adams", "Baker", "Clark", "Dixon", "Evans"});
    ds->Open();
    ds->Last();
    std::vector<TDataSetState> statesSeen;
    // The handler takes effect only once Filtered is set; until then the cursor stays on Evans.
    ds->SetOnFilterRecord([&](TDataSet& d, bool& accept) {
        statesSeen.push_back(d.State());
        const std::string name = d.FieldByName("Name").AsString();
        accept = name != "Adams" && name != "Clark";
    });
    EXPECT_EQ(CurrentName(*ds), "Evans"); // not filtered yet: nothing moves
    ds->SetFiltered(true);
    EXPECT_EQ(CurrentName(*ds), "Baker"); // changing the filter goes to the first record
    // RecNo and RecordCount count only the passing records, so Baker is record 1 of 3.
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->RecordCount(), 3);
    std::vector<std::string> seen;
    for (ds->First(); !ds->Eof(); ds->Next())
        seen.push_back(CurrentName(*ds));
    EXPECT_EQ(seen, (std::vector<std::string>{"Baker", "Dixon", "Evans"}));
    ASSERT_FALSE(statesSeen.empty());
    // The handler runs in dsFilter state on every call.
    for (TDataSetState s : statesSeen)
        EXPECT_EQ(s, dsFilter);

    // A record that no longer passes after Post is left for its neighbour.
    ds->First();
    ds->Edit();
    ds->FieldByName("Name").SetAsString("Clark");
    ds->Post();
    // Baker renamed to Clark no longer passes after Post, so the cursor moves on to Dixon and two
    // records remain.
    EXPECT_EQ(CurrentName(*ds), "Dixon");
    EXPECT_EQ(ds->RecordCount(), 2);

    // The filter text works together with the handler; a text that cannot be
    // applied is refused and the previous one stays in force.
    ds->SetFilter("Name=Dixon");
    // The text and the handler both apply, and only Dixon passes both.
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ErrorOf([&] { ds->SetFilter("garbage"); }), "Invalid filter/filter expression");
    EXPECT_EQ(ds->Filter(), "Name=Dixon");
    EXPECT_EQ(ds->RecordCount(), 1);

    ds->SetFiltered(false);
    // Turning filtering off shows all five records again and goes to the first.
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(CurrentName(*ds), "Adams");
}

TEST(DataSetSearch, LocateLookupAndCalculatedFields) {
    auto ds = MakePilots({"Adams", "baker", "Bakerson", "Clark"});
    // Application-made fields replace the default ones; a calculated field is filled by OnCalcFields.
    ds->AddField<TAutoIncField>("ID");
    ds->AddField<TStringField>("Name", 20);
    ds->AddField<TFloatField>("Hours");
    auto& label = ds->AddField<TStringField>("Label", 40);
    // fkCalculated makes Label a computed field that is not read from the table.
    label.SetFieldKind(fkCalculated);
    ds->OnCalcFields = [](TDataSet& d) {
        EXPECT_EQ(d.State(), dsCalcFields);
        d.FieldByName("Label").SetAsString("Capt. " + d.FieldByName("Name").AsString());
    };
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), 4);
    EXPECT_EQ(ds->FindField("Captain"), nullptr);
    // On Open, OnCalcFields has already filled Label for the first record.
    EXPECT_EQ(label.AsString(), "Capt. Adams");

    struct Case {
        const char* name;
        std::string fields;
        std::vector<TValue> values;
        TLocateOptions options;
        std::string found; // "" when not found
    };
    const std::vector<Case> cases = {
        {"exact", "Name", {"Clark"}, 0, "Clark"},
        {"case differs", "Name", {"BAKER"}, 0, ""},
        {"case-insensitive", "Name", {"BAKER"}, loCaseInsensitive, "baker"},
        {"prefix", "Name", {"Bakers"}, loPartialKey, "Bakerson"},
        {"prefix without case", "Name", {"BAKERS"}, loPartialKey | loCaseInsensitive, "Bakerson"},
        {"number and text", "ID;Name", {TValue(102), "Bakerson"}, 0, "Bakerson"},
        {"number given as text", "ID", {"103"}, 0, "Clark"},
        {"float against integer", "Hours", {10.5}, 0, "Adams"},
        {"calculated", "Label", {"Capt. Clark"}, 0, "Clark"},
        {"no match", "Name", {"Nobody"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each search starts from Adams, so a failed Locate must leave the cursor there. "BAKERS"
        // as a case-insensitive prefix finds Bakerson, not the shorter "baker". "103" is converted
        // to match Clark's ID, 10.5 matches Adams's Hours, and the calculated Label can be
        // searched too.
        ds->First();
        const bool found = ds->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, !c.found.empty());
        EXPECT_EQ(CurrentName(*ds), c.found.empty() ? "Adams" : c.found);
        // Label is recalculated after every move, so it always follows the current record.
        EXPECT_EQ(label.AsString(), "Capt. " + CurrentName(*ds));
    }

    ds->Last();
    // Lookup gives the named fields of the first match, here ID 101 and its calculated label,
    // without moving the cursor; with no match it gives a null value.
    EXPECT_EQ(ds->Lookup("Name", {"baker"}, "ID;Label"),
              (std::vector<TValue>{TValue(101), TValue("Capt. baker")}));
    EXPECT_EQ(ds->Lookup("Name", {"Nobody"}, "ID"), (std::vector<TValue>{TValue()}));
    EXPECT_EQ(CurrentName(*ds), "Clark"); // Lookup does not move
    ds->Prior();
    EXPECT_EQ(CurrentName(*ds), "Bakerson"); // and the cursor still follows the current record

    // A calculated field refuses writes even in Edit; the dataset stays in Edit, which is why the
    // Name change below is allowed.
    EXPECT_EQ(ErrorOf([&] {
                  ds->Edit();
                  label.SetAsString("x");
              }),
              "Field 'Label' cannot be modified");
    // With AutoCalcFields a change recalculates at once.
    ds->FieldByName("Name").SetAsString("Bell");
    EXPECT_EQ(label.AsString(), "Capt. Bell");
    ds->Cancel();

    // Application-made fields stay after Close; a field that the table lacks stops Open.
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 4);
    ds->AddField<TIntegerField>("Missing");
    // Open stops at a field the table lacks and leaves the dataset inactive.
    EXPECT_EQ(ErrorOf([&] { ds->Open(); }), "Field 'Missing' not found");
    EXPECT_FALSE(ds->Active());
}

TEST(DataSetSearch, SetKeyStateWritesIntoTheKeyBufferOnly) {
    auto ds = MakePilots();
    ds->Open();
    ds->SetKey();
    EXPECT_EQ(ds->State(), dsSetKey);
    ds->FieldByName("Name").SetAsString("Clark");
    EXPECT_EQ(ds->FieldByName("Name").AsString(), "Clark");
    // In set-key state, the value goes only into the key buffer: it reads back, but the record is
    // not modified and the cursor stays on Adams.
    EXPECT_FALSE(ds->Modified());
    ds->Post(); // leaves set-key state, keeping the key
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(CurrentName(*ds), "Adams");
    ds->EditKey();
    // EditKey shows the key kept from the earlier Post.
    EXPECT_EQ(ds->FieldByName("Name").AsString(), "Clark");
    ds->FieldByName("Name").SetAsString("Other");
    ds->Cancel(); // restores the key from before EditKey
    ds->EditKey();
    EXPECT_EQ(ds->FieldByName("Name").AsString(), "Clark");
    ds->Next(); // moving leaves set-key state
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(CurrentName(*ds), "Baker");
}

} // namespace
