// Evaluation: a table of expressions over one record with their expected
// results (true, false, null or a value), under the filter's null rules and
// under SQL's, with and without case, partial comparison and the sort orders.
#include "DbConvert.h"
#include "ExprTestSupport.h"

#include <gtest/gtest.h>

namespace udb::test {
namespace {

// Built once. Field order must match the values in Record(), which are matched by position.
const TTestResolver& Resolver() {
    static const TTestResolver resolver({{"Flight_ID", ftInteger},
                                         {"PTo", ftInteger},
                                         {"Name", ftString, 30},
                                         {"Remarks", ftString, 100},
                                         {"Date_Of_Flight", ftDate},
                                         {"Off_Blocks", ftTime},
                                         {"Night", ftBoolean},
                                         {"Hours", ftFloat},
                                         {"Logged", ftDateTime},
                                         {"Empty", ftString, 10},
                                         {"Nothing", ftInteger},
                                         {"Pilot", ftString, 30},
                                         {"NoDate", ftDate},
                                         {"Day", ftBoolean}});
    return resolver;
}

const double kDate = EncodeDate(2005, 3, 31);
// 13:30 as a day fraction: 810 / 1440 = 0.5625.
const double kTime = (13 * 60 + 30) / 1440.0;

// Values follow the resolver order. Remarks, Nothing, NoDate and Day are null, while Empty is an
// empty string, so the two cases can be told apart.
TTestRecord Record() {
    return TTestRecord({TValue(5), TValue(7), TValue("Smith"), TValue(), TValue(kDate), TValue(kTime),
                        TValue(true), TValue(1.5), TValue(kDate + kTime), TValue(""), TValue(),
                        TValue("O'Brien"), TValue(), TValue()});
}

// PrepareValue allows non-boolean results such as numbers and strings. Each call evaluates a fresh
// record.
TValue Eval(const std::string& text, const TExprOptions& options = {}) {
    auto expr = TUdbExprParser::PrepareValue(text, Resolver(), options);
    return TExprEvaluator(*expr).Evaluate(Record());
}

struct TEvalCase {
    const char* Text;
    TValue Expected;
};

// A default TValue is the null result.
const TValue T(true), F(false), N;

class FilterEvaluationTest : public ::testing::TestWithParam<TEvalCase> {};

TEST_P(FilterEvaluationTest, GivesTheExpectedValue) {
    const TEvalCase& c = GetParam();
    TExprOptions options;
    // Now is fixed at noon on 2020-06-15, so current_date, current_time (0.5) and
    // current_timestamp give fixed answers.
    options.Now = [] { return EncodeDate(2020, 6, 15) + 0.5; };
    EXPECT_EQ(Eval(c.Text, options), c.Expected) << c.Text;
}

// Numbers compare across integer, float and numeric text. A trailing '*' makes '=' a prefix match,
// and "<> 'Sm*'" is its negation. Doubled quotes inside single quotes read as one quote, but
// inside double quotes they do not, so the last Pilot case is false. The Flights qualifier is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, FilterEvaluationTest,
    ::testing::Values(TEvalCase{"Flight_ID = 5 and PTo = 7", T}, TEvalCase{"Flight_ID <> 5", F},
                      TEvalCase{"5 < PTo", T}, TEvalCase{"Hours >= 1.5", T}, TEvalCase{"Hours > 1", T},
                      TEvalCase{"PTo = 7.0", T}, TEvalCase{"PTo = '7'", T}, TEvalCase{"Night = true", T},
                      TEvalCase{"Night", T}, TEvalCase{"not Night", F}, TEvalCase{"Name = 'Smith'", T},
                      TEvalCase{"Name = 'smith'", F}, TEvalCase{"Name > 'Sm'", T},
                      TEvalCase{"Name < 'Smithe'", T}, TEvalCase{"Name = 'Sm*'", T},
                      TEvalCase{"Name = 'Sx*'", F}, TEvalCase{"Name <> 'Sm*'", F},
                      TEvalCase{"Pilot = 'O''Brien'", T}, TEvalCase{"Pilot = \"O'Brien\"", T},
                      TEvalCase{"Pilot = \"O\"\"Brien\"", F},
                      TEvalCase{"Name = 'Smith' /* x */ and PTo = 7", T},
                      TEvalCase{"Flights.Name = 'Smith'", T}, TEvalCase{"PTo between 7 and 9", T},
                      TEvalCase{"PTo not between 1 and 6", T}, TEvalCase{"PTo in (1, 7)", T},
                      TEvalCase{"PTo not in (1, 7)", F}, TEvalCase{"Name in ('Jones', 'Smith')", T}));

// Under the filter's null rules, null equals null and sorts below every value, so "Nothing < 0"
// and "0 > Nothing" are true. like and not like on a null are both false. A null boolean stays
// null through not, is false in and with a false operand, and is true in or with a true operand.
INSTANTIATE_TEST_SUITE_P(
    Nulls, FilterEvaluationTest,
    ::testing::Values(TEvalCase{"Nothing = null", T}, TEvalCase{"Nothing is null", T},
                      TEvalCase{"Nothing is not null", F}, TEvalCase{"Nothing = 0", F},
                      TEvalCase{"Nothing > 0", F}, TEvalCase{"Nothing >= 0", F}, TEvalCase{"Nothing < 0", T},
                      TEvalCase{"Nothing <= 0", T}, TEvalCase{"Nothing <> 0", T}, TEvalCase{"0 > Nothing", T},
                      TEvalCase{"PTo > Nothing", T}, TEvalCase{"Remarks = Remarks", T},
                      TEvalCase{"Remarks like '%'", F}, TEvalCase{"Remarks not like '%'", F},
                      TEvalCase{"Day", N}, TEvalCase{"not Day", N}, TEvalCase{"Day and Night", N},
                      TEvalCase{"Day and not Night", F}, TEvalCase{"Day or Night", T},
                      TEvalCase{"Day or not Night", N}, TEvalCase{"Nothing + 1 = 1", F},
                      TEvalCase{"Nothing in (1, null)", T}, TEvalCase{"Nothing between -1 and 1", F},
                      TEvalCase{"coalesce(Nothing, PTo) = 7", T}, TEvalCase{"NoDate < '2005-01-01'", T}));

// Date and time strings in several formats are converted to the field's type. Logged minus
// Date_Of_Flight is 0.5625, above 0.5. current_date is the date part of Now.
INSTANTIATE_TEST_SUITE_P(
    DatesAndTimes, FilterEvaluationTest,
    ::testing::Values(
        TEvalCase{"Date_Of_Flight = '2005-03-31'", T}, TEvalCase{"Date_Of_Flight = '31/03/2005'", T},
        TEvalCase{"Date_Of_Flight = '31-03-05'", T}, TEvalCase{"Date_Of_Flight = '2005-Mar-31'", T},
        TEvalCase{"Date_Of_Flight = #2005-03-31#", T}, TEvalCase{"Date_Of_Flight > '30.03.2005'", T},
        TEvalCase{"Date_Of_Flight between '2005-01-01' and '2005-12-31'", T},
        TEvalCase{"Date_Of_Flight in ('2005-03-30', '2005-03-31')", T}, TEvalCase{"Off_Blocks = '13:30'", T},
        TEvalCase{"Off_Blocks = '1:30 PM'", T}, TEvalCase{"Off_Blocks = '1.30.00.000pm'", T},
        TEvalCase{"Off_Blocks > '12:00 AM'", T}, TEvalCase{"Logged = '2005-03-31 13:30:00'", T},
        TEvalCase{"Logged > '2005-03-31'", T}, TEvalCase{"Logged - Date_Of_Flight > 0.5", T},
        TEvalCase{"Date_Of_Flight + 1 = '2005-04-01'", T},
        TEvalCase{"extract(year from Date_Of_Flight)", 2005}, TEvalCase{"extract(month from Logged)", 3},
        TEvalCase{"extract(day from Logged)", 31}, TEvalCase{"extract(hour from Off_Blocks)", 13},
        TEvalCase{"extract(minute from Logged)", 30}, TEvalCase{"extract(second from Logged)", 0},
        TEvalCase{"current_date", EncodeDate(2020, 6, 15)}, TEvalCase{"current_time", 0.5},
        TEvalCase{"current_timestamp > Logged", T},
        // Dates far outside the years 1 to 9999 have no parts and are written as numbers.
        TEvalCase{"extract(year from Date_Of_Flight + 9999999999)", N},
        TEvalCase{"extract(day from Date_Of_Flight - 99999999)", N},
        TEvalCase{"Date_Of_Flight + 9999999999 like '10000038441'", T}));

// '%' matches any run including none and '_' exactly one character; case counts by default.
// Numbers and dates are matched in their text form, and the escape character makes the following
// '%' or '_' literal. In '%%%t_' the 't' and one more character match "th".
INSTANTIATE_TEST_SUITE_P(
    LikePatterns, FilterEvaluationTest,
    ::testing::Values(
        TEvalCase{"Name like 'Sm%'", T}, TEvalCase{"Name like '_mith'", T}, TEvalCase{"Name like '%'", T},
        TEvalCase{"Empty like '%'", T}, TEvalCase{"Empty like '_'", F}, TEvalCase{"Name like 'S%h'", T},
        TEvalCase{"Name like '%i%'", T}, TEvalCase{"Name like 'sm%'", F}, TEvalCase{"Name not like 'Sm%'", F},
        TEvalCase{"Name like 'Smith_'", F}, TEvalCase{"Name like '%%%t_'", T},
        TEvalCase{"Pilot like 'O''%'", T}, TEvalCase{"PTo like '7'", T},
        TEvalCase{"Date_Of_Flight like '2005-%'", T}, TEvalCase{"'10%' like '10!%' escape '!'", T},
        TEvalCase{"'100' like '10!%' escape '!'", F}, TEvalCase{"'a_c' like 'a\\_c' escape '\\'", T},
        TEvalCase{"'abc' like 'a\\_c' escape '\\'", F}, TEvalCase{"'100' like '10%'", T}));

// substring counts from 1. Start 0 with length 2 covers positions 0 and 1, leaving only "S"; a
// start past the end gives "". position gives 0 when nothing is found, a failed cast gives null,
// and varchar(2) cuts the text. Division is not integer division, and division by zero gives null.
INSTANTIATE_TEST_SUITE_P(
    FunctionsAndArithmetic, FilterEvaluationTest,
    ::testing::Values(TEvalCase{"upper(Name)", "SMITH"}, TEvalCase{"lower(Name)", "smith"},
                      TEvalCase{"upper('\xE9')", "\xC9"}, TEvalCase{"substring(Name from 2 for 3)", "mit"},
                      TEvalCase{"substring(Name from 3)", "ith"}, TEvalCase{"substring(Name, 0, 2)", "S"},
                      TEvalCase{"substring(Name from 9)", ""}, TEvalCase{"trim('  ab  ')", "ab"},
                      TEvalCase{"trim(leading 'x' from 'xxabx')", "abx"},
                      TEvalCase{"trim(trailing from '  ab  ')", "  ab"}, TEvalCase{"ltrim('  ab ')", "ab "},
                      TEvalCase{"rtrim(' ab  ')", " ab"}, TEvalCase{"position('it' in Name)", 3},
                      TEvalCase{"position('z' in Name)", 0}, TEvalCase{"char_length(Name)", 5},
                      TEvalCase{"character_length(Empty)", 0}, TEvalCase{"coalesce(Remarks, Name)", "Smith"},
                      TEvalCase{"coalesce(Remarks, null)", N}, TEvalCase{"cast(PTo as char(5))", "7"},
                      TEvalCase{"cast('42' as integer) + 1", 43}, TEvalCase{"cast(Hours as integer)", 1},
                      TEvalCase{"cast('2005-03-31' as date) = Date_Of_Flight", T},
                      TEvalCase{"cast('x' as integer)", N}, TEvalCase{"cast(Name as varchar(2))", "Sm"},
                      TEvalCase{"PTo + Flight_ID * 2", 17}, TEvalCase{"(PTo + Flight_ID) * 2", 24},
                      TEvalCase{"PTo - Flight_ID - 1", 1}, TEvalCase{"PTo / 2", 3.5}, TEvalCase{"PTo / 0", N},
                      TEvalCase{"-PTo", -7}, TEvalCase{"- -PTo", 7}, TEvalCase{"Hours * 2", 3.0},
                      TEvalCase{"Name || '-' || PTo", "Smith-7"}, TEvalCase{"Name + 'y'", "Smithy"},
                      TEvalCase{"9223372036854775807 + PTo > 0", T}));

TEST(ExprEvaluatorTest, CaseInsensitiveFilterUpperCasesBothSides) {
    TExprOptions ci;
    ci.CaseInsensitive = true;
    EXPECT_EQ(Eval("Name = 'smith'", ci), T);
    EXPECT_EQ(Eval("Name = 'SMITH'", ci), T);
    EXPECT_EQ(Eval("Name like 'sm%'", ci), T);
    EXPECT_EQ(Eval("Name = 'sm*'", ci), T);
    // With case ignored, "MI" is found in "Smith" at position 2.
    EXPECT_EQ(Eval("position('MI' in Name)", ci), TValue(2));
    EXPECT_EQ(Eval("Name = 'smith'"), F);
}

TEST(ExprEvaluatorTest, NoPartialCompareTakesTheAsteriskLiterally) {
    TExprOptions options;
    options.PartialCompare = false;
    EXPECT_EQ(Eval("Name = 'Sm*'", options), F);
    auto expr = TUdbExprParser::Prepare("Name = 'Sm*'", Resolver(), options);
    // With partial compare off, only a stored "Sm*" matches. Name is the third value, as in the
    // resolver.
    EXPECT_TRUE(TExprEvaluator(*expr).Passes(TTestRecord({TValue(), TValue(), TValue("Sm*")})));
}

TEST(ExprEvaluatorTest, SortOrderDecidesStringComparison) {
    TExprOptions ascii;
    ascii.SortOrder = TSortOrder::soASCII;
    EXPECT_EQ(Eval("Name < 'a'", ascii), T); // 'S' sorts before 'a' in byte order
    EXPECT_EQ(Eval("Name < 'a'"), F);        // and after it in the locale order
    EXPECT_EQ(Eval("'abc' < 'abcd'", ascii), T);
    // A proper prefix sorts first under both orders.
    EXPECT_EQ(Eval("'abc' < 'abcd'"), T);
}

// Under SQL rules any comparison with null is null, while "is null" stays true. IN with a null
// member is true on a match and null otherwise. Reversed between bounds give false for a value and
// null for a null. An or with a true operand is true.
TEST(ExprEvaluatorTest, SqlNullsAreThreeValued) {
    TExprOptions sql;
    sql.Nulls = TNullSemantics::nsSql;
    EXPECT_EQ(Eval("Nothing = null", sql), N);
    EXPECT_EQ(Eval("Nothing < 0", sql), N);
    EXPECT_EQ(Eval("Nothing <> 0", sql), N);
    EXPECT_EQ(Eval("Nothing is null", sql), T);
    EXPECT_EQ(Eval("Remarks like '%'", sql), N);
    EXPECT_EQ(Eval("PTo in (1, null)", sql), N);
    EXPECT_EQ(Eval("PTo in (7, null)", sql), T);
    EXPECT_EQ(Eval("PTo not in (1, null)", sql), N);
    EXPECT_EQ(Eval("Nothing between 1 and 2 or PTo = 7", sql), T);
    EXPECT_EQ(Eval("Nothing between 10 and 1", sql), N);
    EXPECT_EQ(Eval("PTo between 10 and 1", sql), F);
}

TEST(ExprEvaluatorTest, CaseFormWhenAllowed) {
    TExprOptions sql;
    sql.AllowCase = true;
    EXPECT_EQ(Eval("case when PTo > 5 then 'big' else 'small' end", sql), TValue("big"));
    EXPECT_EQ(Eval("case PTo when 1 then 'one' when 7 then 'seven' end", sql), TValue("seven"));
    // A simple case with no matching branch and no else gives null.
    EXPECT_EQ(Eval("case PTo when 1 then 'one' end", sql), N);
    struct {
        const char* Text;
        const char* Message;
    } errors[] = {
        {"case end", "CASE statement syntax invalid - missing expression"},
        {"case when Night 1 end", "CASE statement syntax invalid - missing then section"},
        {"case when Night then 1", "CASE statement incorrectly terminated"},
        {"case when Night then 1 else 'x' end", "CASE statement then expression data types must match"}};
    for (const auto& e : errors) {
        try {
            // " = 1" is appended so that each case sits inside a condition.
            TUdbExprParser::Prepare(std::string(e.Text) + " = 1", Resolver(), sql);
            ADD_FAILURE() << e.Text;
        } catch (const EUdbExprError& x) {
            EXPECT_EQ(x.Message(), e.Message) << e.Text;
        }
    }
}

TEST(ExprEvaluatorTest, ParametersComeFromTheRecordAccess) {
    class TWithParams : public TTestRecord {
    public:
        // Any name other than n gives null, which is why ":missing is null" passes.
        TValue ParamValue(std::string_view name) const override { return name == "n" ? TValue(7) : TValue(); }
    };
    TExprOptions options;
    options.AllowParams = true;
    auto expr = TUdbExprParser::Prepare("PTo = :n and :missing is null", Resolver(), options);
    TWithParams record;
    // The derived record takes the same values as Record().
    record.Values = Record().Values;
    EXPECT_TRUE(TExprEvaluator(*expr).Passes(record));
    try {
        TUdbExprParser::Prepare("PTo = :", Resolver(), options);
        FAIL();
    } catch (const EUdbExprError& e) {
        EXPECT_EQ(e.Message(), "Parameter name expected but none found");
    }
}

} // namespace
} // namespace udb::test
