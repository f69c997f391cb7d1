// Filters over rows in memory: which records pass, in which order, when an
// index answers (exactly or with candidates) and when every record is tested,
// and the errors of a filter that cannot be used.
#include "DbConvert.h"
#include "udbErrors.h"
#include "udbFilterEvaluator.h"
#include "udbLogger.h"
#include "udbMemoryIndexData.h"

#include <gtest/gtest.h>

namespace udb {
namespace {

// Forty rows over four fields, with ascending indexes on Flight_ID and Name and a third on
// Date_Of_Flight. Each test compares the index plan against a plain scan of the same data.
class FilterEvaluatorTest : public ::testing::Test {
protected:
    FilterEvaluatorTest()
        : Data({{"Flight_ID", ftInteger},
                {"PTo", ftInteger},
                {"Name", ftString, 20},
                {"Date_Of_Flight", ftDate}},
               TSortOrder::soANSI) {
        // Names repeat every 8 rows and include an empty text and a null (nullptr), five rows of
        // each.
        const char* names[] = {"Smith", "Smyth", "SMITH", "", nullptr, "Jones", "smith", "O'Brien"};
        for (int i = 0; i < 40; ++i) {
            const char* name = names[i % 8];
            // Flight_ID cycles 0..9, with 9 replaced by null, so each value 0..8 and null occur
            // four times. PTo is i % 7. Date_Of_Flight is null for every fifth row (i % 5 == 4)
            // and otherwise 2005-01-01 plus 10·i days.
            Data.AddRow({i % 10 == 9 ? TValue() : TValue(i % 10), TValue(i % 7),
                         name ? TValue(name) : TValue(),
                         i % 5 == 4 ? TValue() : TValue(EncodeDate(2005, 1, 1) + i * 10)});
        }
        IdIndex = Data.AddIndex("ixID", 0);
        NameIndex = Data.AddIndex("ixName", 2);
        // ResultComesInTheCurrentIndexOrder uses this index as the descending one.
        DateIndex = Data.AddIndex("ixDate", 3, false, true);
    }

    // A fresh evaluator is built per call. The method and tested count are kept only from indexed
    // runs, so a scan run made for comparison does not overwrite them.
    TRecordList Run(const std::string& filter, bool useIndexes, TExprOptions options = {}) {
        TUdbFilterEvaluator evaluator(Data);
        evaluator.AssignExpr(filter, Data, options);
        evaluator.SetUseIndexes(useIndexes);
        TRecordList result = evaluator.Evaluate();
        if (useIndexes) {
            LastMethod = evaluator.LastMethod();
            LastTested = evaluator.LastTested();
        }
        return result;
    }

    // The names of the passing records, in their order.
    std::vector<std::string> Names(const TRecordList& list) {
        std::vector<std::string> out;
        for (TRecordAddress a : list) {
            // Field 2 is Name; a null name is shown as "<null>".
            TValue v = Data.ReadRecord(a)->FieldValue(2);
            out.push_back(v.IsNull() ? "<null>" : v.String());
        }
        return out;
    }

    TMemoryIndexData Data;
    int IdIndex, NameIndex, DateIndex;
    TFilterMethod LastMethod = TFilterMethod::fmNone;
    size_t LastTested = 0;
};

TEST_F(FilterEvaluatorTest, IndexedPartGivesCandidatesAndTheSameRecordsAsAScan) {
    // Flight_ID 5 occurs at i = 5, 15, 25 and 35, hence four records tested; of these only i = 5
    // also has PTo (i % 7) equal to 7 − 2 = 5.
    TRecordList optimised = Run("Flight_ID = 5 AND PTo = 7 - 2", true);
    EXPECT_EQ(LastMethod, TFilterMethod::fmIndexCandidates);
    EXPECT_EQ(LastTested, 4u); // only the records with Flight_ID 5 were read
    EXPECT_EQ(optimised, Run("Flight_ID = 5 AND PTo = 7 - 2", false));
    EXPECT_FALSE(optimised.empty());
}

TEST_F(FilterEvaluatorTest, ChoosesIndexesOnlyWhereTheResultCannotChange) {
    struct {
        const char* Filter;
        bool CaseInsensitive;
        TFilterMethod Method;
    } cases[] = {
        {"Flight_ID = 5", false, TFilterMethod::fmIndexExact},
        {"5 <= Flight_ID", false, TFilterMethod::fmIndexExact},
        {"Flight_ID < 3", false, TFilterMethod::fmIndexExact},
        {"Flight_ID <> 3", false, TFilterMethod::fmIndexExact},
        {"Flight_ID > 5 or Flight_ID is null", false, TFilterMethod::fmIndexExact},
        {"Flight_ID in (1, 2, 3) and Name is not null", false, TFilterMethod::fmIndexExact},
        {"Date_Of_Flight between '2005-01-01' and '2005-03-31'", false, TFilterMethod::fmIndexExact},
        {"Date_Of_Flight >= '2005-02-01' and Flight_ID = 2", false, TFilterMethod::fmIndexExact},
        {"Name = 'Smith'", false, TFilterMethod::fmIndexExact},
        {"Name = 'smith'", true, TFilterMethod::fmFullScan},
        {"Name like 'Sm%'", false, TFilterMethod::fmIndexCandidates},
        {"Name = 'Sm*'", false, TFilterMethod::fmIndexCandidates},
        {"Name like '%th'", false, TFilterMethod::fmFullScan},
        {"Flight_ID = 5 or PTo = 2", false, TFilterMethod::fmFullScan},
        {"not Flight_ID = 5", false, TFilterMethod::fmFullScan},
        {"Flight_ID = 7.5", false, TFilterMethod::fmFullScan},
        {"Flight_ID + 0 = 5", false, TFilterMethod::fmFullScan},
        {"Flight_ID = null", false, TFilterMethod::fmFullScan},
        {"Flight_ID not between 2 and 4", false, TFilterMethod::fmFullScan},
        {"PTo = 3", false, TFilterMethod::fmFullScan},
    };
    for (const auto& c : cases) {
        TExprOptions options;
        options.CaseInsensitive = c.CaseInsensitive;
        TRecordList optimised = Run(c.Filter, true, options);
        EXPECT_EQ(LastMethod, c.Method) << c.Filter;
        // Whatever method is chosen, the records must equal those of a scan.
        EXPECT_EQ(optimised, Run(c.Filter, false, options)) << c.Filter;
    }
}

TEST_F(FilterEvaluatorTest, CaseInsensitiveIndexServesCaseInsensitiveFilters) {
    TMemoryIndexData data({{"Name", ftString, 20}}, TSortOrder::soANSI);
    for (const char* n : {"Smith", "SMITH", "smith", "Smyth", "Jones"})
        data.AddRow({TValue(n)});
    // The third argument makes the index case-insensitive.
    data.AddIndex("ixNameCI", 0, true);
    TExprOptions ci;
    ci.CaseInsensitive = true;
    TUdbFilterEvaluator evaluator(data);
    evaluator.AssignExpr("Name = 'smith'", data, ci);
    // Record addresses start at 1, so the three spellings of smith are records 1, 2 and 3.
    EXPECT_EQ(evaluator.Evaluate(), (TRecordList{1, 2, 3}));
    EXPECT_EQ(evaluator.LastMethod(), TFilterMethod::fmIndexExact);
    // Without the case option the case-insensitive index cannot answer, so only record 3 passes,
    // by scan.
    evaluator.AssignExpr("Name = 'smith'", data, {});
    EXPECT_EQ(evaluator.Evaluate(), (TRecordList{3}));
    EXPECT_EQ(evaluator.LastMethod(), TFilterMethod::fmFullScan);
}

TEST_F(FilterEvaluatorTest, NullsAndEmptyTextsFollowTheFilterRules) {
    // 40 rows less the 5 with a null name.
    EXPECT_EQ(Names(Run("Name like '%'", true)).size(), 35u); // the empty name passes, the null one does not
    for (bool useIndexes : {true, false}) {
        TRecordList lessThanZero = Run("Flight_ID < 0", useIndexes);
        EXPECT_EQ(lessThanZero.size(), 4u); // the records whose Flight_ID is null
        // The 36 rows with a non-null Flight_ID.
        EXPECT_TRUE(Run("Flight_ID > -1", useIndexes).size() == 36u);
    }
}

TEST_F(FilterEvaluatorTest, ResultComesInTheCurrentIndexOrder) {
    Data.SetCurrentIndex(NameIndex);
    auto names = Names(Run("Name like 'S%' or Name like 's%'", true));
    // Five rows of each spelling. The ANSI order keeps the case variants of "smith" together,
    // lower case first, ahead of "Smyth".
    EXPECT_EQ(names, (std::vector<std::string>{"smith", "smith", "smith", "smith", "smith", "Smith", "Smith",
                                               "Smith", "Smith", "Smith", "SMITH", "SMITH", "SMITH", "SMITH",
                                               "SMITH", "Smyth", "Smyth", "Smyth", "Smyth", "Smyth"}));
    Data.SetCurrentIndex(DateIndex); // descending: nulls last
    TRecordList byDate = Run("Flight_ID >= 0 or Flight_ID is null", true);
    ASSERT_EQ(byDate.size(), 40u);
    // Addresses start at 1, so address 39 is row i = 38, which has the latest date; row i = 39 has
    // a null date and sorts among the nulls at the end.
    EXPECT_EQ(byDate.front(), 39u);
    EXPECT_TRUE(Data.ReadRecord(byDate.back())->FieldValue(3).IsNull());
}

TEST_F(FilterEvaluatorTest, FilterThatCannotBeParsedIsInvalidAndKeepsThePreviousOne) {
    TUdbFilterEvaluator evaluator(Data);
    evaluator.AssignExpr("Flight_ID = 1", Data, {});
    try {
        // The text is 14 characters long, so the missing parenthesis is reported at character 15
        // with an empty token.
        evaluator.AssignExpr("Flight_ID = (1", Data, {});
        FAIL();
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10051);
        EXPECT_EQ(e.CustomMessage(), "Missing Right Parenthesis Character 15. Token ''");
    }
    // The failed assignment kept the old filter, which still matches rows i = 1, 11, 21 and 31.
    EXPECT_EQ(evaluator.Text(), "Flight_ID = 1");
    EXPECT_EQ(evaluator.Evaluate().size(), 4u);
    try {
        evaluator.AssignExpr("Date_Of_Flight = '31.02.2005'", Data, {});
        FAIL();
    } catch (const EUdbDatabaseError& e) {
        // 10059 is the code for a date literal in the wrong format, as in the cursor filter test.
        EXPECT_EQ(e.ErrorCode(), 10059);
    }
    // Parameters are refused in filters whatever the options say.
    TExprOptions withParams;
    withParams.AllowParams = true;
    EXPECT_THROW(evaluator.AssignExpr("Flight_ID = :x", Data, withParams), EUdbDatabaseError);
}

TEST_F(FilterEvaluatorTest, TimeIsLoggedAndUnknownOperatorsAreRefused) {
    // The logger is a shared instance, so it is cleared first to make the last line come from this
    // Run.
    TDBLogger::Instance().Clear();
    Run("Flight_ID = 1", true);
    auto lines = TDBLogger::Instance().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("BaseFilterEvaluator.AssignExpr time"), std::string::npos);
    try {
        // A leaf is not an operator that combines two lists, so the call throws an internal error
        // naming the method as its context.
        TExprOptimizerMgr::InternalCombineRecordLists(TFilterPlanNode::pkLeaf, {1}, {2});
        FAIL();
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), ec::InternalError);
        EXPECT_EQ(e.Context(), "TExprOptimizerMgr.InternalCombineRecordLists");
        EXPECT_EQ(e.CustomMessage(), "Invalid operator");
    }
    // With these ascending lists, And keeps the addresses common to both, and Or merges them in
    // order with 5 listed once.
    EXPECT_EQ(TExprOptimizerMgr::InternalCombineRecordLists(TFilterPlanNode::pkAnd, {1, 2, 5}, {2, 5, 7}),
              (TRecordList{2, 5}));
    EXPECT_EQ(TExprOptimizerMgr::InternalCombineRecordLists(TFilterPlanNode::pkOr, {1, 5}, {2, 5}),
              (TRecordList{1, 2, 5}));
}

} // namespace
} // namespace udb
