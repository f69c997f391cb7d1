// The database object: creating and connecting, the catalogue kept inside
// the file in its textual form, tables, generators and the checks around
// them.
#include "UdbTestSupport.h"
#include "udbDatabase.h"
#include "udbTableDefText.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace udb;
using namespace udbtest;

namespace {

// Returns the engine error code the action raised, or 0 if it finished; other exception types pass
// on to the test.
int CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EUdbDatabaseError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Like CodeOf, but yields the custom message, which is empty when nothing was raised.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EUdbDatabaseError& e) {
        return e.CustomMessage();
    }
    return {};
}

// Four fields, an unnamed primary index on the auto-increment field, and an index over date and
// remarks; field lists are separated by semicolons, and the case-insensitive and descending lists
// name fields of that index.
TTableDef FlightsDef(const std::string& name = "Flights") {
    TTableDef def;
    def.TableName = name;
    def.InternalFields.AddField("Flight_ID", ftAutoInc);
    def.InternalFields.AddField("Date_Of_Flight", ftDate);
    def.InternalFields.AddField("Remarks", ftString, 60);
    def.InternalFields.AddField("Notes", ftMemo);
    TInternalIndexDef primary;
    primary.IndexName = "";
    primary.Fields = "Flight_ID";
    primary.Primary = true;
    primary.Unique = true;
    def.InternalIndexDefs.push_back(primary);
    TInternalIndexDef byDate;
    byDate.IndexName = "ixDate";
    byDate.Fields = "Date_Of_Flight;Remarks";
    byDate.CaseInsFields = "Remarks";
    byDate.DescFields = "Date_Of_Flight";
    def.InternalIndexDefs.push_back(byDate);
    return def;
}

class DatabaseTest : public ::testing::Test {
protected:
    // Each test gets a newly created file and opens Db itself; sleeping is turned off so that lock
    // retries never wait.
    void SetUp() override {
        Path = Dir.File("log.udb");
        Db.SetDataBaseName(Path);
        Db.SetSleep([](uint32_t) {});
        Db.CreateDatabase();
    }
    TTempDir Dir;
    std::string Path;
    TUdbDataBase Db;
};

} // namespace

TEST(TableDefTextTest, EveryPropertyRoundTrips) {
    // A single quote, double quotes and a tab in the name exercise every quoting rule of the text
    // form.
    TTableDef def = FlightsDef("It's \"odd\"\tname");
    def.TableID = 7;
    def.CreatedBy = "p\xE9lot";
    def.Password = "";
    def.CreationDate = 45123.625;
    def.LastModDate = 45124.0;
    def.EncryptionLevel = TEncryptionLevel::encWeak;
    def.BlobCompression = true;
    def.SecurityLevel = 3;
    def.SortOrder = 1;
    def.InternalFields.Item(2).TextValue = "x'y\r\n";
    def.InternalFields.Item(2).NumDecimalPlaces = 2;
    def.InternalIndexDefs[1].IndexKeyType = TIndexKeyType::ikMinStringLen;
    def.Prepare();

    const std::string text = WriteTableDefText(def);
    // Single quotes are doubled, and the tab is written outside the quotes as #9.
    EXPECT_NE(text.find("TableName = 'It''s \"odd\"'#9'name'"), std::string::npos) << text;
    EXPECT_NE(text.find("CreationDate = 45123.625"), std::string::npos);
    EXPECT_NE(text.find("LastModDate = 45124.0"), std::string::npos);
    EXPECT_NE(text.find("Encrypted = True"), std::string::npos);
    TTableDef back = ParseTableDefText(text);
    // Writing the parsed definition again must give identical text, which checks every property at
    // once.
    EXPECT_EQ(WriteTableDefText(back), text);
    EXPECT_EQ(back.TableName, def.TableName);
    EXPECT_EQ(back.CreatedBy, def.CreatedBy);
    EXPECT_EQ(back.InternalFields.Item(2).TextValue, "x'y\r\n");
    EXPECT_EQ(back.InternalFields.Item(3).FieldGeneratorID, def.InternalFields.Item(3).FieldGeneratorID);
    EXPECT_EQ(back.KeyFields.size(), def.KeyFields.size());
    EXPECT_EQ(back.EncryptionLevel, TEncryptionLevel::encWeak);
}

TEST(TableDefTextTest, MalformedTextIsRefused) {
    const std::string good = WriteTableDefText(FlightsDef());
    // Empty, wrong object type, cut in half, non-numeric id, unclosed string, unclosed collection:
    // each must fail with ETableDefText and not with another error.
    for (std::string bad :
         {std::string(""), std::string("object TFoo\nend\n"), good.substr(0, good.size() / 2),
          std::string("object TTableDef\n  TableID = abc\nend\n"),
          std::string("object TTableDef\n  TableName = 'open\nend\n"),
          std::string("object TTableDef\n  KeyFields = <\n    item\n")})
        EXPECT_THROW(ParseTableDefText(bad), ETableDefText) << bad;
}

TEST(DatabasePropertiesTest, NamesAndMemory) {
    TUdbDataBase db;
    db.SetDataBaseName("/data/logs/log.udb");
    EXPECT_EQ(db.DataBaseName(), "log.udb");
    EXPECT_EQ(db.Directory(), "/data/logs/");
    db.SetDataBaseName("memory");
    // "memory" in any case is stored as "MEMORY" and opens with no file, so no CreateDatabase is
    // needed first.
    EXPECT_EQ(db.DataBaseName(), "MEMORY");
    db.Open();
    EXPECT_TRUE(db.IsMemory());
    TTableDef def = FlightsDef();
    db.CreateTable(def);
    EXPECT_EQ(db.TableNames(), std::vector<std::string>{"Flights"});
    // The name and password can change only while disconnected; once closed, SetPassword reaches a
    // different check and fails with KeySizeTooLarge.
    EXPECT_EQ(CodeOf([&] { db.SetDataBaseName("x.udb"); }), ec::DatabaseConnected);
    EXPECT_EQ(CodeOf([&] { db.SetPassword("abc"); }), ec::DatabaseConnected);
    db.Close();
    EXPECT_EQ(CodeOf([&] { db.SetPassword("abc"); }), ec::KeySizeTooLarge);
    TUdbDataBase unnamed;
    EXPECT_EQ(CodeOf([&] { unnamed.Open(); }), ec::InvalidDatabaseName);
}

TEST(DatabasePropertiesTest, MissingFileIsFileNotFoundWithPath) {
    TTempDir dir;
    TUdbDataBase db;
    db.SetDataBaseName(dir.File("none.udb"));
    EXPECT_EQ(CodeOf([&] { db.Open(); }), ec::FileNotFound);
    // Open runs a second time to read the message, which is the full path that was not found.
    EXPECT_EQ(MessageOf([&] { db.Open(); }), dir.File("none.udb"));
    EXPECT_FALSE(db.Connected());
}

TEST_F(DatabaseTest, NewFileHasItsHeaderCatalogueAndSystemTables) {
    Db.Open();
    EXPECT_EQ(Db.Header().Marker, 1);
    EXPECT_EQ(Db.VersionNumbers().Minor, 50);
    EXPECT_TRUE(Db.TableNames().empty());
    const auto all = Db.TableNames(true);
    EXPECT_EQ(all, (std::vector<std::string>{"$SYSTBL_INTGENERATOR", "$SYSTBL_OBJECTIDREF"}));
    TTableDef generators = Db.GetTableDef("$SYSTBL_INTGENERATOR");
    // System table ids are 1024 or higher, while the first user table gets 1.
    EXPECT_GE(generators.TableID, 1024);
    EXPECT_EQ(generators.DefaultBlobSize, 1024u);
}

TEST_F(DatabaseTest, TablesSurviveReconnectAndNamesAreUniqueWithoutCase) {
    Db.Open();
    TTableDef def = FlightsDef();
    Db.CreateTable(def);
    // CreateTable writes the assigned id back into def.
    EXPECT_EQ(def.TableID, 1);
    TTableDef again = FlightsDef("FLIGHTS");
    // Names are compared without case, so "FLIGHTS" clashes with "Flights".
    EXPECT_EQ(CodeOf([&] { Db.CreateTable(again); }), ec::TableAlreadyExists);
    TTableDef plain;
    plain.TableName = "Notes";
    plain.InternalFields.AddField("Text", ftString, 10);
    Db.CreateTable(plain);
    Db.Close();

    Db.Open();
    EXPECT_EQ(Db.TableNames(), (std::vector<std::string>{"Flights", "Notes"}));
    TTableDef read = Db.GetTableDef("flights");
    EXPECT_EQ(read.TableName, "Flights");
    // After a reconnect, the stored definition writes the same text as the one created.
    EXPECT_EQ(WriteTableDefText(read), WriteTableDefText(def));
    TTableDef notes = Db.GetTableDef("Notes");
    ASSERT_EQ(notes.InternalIndexDefs.size(), 1u);
    // A table made without indexes is given this hidden index.
    EXPECT_EQ(notes.InternalIndexDefs[0].IndexName, "_LogicalRecNo");
    EXPECT_TRUE(notes.InternalIndexDefs[0].Hidden);
    EXPECT_EQ(CodeOf([&] { Db.GetTableDef("Nothing"); }), ec::NoSuchTable);
}

TEST_F(DatabaseTest, RenameAndDeleteThroughTheCatalogue) {
    Db.Open();
    TTableDef a = FlightsDef("A");
    TTableDef b = FlightsDef("B");
    Db.CreateTable(a);
    Db.CreateTable(b);
    TTableDef renamed = Db.GetTableDef("A");
    renamed.TableName = "b";
    // "b" clashes with the existing "B" because the check ignores case.
    EXPECT_EQ(CodeOf([&] { Db.UpdateTableDef("A", renamed); }), ec::TableAlreadyExists);
    renamed.TableName = "C";
    Db.UpdateTableDef("A", renamed);
    EXPECT_EQ(Db.TableNames(), (std::vector<std::string>{"B", "C"}));
    // Deleting needs exclusive access.
    EXPECT_EQ(CodeOf([&] { Db.DeleteTable("B"); }), ec::ExclusiveRequired);
    Db.Close();
    // Exclusive mode is set while disconnected and takes effect at the next Open.
    Db.SetExclusive(true);
    Db.Open();
    Db.DeleteTable("B");
    EXPECT_EQ(Db.TableNames(), std::vector<std::string>{"C"});
    EXPECT_EQ(CodeOf([&] { Db.DeleteTable("B"); }), ec::NoSuchTable);
    // The freed table id and its pages are reused by the next table.
    TTableDef d = FlightsDef("D");
    Db.CreateTable(d);
    // A got 1 and B got 2; C is A renamed and keeps 1, so D reuses B's freed id 2.
    EXPECT_EQ(d.TableID, 2);
}

TEST_F(DatabaseTest, GeneratorsCountFromOne) {
    Db.Open();
    // Without the create flag an unknown generator is an error; with it, the generator is created
    // and its first value is 1.
    EXPECT_EQ(CodeOf([&] { Db.GetGeneratorValue("Gen"); }), ec::ObjectNotFound);
    EXPECT_EQ(Db.GetGeneratorValue("Gen", true), 1);
    EXPECT_EQ(Db.GetGeneratorValue("Gen", true), 2);
    // Each call adds one and names ignore case; the value is kept across the reconnect, which
    // gives 4 below.
    EXPECT_EQ(Db.GetGeneratorValue("GEN"), 3);
    Db.Close();
    Db.Open();
    EXPECT_EQ(Db.GetGeneratorValue("Gen"), 4);
}

TEST_F(DatabaseTest, RollbackUndoesATableCreatedInTheTransaction) {
    Db.Open();
    Db.StartTransaction();
    EXPECT_EQ(CodeOf([&] { Db.StartTransaction(); }), ec::TransactionAlreadyActive);
    TTableDef def = FlightsDef();
    Db.CreateTable(def);
    // The rollback also removes the table from the catalogue, as the reopen shows.
    Db.Rollback();
    Db.Close();
    Db.Open();
    EXPECT_TRUE(Db.TableNames().empty());
    EXPECT_EQ(CodeOf([&] { Db.Commit(); }), ec::NoActiveTransaction);
}

TEST_F(DatabaseTest, DamagedHeaderAndWrongPassword) {
    // Password-protected file: the right password opens it, a wrong one does not.
    TUdbDataBase secret;
    secret.SetDataBaseName(Dir.File("secret.udb"));
    secret.SetPassword("hunter22");
    secret.CreateDatabase();
    secret.Open();
    TTableDef def = FlightsDef();
    secret.CreateTable(def);
    secret.Close();

    TUdbDataBase other;
    other.SetDataBaseName(Dir.File("secret.udb"));
    // Without a password the open fails; BeforeLogin supplies one below and returns true to go on.
    EXPECT_EQ(CodeOf([&] { other.Open(); }), ec::InvalidPasswordUser);
    other.BeforeLogin = [](TUdbDataBase&, std::string&, std::string& password) {
        password = "wrong!";
        return true;
    };
    // A wrong password surfaces as DataCorruption, not as a password error, and leaves the
    // database disconnected.
    EXPECT_EQ(CodeOf([&] { other.Open(); }), ec::DataCorruption);
    EXPECT_FALSE(other.Connected());
    other.BeforeLogin = [](TUdbDataBase&, std::string&, std::string& password) {
        password = "hunter22";
        return true;
    };
    other.Open();
    EXPECT_EQ(other.TableNames(), std::vector<std::string>{"Flights"});
    other.Close();

    // Overwriting one byte of the unprotected fixture at offset 10 makes Open fail with
    // CorruptHeader.
    Patch(Path, 10, {0x41});
    EXPECT_EQ(CodeOf([&] { Db.Open(); }), ec::CorruptHeader);
    EXPECT_FALSE(Db.Connected());
}

TEST_F(DatabaseTest, OwnCipherKeysAreUsedForProtectedTables) {
    TUdbDataBase db;
    db.SetDataBaseName(Dir.File("keys.udb"));
    db.SetPassword("hunter22");
    // The keys are set before CreateDatabase, and the same object reopens the file with them after
    // Close.
    db.SetStrongCipherDefaultKey({'k', 'e', 'y', '1'});
    db.SetWeakCipherKey({'w', 'e', 'a', 'k'});
    db.CreateDatabase();
    db.Open();
    TTableDef def = FlightsDef();
    db.CreateTable(def);
    db.Close();
    db.Open();
    EXPECT_EQ(db.TableNames(), std::vector<std::string>{"Flights"});
}
