// The lexer, the pre-parser and the parser: tokens, the tree's shape where
// it matters, and every parser error with the position where parsing stopped.
#include "DbConvert.h"
#include "ExprTestSupport.h"
#include "udbErrors.h"
#include "udbPreParser.h"
#include "udbTokenParser.h"

#include <gtest/gtest.h>

namespace udb::test {
namespace {

// Blob, memo and bytes fields are here for the type errors. "Field With Blanks" and "Date" test
// bracketed names and names that are keywords.
const TTestResolver& Resolver() {
    static const TTestResolver resolver({{"Flight_ID", ftInteger},
                                         {"PTo", ftInteger},
                                         {"Name", ftString, 30},
                                         {"Date_Of_Flight", ftDate},
                                         {"Photo", ftBlob},
                                         {"Remarks", ftMemo},
                                         {"Night", ftBoolean},
                                         {"Field With Blanks", ftInteger},
                                         {"Date", ftDate},
                                         {"Raw", ftBytes}});
    return resolver;
}

// Prepare builds a condition, unlike the PrepareValue the evaluator tests use.
std::unique_ptr<TUdbExpr> Prepare(const std::string& text, TExprOptions options = {}) {
    return TUdbExprParser::Prepare(text, Resolver(), options);
}

TEST(TokenParserTest, SplitsTextIntoTokensAndSkipsComments) {
    TUdbTokenList t =
        TUdbTokenParser::Tokenize("a.b >= 'it''s' /* note */ -- [x y] #2005-03-31# :p 1.5 || // end\n)");
    std::vector<std::pair<TTokenKind, std::string>> expected = {
        {TTokenKind::tkName, "a"},     {TTokenKind::tkPoint, "."},     {TTokenKind::tkName, "b"},
        {TTokenKind::tkRelOp, ">="},   {TTokenKind::tkString, "it's"}, {TTokenKind::tkOperator, "-"},
        {TTokenKind::tkOperator, "-"}, {TTokenKind::tkName, "x y"},    {TTokenKind::tkString, "2005-03-31"},
        {TTokenKind::tkParam, "p"},    {TTokenKind::tkNumber, "1.5"},  {TTokenKind::tkOperator, "||"},
        {TTokenKind::tkRParen, ")"},   {TTokenKind::tkEnd, ""}};
    ASSERT_EQ(t.size(), expected.size());
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].Kind, expected[i].first) << i;
        EXPECT_EQ(t[i].Text, expected[i].second) << i;
    }
    // Positions count characters from 1: "a.b " fills 1 to 4, so ">=" is at 5.
    EXPECT_EQ(t[3].Position, 5);
    EXPECT_EQ(t.back().Line, 2);
    EXPECT_EQ(t.back().Column, 2);
}

TEST(TokenParserTest, KeywordsAreRecognisedWithoutCase) {
    TUdbTokenList t = TUdbTokenParser::Tokenize("select Upper nOt \"Name\"");
    EXPECT_TRUE(t[0].IsKeyword("SELECT"));
    // Function names stay names; only keywords are flagged.
    EXPECT_EQ(t[1].Kind, TTokenKind::tkName); // function names are names
    EXPECT_TRUE(t[2].IsKeyword("NOT"));
    EXPECT_EQ(t[3].Kind, TTokenKind::tkString);
    EXPECT_EQ(t[3].Quote, '"');
}

// Compound operators become one upper-cased token, and a qualifier is folded into the name token
// that follows it, so Flights.Name is the single token at index 7. The list ends with an empty end
// token.
TEST(PreParserTest, JoinsCompoundOperatorsQualifiedNamesAndCutsStatements) {
    TUdbTokenList t =
        TUdbPreParser::ExpressionTokens("x is not null and y NOT like 'a' or Flights.Name not in (1)");
    std::vector<std::string> texts;
    for (const auto& tok : t)
        texts.push_back(tok.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "IS NOT NULL", "AND", "y", "NOT LIKE", "a", "OR", "Name",
                                               "NOT IN", "(", "1", ")", ""}));
    EXPECT_EQ(t[7].Qualifier, "Flights");
    TUdbTokenList q = TUdbPreParser::ExpressionTokens("\"My Table\".Name");
    EXPECT_EQ(q[0].Qualifier, "My Table");

    // Statements are cut at ';' and the empty one between the two ';' is dropped. The first
    // section is DROP, TABLE, a and its end token, 4 in all.
    auto sections = TUdbPreParser::StatementSections("DROP TABLE a;\n;  INSERT INTO b VALUES (1)");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].size(), 4u);
    EXPECT_EQ(sections[1][0].Text, "INSERT");
    EXPECT_EQ(sections[1][0].Line, 2);
    EXPECT_EQ(sections[1].back().Kind, TTokenKind::tkEnd);
}

// The comparison is mirrored: "5 > Flight_ID" becomes Flight_ID < 5.
TEST(ExprParserTest, ConstantOnTheLeftIsMovedRight) {
    auto e = Prepare("5 > Flight_ID");
    const TUdbExprNode& root = e->Root();
    ASSERT_EQ(root.Kind, TExprNodeKind::nkCompare);
    EXPECT_EQ(root.Op, TExprOp::opLT);
    EXPECT_EQ(root.Child(0).Kind, TExprNodeKind::nkField);
    EXPECT_EQ(root.Child(1).Value, TValue(5));
}

// A chain of or is one node. "PTo = 3 and Night" binds tighter, so it is the third child and an
// and node.
TEST(ExprParserTest, ChainsOfAndOrAreWideNodes) {
    auto e = Prepare("PTo = 1 or PTo = 2 or PTo = 3 and Night or Name = 'x'");
    ASSERT_EQ(e->Root().Kind, TExprNodeKind::nkOr);
    EXPECT_EQ(e->Root().Children.size(), 4u);
    EXPECT_EQ(e->Root().Child(2).Kind, TExprNodeKind::nkAnd);
}

TEST(ExprParserTest, DateStringsAreConvertedWhenPrepared) {
    auto e = Prepare("Date_Of_Flight >= '2005-03-31'");
    EXPECT_EQ(e->Root().Child(1).Value, TValue(EncodeDate(2005, 3, 31)));
    EXPECT_EQ(e->Root().Child(1).DataType, ftDate);
}

struct TParseErrorCase {
    const char* Text;
    const char* Message;
    int Character;
    const char* Token;
};

class ExprParserErrorTest : public ::testing::TestWithParam<TParseErrorCase> {};

TEST_P(ExprParserErrorTest, ReportsMessageAndPosition) {
    const TParseErrorCase& c = GetParam();
    TExprOptions options;
    // Arithmetic is turned off only for the case that expects its refusal; every other case runs
    // with it allowed.
    options.AllowArithmetic = std::string(c.Text) != "PTo + 1 = 2";
    try {
        Prepare(c.Text, options);
        FAIL() << "no error for " << c.Text;
    } catch (const EUdbExprError& e) {
        EXPECT_EQ(e.Message(), c.Message) << c.Text;
        EXPECT_EQ(e.Character(), c.Character) << c.Text;
        EXPECT_EQ(e.Token(), c.Token) << c.Text;
        // The full text reads "<message> Character <n>. Token '<token>'".
        EXPECT_EQ(std::string(e.what()), std::string(c.Message) + " Character " +
                                             std::to_string(c.Character) + ". Token '" + c.Token + "'");
    }
}

// For an unclosed string the token starts at its quote, so "'Smith" is at 8. At the end of the
// text the character is one past the last character: "PTo =" reports 6. Type errors point at the
// operator, as in "Name = 5" at 6.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExprParserErrorTest,
    ::testing::Values(
        TParseErrorCase{"", "Expression is empty", 1, ""},
        TParseErrorCase{"  /* only a comment */ ", "Expression is empty", 24, ""},
        TParseErrorCase{"Name = 'Smith", "Invalid token", 8, "'Smith"},
        TParseErrorCase{"Name = 'x')", "Missing Left Parenthesis", 11, ")"},
        TParseErrorCase{"(Name = 'x'", "Missing Right Parenthesis", 12, ""},
        TParseErrorCase{"Name = 'x' 'y'", "Expression incorrectly terminated", 12, "y"},
        TParseErrorCase{"PTo =", "Expression incorrectly terminated", 6, ""},
        TParseErrorCase{"PTo in (1, 2", "Missing Right Parenthesis or comma", 13, ""},
        TParseErrorCase{"PTo in ()", "IN list is empty", 9, ")"},
        TParseErrorCase{"PTo in (select x from y)", "Subqueries are not supported", 9, "SELECT"},
        TParseErrorCase{"PTo between 1 or 2", "missing AND operator in between predicate", 15, "OR"},
        TParseErrorCase{"PTo = :p", "Parameters are not supported", 7, "p"},
        TParseErrorCase{"PTo + 1 = 2", "Arithmetic operators not supported", 5, "+"},
        TParseErrorCase{"Nobody = 1", "Field not found", 1, "Nobody"},
        TParseErrorCase{"Other.Name = 1", "Table and/or field not found", 1, "Name"},
        TParseErrorCase{"Photo = 'x'", "Field type is not allowed in expression", 7, "="},
        TParseErrorCase{"Remarks like 'x'", "Field type is not allowed in expression", 1, "Remarks"},
        TParseErrorCase{"Name = 5", "Expression data types do not match", 6, "="},
        TParseErrorCase{"Night and Name", "Expression data types do not match", 11, "Name"},
        TParseErrorCase{"PTo = 'seven'", "Cannot convert type String -> Integer", 5, "="},
        TParseErrorCase{"upper(PTo) = 'X'", "Character value expression return type is invalid", 7, "PTo"},
        TParseErrorCase{"cast(PTo integer) = 1", "Missing AS operator in Cast expression", 10, "INTEGER"},
        TParseErrorCase{"extract(year Date_Of_Flight) = 1", "Missing FROM operator in Extract expression", 14,
                        "Date_Of_Flight"},
        TParseErrorCase{"extract(week from Date_Of_Flight) = 1",
                        "Invalid extract field in EXTRACT expression", 9, "week"},
        TParseErrorCase{"extract(hour from Date_Of_Flight) = 1",
                        "Extract value expression result type is invalid for extract field", 19,
                        "Date_Of_Flight"},
        TParseErrorCase{"substring(Name 1) = 'x'", "Missing FROM or COMMA token in SUBSTRING function", 16,
                        "1"},
        TParseErrorCase{"position('a' Name) = 1", "missing IN operator in POSITION function", 14, "Name"},
        TParseErrorCase{"count(PTo) = 1", "This function is not supported", 1, "count"},
        TParseErrorCase{"case when Night then 1 end = 1", "CASE statements are not supported", 1, "CASE"},
        TParseErrorCase{"coalesce(Name, PTo) = 'x'", "COALESCE statement expression data types must match",
                        16, "PTo"},
        TParseErrorCase{"Name like 'a' escape 'ab'", "ESCAPE character must be a single character", 22, "ab"},
        TParseErrorCase{"PTo = 1.2.3", "Invalid token", 7, "1.2.3"},
        TParseErrorCase{"PTo => 1", "Invalid token", 5, "=>"},
        TParseErrorCase{"Name = 'x'; PTo = 1", "Expression incorrectly terminated", 11, ";"}));

// An unreadable date raises the engine's database error, not EUdbExprError.
TEST(ExprParserTest, DateThatCannotBeReadRaisesTheEngineError) {
    try {
        Prepare("Date_Of_Flight = '31.02.2005'");
        FAIL();
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10059);
        EXPECT_EQ(e.CustomMessage(), "Value 31.02.2005 was not of the expected format yyyy-mmm-dd");
    }
}

TEST(ExprParserTest, StatementsReportLineAndCharacter) {
    TUdbTokenList tokens = TUdbPreParser::ExpressionTokens("PTo = 1 and\n  Nobody = 2");
    TExprOptions options;
    // The statement style reports a line as well as a character.
    TUdbExprParser parser(tokens, 0, Resolver(), options, TPositionStyle::psStatement);
    try {
        parser.ParseCondition();
        FAIL();
    } catch (const EUdbExprError& e) {
        EXPECT_STREQ(e.what(), "Field not found Line 2, Character 3. Token 'Nobody'");
    }
}

TEST(ExprParserTest, ParsesAValueInTheMiddleOfAStatement) {
    TUdbTokenList tokens = TUdbPreParser::ExpressionTokens("SET PTo = PTo * 2 + 1 WHERE Night");
    TExprOptions options;
    // Index 3 is the first token after SET, PTo and =. Parsing stops before WHERE, and Index()
    // names the first token not consumed.
    TUdbExprParser parser(tokens, 3, Resolver(), options, TPositionStyle::psStatement);
    auto value = parser.ParseValue();
    EXPECT_EQ(value->DataType, ftInteger);
    EXPECT_EQ(tokens[parser.Index()].Text, "WHERE");
}

TEST(ExprParserTest, FieldNamesThatAreKeywordsOrHaveBlanks) {
    EXPECT_NO_THROW(Prepare("[Field With Blanks] = 1 and Date = '2005-01-01' and Flights.PTo = 2"));
    // Bytes fields may appear in "is null", while Photo cannot be compared.
    EXPECT_NO_THROW(Prepare("Raw is null"));
}

TEST(ExprParserTest, DeepNestingIsAnErrorNotACrash) {
    std::string deep(100000, '(');
    deep += "PTo = 1";
    deep += std::string(100000, ')');
    try {
        Prepare(deep);
        FAIL();
    } catch (const EUdbExprError& e) {
        EXPECT_EQ(e.Message(), "Expression is nested too deeply");
        // Each '(' is one character, so the first '(' past the limit is at kMaxDepth + 1.
        EXPECT_EQ(e.Character(), TBaseParser::kMaxDepth + 1); // the first '(' beyond the limit
    }
    std::string nots;
    for (int i = 0; i < 5000; ++i)
        nots += "not ";
    // Long runs of not and of unary minus are refused as well.
    EXPECT_THROW(Prepare(nots + "Night"), EUdbExprError);
    std::string signs(5000, '-');
    EXPECT_THROW(Prepare("PTo = " + signs + "1"), EUdbExprError);

    std::string allowed = std::string(200, '(') + "PTo = 1" + std::string(200, ')');
    EXPECT_NO_THROW(Prepare(allowed));
}

TEST(ExprParserTest, LongChainsParseAndEvaluate) {
    std::string chain = "PTo = 0";
    for (int i = 1; i < 20000; ++i)
        chain += " or PTo = " + std::to_string(i);
    // 20000 or terms become one node with 20000 children, and the last one matches PTo = 19999.
    auto e = Prepare(chain);
    EXPECT_EQ(e->Root().Children.size(), 20000u);
    TTestRecord record({TValue(1), TValue(19999)});
    EXPECT_TRUE(TExprEvaluator(*e).Passes(record));

    std::string sum = "PTo = 0";
    for (int i = 0; i < 20000; ++i)
        sum += " + 1";
    // 20000 additions of 1 evaluate to 20000, and the chain is not refused as too deep.
    EXPECT_TRUE(TExprEvaluator(*Prepare(sum)).Passes(TTestRecord({TValue(1), TValue(20000)})));

    // All blanks would otherwise be "Expression is empty", so the length check must come first.
    std::string tooLong(TUdbExprParser::kMaxExpressionLength + 1, ' ');
    try {
        Prepare(tooLong);
        FAIL();
    } catch (const EUdbExprError& e) {
        EXPECT_EQ(e.Message(), "Expression is too long");
    }
}

} // namespace
} // namespace udb::test
