// Field objects: the classes made for each stored type and the conversions
// between the As... accessors.
#include "DataSetTestSupport.h"

#include "DbConvert.h"
#include "DbFields.h"

#include <functional>

using namespace udb;
using namespace udbtest;

namespace {

// Pins the numeric value of each field-type enumerator, so reordering the enum breaks compilation.
// Gaps such as 8 and 13 are left unchecked.
static_assert(ftString == 1 && ftSmallint == 2 && ftInteger == 3 && ftWord == 4 && ftBoolean == 5);
static_assert(ftFloat == 6 && ftCurrency == 7 && ftDate == 9 && ftTime == 10 && ftDateTime == 11);
static_assert(ftBytes == 12 && ftAutoInc == 14 && ftBlob == 15 && ftMemo == 16 && ftGraphic == 17);
static_assert(ftFmtMemo == 18 && ftWideString == 24);

// One column per field type, in this order. Tests rely on FieldNo being position plus one. The
// sizes given to Text (10), Raw (4) and Wide (6) are the length limits the conversion cases run
// into.
std::unique_ptr<TMemoryDataSet> MakeAllTypes() {
    return std::make_unique<TMemoryDataSet>(std::vector<TColumn>{{"Int", ftInteger},
                                                                 {"Small", ftSmallint},
                                                                 {"Word", ftWord},
                                                                 {"Auto", ftAutoInc},
                                                                 {"Float", ftFloat},
                                                                 {"Money", ftCurrency},
                                                                 {"Flag", ftBoolean},
                                                                 {"Day", ftDate},
                                                                 {"Clock", ftTime},
                                                                 {"Stamp", ftDateTime},
                                                                 {"Text", ftString, 10},
                                                                 {"Raw", ftBytes, 4},
                                                                 {"Notes", ftMemo},
                                                                 {"Data", ftBlob},
                                                                 {"Picture", ftGraphic},
                                                                 {"Rtf", ftFmtMemo},
                                                                 {"Wide", ftWideString, 6}});
}

// Checks the run-time class with dynamic_cast, so a field whose class derives from T also passes.
template <class T> bool Is(TField& f) {
    return dynamic_cast<T*>(&f) != nullptr;
}

TEST(Fields, DefaultFieldsFollowTheDefinitions) {
    auto ds = MakeAllTypes();
    ds->Open();
    struct Case {
        const char* name;
        TFieldType type;
        std::function<bool(TField&)> isClass;
        bool blob;
    };
    const std::vector<Case> cases = {
        {"Int", ftInteger, Is<TIntegerField>, false},
        {"Small", ftSmallint, Is<TSmallintField>, false},
        {"Word", ftWord, Is<TWordField>, false},
        {"Auto", ftAutoInc, Is<TAutoIncField>, false},
        {"Float", ftFloat, Is<TFloatField>, false},
        {"Money", ftCurrency, Is<TCurrencyField>, false},
        {"Flag", ftBoolean, Is<TBooleanField>, false},
        {"Day", ftDate, Is<TDateField>, false},
        {"Clock", ftTime, Is<TTimeField>, false},
        {"Stamp", ftDateTime, Is<TDateTimeField>, false},
        {"Text", ftString, Is<TStringField>, false},
        {"Raw", ftBytes, Is<TBytesField>, false},
        {"Notes", ftMemo, Is<TMemoField>, true},
        {"Data", ftBlob, Is<TBlobField>, true},
        {"Picture", ftGraphic, Is<TGraphicField>, true},
        {"Rtf", ftFmtMemo, Is<TMemoField>, true},
        {"Wide", ftWideString, Is<TWideStringField>, false},
    };
    // ASSERT rather than EXPECT, because the loop indexes cases by field position and must stop if
    // the counts differ.
    ASSERT_EQ(ds->FieldCount(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        TField& f = ds->Fields(static_cast<int>(i));
        EXPECT_EQ(f.FieldName(), cases[i].name);
        EXPECT_EQ(f.DataType(), cases[i].type);
        // Notes and Rtf are both expected to be TMemoField, so only DataType tells those two
        // apart.
        EXPECT_TRUE(cases[i].isClass(f));
        EXPECT_EQ(f.IsBlob(), cases[i].blob);
        EXPECT_EQ(f.FieldNo(), static_cast<int>(i) + 1);
        // FieldByName must return the very object held at that position, not a copy.
        EXPECT_EQ(&ds->FieldByName(cases[i].name), &f);
    }
    EXPECT_EQ(ds->FieldByName("TEXT").Size(), 10); // names without case
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 0); // default fields live while open

    // A column of type ftUnknown makes Open throw, and the dataset stays inactive.
    TMemoryDataSet unknown({{"U", ftUnknown}});
    EXPECT_EQ(ErrorOf([&] { unknown.Open(); }), "Field 'U' is of an unsupported type");
    EXPECT_FALSE(unknown.Active());
}

using Setter = std::function<void(TField&)>;
using Getter = std::function<std::string(TField&)>;

// Each builder captures its value by copy and returns a function that applies one setter. This
// lets the case table pair any write with any read.
Setter S(std::string v) {
    return [v](TField& f) { f.SetAsString(v); };
}
Setter I(int32_t v) {
    return [v](TField& f) { f.SetAsInteger(v); };
}
Setter F(double v) {
    return [v](TField& f) { f.SetAsFloat(v); };
}
Setter B(bool v) {
    return [v](TField& f) { f.SetAsBoolean(v); };
}
Setter D(double v) {
    return [v](TField& f) { f.SetAsDateTime(v); };
}
Setter V(TValue v) {
    return [v](TField& f) { f.SetAsVariant(v); };
}
Setter Clear() {
    return [](TField& f) { f.Clear(); };
}

// Every read is rendered as text, so a value and an exception message compare as the same kind of
// string. Floats go through FloatToText, so 0.1 is expected back as "0.1".
const Getter asString = [](TField& f) { return f.AsString(); };
const Getter asInt = [](TField& f) { return std::to_string(f.AsInteger()); };
const Getter asFloat = [](TField& f) { return FloatToText(f.AsFloat()); };
const Getter asBool = [](TField& f) { return std::string(f.AsBoolean() ? "true" : "false"); };
const Getter asDateTime = [](TField& f) { return FloatToText(f.AsDateTime()); };
const Getter asVariant = [](TField& f) { return f.AsVariant().ToString(); };
const Getter isNull = [](TField& f) { return std::string(f.IsNull() ? "null" : "value"); };

// One write followed by one read on a named field of the all-types dataset.
struct ConversionCase {
    const char* field;
    Setter set;
    Getter get;
    std::string expected; // the value read, or the message of the refusal
};

// Integer fields round ties to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Surrounding
// spaces in " 42 " are accepted. An empty string makes an Int null, but an empty Text reads as
// integer 0. Range refusals are built from the range string plus field name and bounds. For
// example, 40000 in Small reports -32768 to 32767, and 5000000000 given as a variant overflows
// Int.
TEST(Fields, ConversionsFollowTheFieldType) {
    const std::string range = " is not a valid value for field ";
    // Date values count days from 1899-12-30. 1900-01-01 is 2 (Dec 30 is 0, Dec 31 is 1). Day
    // keeps only the whole part of 38442.75, giving 38442, and Clock keeps 0.75, which is 18:00.
    // 07:30 is 7.5/24 = 0.3125. For -1.25, the day is -1 and 0.25 is taken as the time of day,
    // giving 06:00 on 1899-12-29.
    const std::vector<ConversionCase> cases = {
        // Integers
        {"Int", S(" 42 "), asInt, "42"},
        {"Int", S("4x"), asInt, "'4x' is not a valid integer value"},
        {"Int", F(2.5), asInt, "2"},
        {"Int", F(3.5), asInt, "4"},
        {"Int", F(-2.5), asString, "-2"},
        {"Int", I(7), asFloat, "7"},
        {"Int", I(7), asBool, "Cannot access field 'Int' as type Boolean"},
        {"Int", I(7), asDateTime, "Cannot access field 'Int' as type DateTime"},
        {"Int", S(""), isNull, "null"},
        {"Int", V(TValue(5000000000LL)), asInt,
         "5000000000" + range + "'Int'. The allowed range is -2147483648 to 2147483647"},
        {"Int", V(TValue("12")), asVariant, "12"},
        {"Int", V(TValue(TBytes{1})), asInt, "Cannot access field 'Int' as type Bytes"},
        {"Small", I(40000), asInt, "40000" + range + "'Small'. The allowed range is -32768 to 32767"},
        {"Small", I(-5), asString, "-5"},
        {"Word", I(-1), asInt, "-1" + range + "'Word'. The allowed range is 0 to 65535"},
        {"Word", I(65535), asString, "65535"},
        {"Auto", I(9), asVariant, "9"},
        // Floating point
        {"Float", F(1.25), asString, "1.25"},
        {"Float", F(0.1), asString, "0.1"},
        {"Float", S("3.5e2"), asFloat, "350"},
        {"Float", F(2.5), asInt, "2"},
        {"Float", F(1e20), asInt, "'1e+20' is not a valid integer value"},
        {"Float", S("abc"), asFloat, "'abc' is not a valid floating point value"},
        {"Float", S("1,5"), asFloat, "'1,5' is not a valid floating point value"},
        {"Float", V(TValue(5)), asVariant, "5"},
        {"Float", F(1), asDateTime, "Cannot access field 'Float' as type DateTime"},
        {"Money", F(12.34), asString, "12.34"},
        // Boolean
        {"Flag", S("yes"), asString, "True"},
        {"Flag", S("F"), asBool, "false"},
        {"Flag", S("maybe"), asBool, "'maybe' is not a valid boolean value"},
        {"Flag", B(true), asVariant, "True"},
        {"Flag", B(true), asInt, "Cannot access field 'Flag' as type Integer"},
        // Dates and times (days since 30 December 1899)
        {"Day", D(38442.75), asDateTime, "38442"},
        {"Day", D(38442.75), asString, "2005-03-31"},
        {"Day", S("1899-12-30"), asFloat, "0"},
        {"Day", S("1900-01-01"), asDateTime, "2"},
        {"Day", S("1899-12-29"), asDateTime, "-1"},
        {"Day", S("2005-02-31"), asDateTime, "'2005-02-31' is not a valid date and time"},
        {"Clock", D(38442.75), asDateTime, "0.75"},
        {"Clock", D(38442.75), asString, "18:00:00"},
        {"Clock", S("07:30"), asDateTime, "0.3125"},
        {"Clock", S("24:00"), asDateTime, "'24:00' is not a valid date and time"},
        {"Stamp", S("2005-03-31 18:00"), asDateTime, "38442.75"},
        {"Stamp", D(38442), asString, "2005-03-31"},
        {"Stamp", D(38442.5), asString, "2005-03-31 12:00:00"},
        {"Stamp", D(-1.25), asString, "1899-12-29 06:00:00"},
        {"Stamp", D(1.5), asInt, "Cannot access field 'Stamp' as type Integer"},
        // 8-bit text, kept as bytes
        {"Text", S("123"), asInt, "123"},
        {"Text", S("1.5"), asFloat, "1.5"},
        {"Text", S("abc"), asInt, "'abc' is not a valid integer value"},
        {"Text", S(""), asInt, "0"},
        {"Text", S("True"), asBool, "true"},
        {"Text", F(0.1), asString, "0.1"},
        {"Text", I(-3), asVariant, "'-3'"},
        {"Text", S("Z\xfcrich"), asString, "Z\xfcrich"},
        {"Text", S("12345678901"), asString, "Field data length is out of range"},
        {"Text", S("x"), asDateTime, "Cannot access field 'Text' as type DateTime"},
        {"Raw", S("ab"), asVariant, "<2 bytes>"},
        {"Raw", S("abcde"), asVariant, "Field data length is out of range"},
        // Wide strings speak UTF-8 through AsString
        {"Wide", S("Z\xc3\xbcrich"), asString, "Z\xc3\xbcrich"},
        {"Wide", S("\xf0\x9f\x9b\xa9"), asString, "\xf0\x9f\x9b\xa9"},
        {"Wide", S("abcdefg"), asString, "Field data length is out of range"},
        {"Wide", S("\xfc"), asString, "Text is not valid Unicode"},
        {"Wide", S("\xc0\xaf"), asString, "Text is not valid Unicode"},
        // Blobs
        {"Notes", S("a long text"), asVariant, "'a long text'"},
        {"Rtf", S("{\\rtf1}"), asVariant, "'{\\rtf1}'"},
        {"Data", V(TValue(TBytes{1, 2, 3})), asVariant, "<3 bytes>"},
        {"Picture", V(TValue(TBytes{0x42, 0x4D})), asString, "BM"},
        {"Data", I(1), asVariant, "Cannot access field 'Data' as type Integer"},
        // Null reads as 0, false, empty text or date 0
        {"Int", Clear(), asInt, "0"},
        {"Float", Clear(), asVariant, "Null"},
        {"Flag", Clear(), asBool, "false"},
        {"Stamp", Clear(), asDateTime, "0"},
        {"Text", Clear(), asString, ""},
        {"Notes", Clear(), isNull, "null"},
    };
    // All cases share one appended record. Each case clears its field first, so a value from an
    // earlier case cannot leak into a later one.
    auto ds = MakeAllTypes();
    ds->Open();
    ds->Append();
    for (const ConversionCase& c : cases) {
        TField& field = ds->FieldByName(c.field);
        field.Clear();
        std::string result;
        // Refusals raised by either the write or the read are caught alike, and their message
        // becomes the result to compare.
        try {
            c.set(field);
            result = c.get(field);
        } catch (const std::exception& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.expected) << "field " << c.field << ", expected " << c.expected;
    }
}

// Values must survive Post and a Close/Open cycle, being read back from storage rather than from
// the edit buffer. The stamp is a leap day, and Notes holds 5000 characters.
TEST(Fields, ValuesSurvivePostAndReadBackFromStorage) {
    auto ds = MakeAllTypes();
    ds->Open();
    ds->Append();
    ds->FieldByName("Small").SetAsInteger(-300);
    ds->FieldByName("Word").SetAsInteger(60000);
    ds->FieldByName("Money").SetAsFloat(9.99);
    ds->FieldByName("Stamp").SetAsString("2024-02-29 23:59:59");
    ds->FieldByName("Notes").SetAsString(std::string(5000, 'n'));
    ds->Post();
    ds->Close();
    ds->Open();
    EXPECT_EQ(ds->FieldByName("Small").AsInteger(), -300);
    EXPECT_EQ(ds->FieldByName("Word").AsInteger(), 60000);
    EXPECT_EQ(ds->FieldByName("Money").AsFloat(), 9.99);
    EXPECT_EQ(ds->FieldByName("Stamp").AsString(), "2024-02-29 23:59:59");
    EXPECT_EQ(ds->FieldByName("Notes").AsString().size(), 5000u);
    EXPECT_EQ(dynamic_cast<TBlobField&>(ds->FieldByName("Notes")).BlobSize(), 5000);
    EXPECT_TRUE(ds->FieldByName("Int").IsNull());
    // Auto was never set, yet it reads 1, while the untouched Int stays null.
    EXPECT_EQ(ds->FieldByName("Auto").AsInteger(), 1); // given by the storage

    ds->Edit();
    dynamic_cast<TWideStringField&>(ds->FieldByName("Wide")).SetAsWideString(u"\u00e9t\u00e9");
    ds->Post();
    // Stored(0, "Wide") exposes the raw stored bytes of row 0. They are compared with the expected
    // layout, and AsString then gives the text back as UTF-8.
    EXPECT_EQ(*ds->Stored(0, "Wide"), (TFieldData{0xE9, 0, 't', 0, 0xE9, 0}));
    EXPECT_EQ(ds->FieldByName("Wide").AsString(), "\xc3\xa9t\xc3\xa9");
}

// Field definitions match names without case and number fields from 1 by position. A name
// differing only in case counts as a duplicate. GetIndexForFields matches by leading fields.
// "icao" and "ICAO;NAME" find the second index, while "NAME" alone is not leading anywhere and
// finds none.
TEST(FieldDefinitions, FieldAndIndexDefsFindByNameAndFields) {
    TFieldDefs fields;
    fields.Add("Flight_ID", ftAutoInc);
    fields.Add("Date_Of_Flight", ftDate, 0, true);
    EXPECT_EQ(fields.Find("flight_id")->FieldNo, 1);
    EXPECT_TRUE(fields.Find("Date_Of_Flight")->Required);
    EXPECT_EQ(fields.Find("Nope"), nullptr);
    EXPECT_EQ(ErrorOf([&] { fields.Add("FLIGHT_ID", ftInteger); }), "Duplicate field name 'FLIGHT_ID'");

    TIndexDefs indexes;
    indexes.Add("", "Flight_ID", ixPrimary | ixUnique);
    // The field list "ICAO; NAME" has a space after the semicolon, yet FieldList splits it into
    // two bare names.
    TIndexDef& byName = indexes.Add("IndexOnIcaoName", "ICAO; NAME", 0);
    byName.CaseInsFields = "NAME";
    byName.DescFields = "ICAO";
    EXPECT_EQ(indexes.GetIndexForFields("icao"), &indexes[1]);
    EXPECT_EQ(indexes.GetIndexForFields("ICAO;NAME"), &indexes[1]);
    EXPECT_EQ(indexes.GetIndexForFields("NAME"), nullptr);
    EXPECT_EQ(byName.FieldList(), (std::vector<std::string>{"ICAO", "NAME"}));
    // Names in CaseInsFields are matched without case, so "name" finds NAME. ICAO is only in
    // DescFields.
    EXPECT_TRUE(byName.IsCaseInsensitive("name"));
    EXPECT_FALSE(byName.IsCaseInsensitive("ICAO"));
    EXPECT_TRUE(byName.IsDescending("ICAO"));
    EXPECT_EQ(ErrorOf([&] { indexes.FindIndex("IndexOnIATA"); }), "Index 'IndexOnIATA' not found");
}

} // namespace
