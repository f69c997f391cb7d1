// Files written by another program of the same format, on Windows: each
// reading the format allows is made here by hand (a catalogue text typed as
// such a writer writes it, header and entry bytes patched in, index trees
// built by a helper in another order), and `udb check` and `udb dump` must
// read them as a user runs them.
#include "IndexInOtherOrder.h"
#include "UdbCommands.h"
#include "udbBTree.h"
#include "udbDatabase.h"
#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIOInterface.h"
#include "udbSystemTables.h"
#include "udbTableDefMgr.h"
#include "udbTableDefText.h"
#include "udbTableHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace udbtool;
using namespace udb;

namespace {

const char* kSchema = R"({
  "tables": [
    {
      "name": "Pilots",
      "fields": [
        {"name": "ID", "type": "autoinc"},
        {"name": "Name", "type": "string", "size": 30},
        {"name": "Code", "type": "string", "size": 10},
        {"name": "Rank", "type": "integer"}
      ],
      "indexes": [
        {"name": "", "fields": "ID", "options": ["primary"]},
        {"name": "ByName", "fields": "Name", "options": ["caseinsensitive", "descending"]}
      ]
    }
  ]
})";

// The Pilots definition as a Windows writer of the format stores it: CRLF,
// "object Name: Class", enumerations as ordinals here and identifiers
// there, booleans as numbers, a #nnn code and a '+' continuation, absent
// properties (CreatedBy, IndexSequence, ...), a property this engine does
// not know, no column lists on the index definitions, and the hidden
// record-number column of ByName ascending although its visible column is
// descending.
const char* kWindowsText =
    "object TableDef1: TTableDef\r\n"
    "  TableID = 1\r\n"
    "  OwnerFlag = 16\r\n"
    "  TableName = 'Pil' +\r\n"
    "    'ots'\r\n"
    "  AltName = 'Pilots'\r\n"
    "  Version = '1.50.03'\r\n"
    "  CreationDate = 45000.5\r\n"
    "  LastModDate = 4.50005E+004\r\n"
    "  Password = ''\r\n"
    "  Encrypted = False\r\n"
    "  SecurityLevel = 0\r\n"
    "  Memory = 0\r\n"
    "  RecordSize = 72\r\n"
    "  DefaultBlobSize = 512\r\n"
    "  UsesBlobs = False\r\n"
    "  SortOrder = 0\r\n"
    "  InternalTable = False\r\n"
    "  EncryptionLevel = 0\r\n"
    "  WrittenOn = 'Windows'#39's machine'\r\n"
    "  KeyFields = <\r\n"
    "    item\r\n"
    "      FieldName = 'ID'\r\n"
    "      DataType = 14\r\n"
    "      FieldSize = 4\r\n"
    "      CaseInsensitive = False\r\n"
    "      Descending = False\r\n"
    "      IsVariable = False\r\n"
    "      PhysicalFieldNo = 0\r\n"
    "      IndexName = ''\r\n"
    "      Hidden = False\r\n"
    "      KeyIndex = 0\r\n"
    "    end\r\n"
    "    item\r\n"
    "      FieldName = ''\r\n"
    "      DataType = ftInteger\r\n"
    "      FieldSize = 4\r\n"
    "      Descending = False\r\n"
    "      PhysicalFieldNo = -1\r\n"
    "      IndexName = 'ByName'\r\n"
    "      Hidden = True\r\n"
    "      KeyIndex = 1\r\n"
    "    end\r\n"
    "    item\r\n"
    "      FieldName = 'Name'\r\n"
    "      DataType = ftString\r\n"
    "      FieldSize = 31\r\n"
    "      CaseInsensitive = 1\r\n"
    "      Descending = 1\r\n"
    "      IsVariable = True\r\n"
    "      PhysicalFieldNo = 1\r\n"
    "      IndexName = 'ByName'\r\n"
    "      Hidden = False\r\n"
    "      KeyIndex = 0\r\n"
    "    end>\r\n"
    "  InternalFields = <\r\n"
    "    item\r\n"
    "      FieldName = 'ID'\r\n"
    "      FieldNo = 1\r\n"
    "      FieldIndex = 0\r\n"
    "      DataType = ftAutoInc\r\n"
    "      FieldSize = 4\r\n"
    "      Required = False\r\n"
    "      FieldGeneratorID = 11\r\n"
    "    end\r\n"
    "    item\r\n"
    "      FieldName = 'Name'\r\n"
    "      FieldNo = 2\r\n"
    "      FieldIndex = 1\r\n"
    "      DataType = 1\r\n"
    "      FieldSize = 31\r\n"
    "      IsVariable = True\r\n"
    "      FieldGeneratorID = 12\r\n"
    "    end\r\n"
    "    item\r\n"
    "      FieldName = 'Code'\r\n"
    "      FieldNo = 3\r\n"
    "      FieldIndex = 2\r\n"
    "      DataType = ftString\r\n"
    "      FieldSize = 11\r\n"
    "      IsVariable = True\r\n"
    "      FieldGeneratorID = 13\r\n"
    "    end\r\n"
    "    item\r\n"
    "      FieldName = 'Rank'\r\n"
    "      FieldNo = 4\r\n"
    "      FieldIndex = 3\r\n"
    "      DataType = ftInteger\r\n"
    "      FieldSize = 4\r\n"
    "      FieldGeneratorID = 14\r\n"
    "    end>\r\n"
    "  InternalIndexDefs = <\r\n"
    "    item\r\n"
    "      IndexName = ''\r\n"
    "      Unique = True\r\n"
    "      Primary = True\r\n"
    "      MaximumKeySize = 5\r\n"
    "      KeyDataOffset = 1\r\n"
    "      IndexPageSize = 4096\r\n"
    "      IndexKeyType = ikFixed\r\n"
    "    end\r\n"
    "    item\r\n"
    "      IndexName = 'ByName'\r\n"
    "      Unique = False\r\n"
    "      Primary = False\r\n"
    "      Maintained = True\r\n"
    "      MaximumKeySize = 37\r\n"
    "      KeyDataOffset = 1\r\n"
    "      IndexPageSize = 4096\r\n"
    "      IndexKeyType = 0\r\n"
    "    end>\r\n"
    "  BlobCompression = 0\r\n"
    "end\r\n";

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void PatchFile(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> LE32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// A plain byte order, as a writer that knows no locale might keep texts.
using udbtest::CompareBytes;

// Texts compared on their first 254 characters only, as a writer that reads
// "a buffer of at most 255 bytes" with its terminator inside would.
int Compare254(std::string_view a, std::string_view b, bool ci, bool partial) {
    return CompareAnsi(a.substr(0, std::min<size_t>(a.size(), 254)), b.substr(0, std::min<size_t>(b.size(), 254)),
                       ci, partial);
}

class ForeignFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/udbforeign-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        Write("schema.json", kSchema);
        ASSERT_EQ(Run({"create", Path(), "--schema", (Dir / "schema.json").string()}), 0) << Err;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Path() const { return (Dir / "log.udb").string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Dir / name, std::ios::binary) << text;
    }
    int Run(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int code = RunUdb(args, out, err, {});
        Out = out.str();
        Err = err.str();
        return code;
    }
    void Import(const std::string& csv) {
        Write("rows.csv", csv);
        ASSERT_EQ(Run({"import", Path(), "Pilots", (Dir / "rows.csv").string()}), 0) << Err;
    }
    // The Name column of `udb dump --index` in order.
    std::vector<std::string> NamesInIndexOrder(const std::string& index) {
        EXPECT_EQ(Run({"dump", Path(), "Pilots", "--index", index}), 0) << Err;
        std::vector<std::string> names;
        std::istringstream lines(Out);
        std::string line;
        std::getline(lines, line); // header
        while (std::getline(lines, line)) {
            std::string name = line.substr(line.find(',') + 1);
            names.push_back(name.substr(0, name.find(',')));
        }
        return names;
    }

    void WithDatabase(const std::function<void(TUdbDataBase&)>& work) {
        TUdbDataBase db;
        db.SetDataBaseName(Path());
        db.SetExclusive(true);
        db.Open();
        work(db);
        db.Close();
    }

    // Replaces an index's tree with one built in another reading: the given
    // columns (hidden one included) and text order.
    void RebuildIndexAs(const std::string& indexName, const std::function<void(std::vector<TKeyFieldItem>&)>& edit,
                        TSortFunction sort) {
        WithDatabase([&](TUdbDataBase& db) { udbtest::RebuildIndexInOrder(db, "Pilots", indexName, sort, edit); });
    }

    // File offsets of the table header of Pilots and of every leaf of an index.
    uint64_t TableHeaderAddress() {
        const auto file = ReadFile(Path());
        // The user table-header map: (id, address) pairs from offset 12288.
        for (size_t at = 12288; at < 12288 + 8192; at += 8)
            if (GetI32(file, at) == 1)
                return static_cast<uint32_t>(GetI32(file, at + 4));
        return 0;
    }
    std::vector<uint64_t> LeafAddresses(const std::string& indexName) {
        std::vector<uint64_t> leaves;
        WithDatabase([&](TUdbDataBase& db) {
            TOpenTableDef& open = db.OpenTableDefConnection("Pilots");
            {
                TSystemTable table(open, db.SortOrder());
                auto& index = table.Data().Indexes().Item(open.Def.IndexOf(indexName));
                TNode node(index.Layout(), index.Tree().NodeSize());
                node.Load(*open.Indexes, index.Tree().Root());
                while (!node.IsLeaf())
                    node.Load(*open.Indexes, node.EntryAddress(0));
                for (uint64_t a = node.Address; a != 0; a = node.Next()) {
                    node.Load(*open.Indexes, a);
                    leaves.push_back(a);
                }
            }
            db.CloseTableDefConnection(open);
        });
        return leaves;
    }

    std::filesystem::path Dir;
    std::string Out, Err;
};

// Names that sort differently in a plain byte order and in ours: case,
// apostrophes and hyphens, accents, and two that are equal without case.
const char* kPilotRows = "Name,Code,Rank\r\n"
                         "smith,A1,1\r\n"
                         "O'Brien,B2,2\r\n"
                         "Zo\xC3\xAB,C3,3\r\n"
                         "SMITH,D4,4\r\n"
                         "obrien,E5,5\r\n"
                         "\xC3\x89mile,F6,6\r\n"
                         "emma,G7,7\r\n"
                         "O-Neil,H8,8\r\n"
                         "Oneil,I9,9\r\n"
                         "Zoe,J10,10\r\n";

std::string ManyRows(int n) {
    std::string csv = "Name,Code,Rank\r\n";
    for (int i = 0; i < n; ++i) {
        const int v = i * 7919 % n;
        csv += (v % 3 == 0 ? "Pilot-" : (v % 3 == 1 ? "pilot " : "PILOT'")) + std::to_string(v) + ",C" +
               std::to_string(i) + "," + std::to_string(i + 100) + "\r\n";
    }
    return csv;
}

} // namespace

TEST(TableDefTextTest, WindowsWritersTextReadsAndOursIsWrittenInTheFormatsForm) {
    TTableDef def = ParseTableDefText(kWindowsText);
    EXPECT_EQ(def.TableName, "Pilots");
    EXPECT_EQ(def.CreatedBy, ""); // absent: its default
    EXPECT_EQ(def.EncryptionLevel, TEncryptionLevel::encNone);
    EXPECT_DOUBLE_EQ(def.LastModDate, 45000.5);
    EXPECT_FALSE(def.BlobCompression);
    ASSERT_EQ(def.InternalFields.Count(), 4);
    EXPECT_EQ(def.InternalFields.Item(1).DataType, TFieldType::ftString);
    EXPECT_EQ(def.KeyFields[0].DataType, TFieldType::ftAutoInc);
    EXPECT_EQ(def.InternalIndexDefs[1].IndexKeyType, TIndexKeyType::ikFixed);
    def.Prepare();
    // ByName takes its columns from the key fields, hidden column included.
    const auto& byName = def.InternalIndexDefs[1];
    EXPECT_TRUE(byName.KeyFieldsStored);
    EXPECT_EQ(byName.Fields, "Name");
    EXPECT_TRUE(byName.Descending);
    EXPECT_TRUE(byName.CaseInsensitive);
    EXPECT_EQ(byName.MaximumKeySize, 37u);
    std::vector<TKeyFieldItem> columns;
    for (const auto& k : def.KeyFields)
        if (k.IndexName == "ByName")
            columns.push_back(k);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_TRUE(columns[0].Descending && columns[0].CaseInsensitive);
    EXPECT_TRUE(columns[1].Hidden);
    EXPECT_FALSE(columns[1].Descending);

    // LF line ends and "object TTableDef" read the same.
    std::string lf = kWindowsText;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    lf.replace(0, lf.find('\n'), "object TTableDef");
    EXPECT_EQ(ParseTableDefText(lf).KeyFields.size(), 3u);

    // Values that no reading allows are still refused.
    for (const char* bad : {"SortOrder = 7", "EncryptionLevel = encMedium", "Memory = Maybe"}) {
        SCOPED_TRACE(bad);
        std::string text = kWindowsText;
        const std::string key = std::string(bad).substr(0, std::string(bad).find(' '));
        const size_t at = text.find("  " + key + " = ");
        text.replace(at + 2, text.find("\r\n", at) - at - 2, bad);
        EXPECT_THROW(ParseTableDefText(text), ETableDefText);
    }

    // Written back: CRLF, identifiers, and no column lists on index definitions.
    const std::string written = WriteTableDefText(def);
    EXPECT_NE(written.find("  SortOrder = soANSI\r\n"), std::string::npos);
    EXPECT_NE(written.find("  EncryptionLevel = encNone\r\n"), std::string::npos);
    for (size_t at = written.find('\n'); at != std::string::npos; at = written.find('\n', at + 1))
        EXPECT_EQ(written[at - 1], '\r');
    EXPECT_EQ(written.find("DescFields"), std::string::npos);
    EXPECT_EQ(written.find("CaseInsFields"), std::string::npos);
    EXPECT_EQ(written.find("    Fields ="), std::string::npos);
    TTableDef again = ParseTableDefText(written);
    again.Prepare();
    EXPECT_EQ(again.KeyFields.size(), def.KeyFields.size());
    const auto hidden = std::find_if(again.KeyFields.begin(), again.KeyFields.end(),
                                     [](const TKeyFieldItem& k) { return k.Hidden; });
    ASSERT_NE(hidden, again.KeyFields.end());
    EXPECT_FALSE(hidden->Descending);
}

TEST(TableDefTextTest, ColumnListsOfEarlierFilesAreAFallbackAndAConflictIsNoted) {
    // A text as this engine wrote it before: column lists on the index
    // definition. Without KeyFields items they give the columns.
    std::string text = kWindowsText;
    const size_t from = text.find("  KeyFields = <");
    text.replace(from, text.find("  InternalFields") - from, "  KeyFields = <>\r\n");
    const std::string lists = "      Fields = 'Name'\r\n      DescFields = 'Name'\r\n      CaseInsensitive = True\r\n";
    text.insert(text.find("      Unique = False"), lists);
    TTableDef legacy = ParseTableDefText(text);
    legacy.Prepare();
    EXPECT_TRUE(legacy.InternalIndexDefs[1].Descending || legacy.InternalIndexDefs[1].DescFields == "Name");
    EXPECT_TRUE(legacy.ReadNotes.empty());

    // With KeyFields items that say otherwise, the items win and it is noted.
    std::string both = kWindowsText;
    both.insert(both.find("      Unique = False"), "      Fields = 'Name'\r\n      Descending = False\r\n");
    TTableDef conflict = ParseTableDefText(both);
    conflict.Prepare();
    EXPECT_TRUE(conflict.InternalIndexDefs[1].Descending);
    ASSERT_EQ(conflict.ReadNotes.size(), 1u);
    EXPECT_NE(conflict.ReadNotes[0].find("index ByName"), std::string::npos);
}

TEST_F(ForeignFileTest, CatalogueTextOfAWindowsWriterOpensChecksAndDumps) {
    Import(kPilotRows);
    WithDatabase([](TUdbDataBase& db) { db.StoreTableDefText("Pilots", kWindowsText); });
    // Its tree as that writer keeps it: the record number ascending under a
    // descending name.
    RebuildIndexAs("ByName", [](std::vector<TKeyFieldItem>& c) { c.back().Descending = false; }, &CompareAnsi);
    EXPECT_EQ(Run({"check", Path()}), 0) << Out;
    EXPECT_EQ(Out, "check: OK\n");
    const auto names = NamesInIndexOrder("ByName");
    ASSERT_EQ(names.size(), 10u);
    // "smith" (record 1) before "SMITH" (record 4): equal without case, so
    // the ascending record number decides.
    EXPECT_EQ(names[0], "Zoë");
    const auto smith = std::find(names.begin(), names.end(), "smith");
    ASSERT_NE(smith, names.end());
    EXPECT_EQ(*(smith + 1), "SMITH");
    // Writes go on in that order, and the definition is written back in ours.
    ASSERT_EQ(Run({"exec", Path(), "INSERT INTO Pilots (Name, Code, Rank) VALUES ('Smith', 'K', 11)"}), 0) << Err;
    EXPECT_EQ(Run({"check", Path()}), 0) << Out;
    WithDatabase([](TUdbDataBase& db) {
        const std::string stored = db.StoredTableDefText("Pilots");
        EXPECT_EQ(stored, kWindowsText); // a row change leaves the definition alone
    });
}

TEST_F(ForeignFileTest, HeaderSizeOfAWholeBlockAndLeafCountsOfAnyValueAreNoDamage) {
    Import(ManyRows(600));
    const uint64_t header = TableHeaderAddress();
    ASSERT_NE(header, 0u);
    PatchFile(Path(), header + 8, LE32(256));
    // The record count of a leaf entry is not used: another writer's value.
    const auto leaves = LeafAddresses("ByName");
    ASSERT_GE(leaves.size(), 2u);
    const auto file = ReadFile(Path());
    for (uint64_t leaf : leaves) {
        const uint32_t used = GetU32(file, leaf + 4);
        const uint32_t entry = 10 + 37; // ikFixed: 10 + MaximumKeySize
        for (uint32_t at = 16; at < 16 + used; at += entry)
            PatchFile(Path(), leaf + at + 2, LE32(0x7FFFFFF0u - at));
    }
    EXPECT_EQ(Run({"check", Path()}), 0) << Out;
    EXPECT_EQ(NamesInIndexOrder("ByName").size(), 600u);
    // The next write stores the header in this engine's form.
    ASSERT_EQ(Run({"exec", Path(), "DELETE FROM Pilots WHERE Rank = 105"}), 0) << Err;
    EXPECT_EQ(Out, "DELETE 1 row\n");
    EXPECT_EQ(GetI32(ReadFile(Path()), header + 8), 48 + 6 * 2);
    EXPECT_EQ(Run({"check", Path()}), 0) << Out;
}

TEST_F(ForeignFileTest, AnIndexInAnotherTextOrderIsReadByItsLinksNotedAndRebuiltByRepair) {
    Import(ManyRows(400) + std::string(kPilotRows).substr(std::string(kPilotRows).find('\n') + 1));
    RebuildIndexAs("ByName", [](std::vector<TKeyFieldItem>&) {}, &CompareBytes);
    // Every row comes out by the chain's links.
    EXPECT_EQ(NamesInIndexOrder("ByName").size(), 410u);
    EXPECT_EQ(Run({"check", Path()}), 0) << Out;
    EXPECT_EQ(Out, "note: index ByName is in another sort order; repair rebuilds it (table Pilots)\ncheck: OK\n");
    WithDatabase([](TUdbDataBase& db) {
        EXPECT_EQ(db.IndexesInAnotherOrder(), std::vector<std::string>{"Pilots.ByName"});
    });
    // A filter finds rows that a key search in the wrong order would miss.
    for (const char* name : {"Zoë", "O''Brien", "emma", "Pilot-18"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Run({"dump", Path(), "Pilots", "--filter", std::string("Name = '") + name + "'"}), 0) << Err;
        EXPECT_EQ(std::count(Out.begin(), Out.end(), '\n'), 2) << Out;
    }
    // Nothing is written into that tree: the change is refused and names the way out.
    const auto before = ReadFile(Path());
    EXPECT_EQ(Run({"exec", Path(), "DELETE FROM Pilots WHERE Rank = 3"}), 1);
    EXPECT_NE(Err.find("Index ByName is in another sort order; repair the database"), std::string::npos) << Err;
    EXPECT_EQ(ReadFile(Path()), before);
    // Repair rebuilds it in our order; then changes go through.
    ASSERT_EQ(Run({"repair", Path()}), 0) << Err;
    EXPECT_EQ(Run({"check", Path()}), 0) << Out;
    EXPECT_EQ(Out, "check: OK\n");
    WithDatabase([](TUdbDataBase& db) { EXPECT_TRUE(db.IndexesInAnotherOrder().empty()); });
    EXPECT_EQ(Run({"exec", Path(), "DELETE FROM Pilots WHERE Rank = 3"}), 0) << Err;
}

TEST_F(ForeignFileTest, TextsOf255CharactersReadInBothOrdersAndAUniqueIndexRefusesA254CharacterTwin) {
    const std::string schema = R"({"tables": [{"name": "Notes", "fields": [
        {"name": "Text", "type": "string", "size": 255}, {"name": "N", "type": "integer"}],
      "indexes": [{"name": "ByText", "fields": "Text"}, {"name": "Uniq", "fields": "Text;N", "options": ["unique"]}]}]})";
    Write("notes.json", schema);
    const std::string path = (Dir / "notes.udb").string();
    ASSERT_EQ(Run({"create", path, "--schema", (Dir / "notes.json").string()}), 0) << Err;
    const std::string stem(254, 'x');
    // Equal in 254 characters, in an order where the 255th decides one way
    // and the record number the other way.
    Write("notes.csv", "Text,N\r\n" + stem + "z,1\r\n" + stem + "a,2\r\n" + stem + ",3\r\nshort,4\r\n");
    ASSERT_EQ(Run({"import", path, "Notes", (Dir / "notes.csv").string()}), 0) << Err;
    EXPECT_EQ(Run({"check", path}), 0) << Out;
    EXPECT_EQ(Out, "check: OK\n");
    // The same index kept in the 254-character reading.
    {
        TUdbDataBase db;
        db.SetDataBaseName(path);
        db.SetExclusive(true);
        db.Open();
        db.StartTransaction();
        TOpenTableDef& open = db.OpenTableDefConnection("Notes");
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> rows;
        {
            TSystemTable table(open, db.SortOrder());
            for (uint64_t address : table.Data().Records().ListRecords())
                rows.emplace_back(address, table.Data().ReadRecord(address));
        }
        const TInternalIndexDef def = open.Def.InternalIndexDefs[0];
        std::vector<TKeyFieldItem> columns;
        for (const auto& k : open.Def.KeyFields)
            if (k.IndexName == "ByText")
                columns.push_back(k);
        TKeyLayout layout(def, columns, TSortOrder::soANSI);
        layout.SetSortFunction(&Compare254);
        TBTree tree(*open.Indexes, layout, def.IndexPageSize);
        tree.Open(TBTree::CreateEmpty(*open.Indexes, def.IndexPageSize), 1);
        for (const auto& [address, record] : rows)
            tree.Insert(layout.BuildKey(record, static_cast<uint32_t>(address)));
        open.Header->SetIndexRoot(0, static_cast<uint32_t>(tree.Root()));
        open.Header->WriteHeader();
        db.CloseTableDefConnection(open);
        db.Commit();
        db.Close();
    }
    EXPECT_EQ(Run({"check", path}), 0) << Out;
    EXPECT_EQ(Out, "check: OK\n");
    // A unique key equal to a stored one in its first 254 characters is a key violation.
    EXPECT_EQ(Run({"exec", path, "INSERT INTO Notes (Text, N) VALUES ('" + stem + "q', 1)"}), 1);
    EXPECT_NE(Err.find("9729"), std::string::npos) << Err;
    EXPECT_EQ(Run({"exec", path, "INSERT INTO Notes (Text, N) VALUES ('" + stem + "q', 9)"}), 0) << Err;
}

TEST_F(ForeignFileTest, CheckPastItsProblemCapReportsNoRecordMissingThatIsThere) {
    Import(ManyRows(8000));
    // Every entry of the inner level above the leaves of ByName counts one
    // record too many: more problems than the check lists.
    std::vector<uint64_t> parents;
    uint32_t entrySize = 0;
    WithDatabase([&](TUdbDataBase& db) {
        TOpenTableDef& open = db.OpenTableDefConnection("Pilots");
        {
            TSystemTable table(open, db.SortOrder());
            auto& index = table.Data().Indexes().Item(open.Def.IndexOf("ByName"));
            entrySize = index.Layout().MaxEntrySize();
            TNode node(index.Layout(), index.Tree().NodeSize());
            std::vector<uint64_t> level{index.Tree().Root()};
            for (int depth = 1; depth < index.Tree().Depth() - 1; ++depth) {
                std::vector<uint64_t> next;
                for (uint64_t a : level) {
                    node.Load(*open.Indexes, a);
                    for (int e = 0; e < node.Count(); ++e)
                        next.push_back(node.EntryAddress(e));
                }
                level = next;
            }
            parents = level;
        }
        db.CloseTableDefConnection(open);
    });
    const auto file = ReadFile(Path());
    size_t patched = 0;
    for (uint64_t parent : parents)
        for (uint32_t at = 16; at < 16 + GetU32(file, parent + 4); at += entrySize, ++patched)
            PatchFile(Path(), parent + at + 2, LE32(GetU32(file, parent + at + 2) + 1));
    ASSERT_GT(patched, 100u);
    EXPECT_EQ(Run({"check", Path()}), 1);
    EXPECT_EQ(Out.find("is missing"), std::string::npos) << Out.substr(0, 2000);
    EXPECT_NE(Out.find("records, its child holds"), std::string::npos);
}
