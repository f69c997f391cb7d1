// A writer killed in the middle of a commit, and what `udb check` says about
// the file it left: a reader reports the interrupted change and nothing else;
// `--recover` plays the journal back and then checks.
#include "UdbCommands.h"
#include "DbFields.h"
#include "udbDatabase.h"
#include "udbJournal.h"
#include "udbOsFile.h"
#include "udbUdbTable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace udb;
using namespace udbtool;

namespace {

// Passes everything on, but kills the process at the third write into the
// database file after the journal has been made durable: the commit's pages
// are then half written, exactly as when a writer is killed.
class TKillingFileSystem : public TFileSystem {
public:
    explicit TKillingFileSystem(std::string databasePath) : FDatabase(std::move(databasePath)) {}

    std::unique_ptr<TOsFile> Open(const std::string& path, const TOpenOptions& options, std::string& error) override {
        auto real = Real().Open(path, options, error);
        if (!real)
            return nullptr;
        return std::make_unique<TFile>(*this, std::move(real), path == FDatabase,
                                       path == TRollbackJournal::PathFor(FDatabase));
    }
    bool Exists(const std::string& path) override { return Real().Exists(path); }
    bool IsReadOnly(const std::string& path) override { return Real().IsReadOnly(path); }
    bool Remove(const std::string& path) override { return Real().Remove(path); }
    bool SyncDirectoryOf(const std::string& path) override { return Real().SyncDirectoryOf(path); }

private:
    class TFile : public TOsFile {
    public:
        TFile(TKillingFileSystem& fs, std::unique_ptr<TOsFile> real, bool database, bool journal)
            : FFs(fs), FReal(std::move(real)), FDatabaseFile(database), FJournalFile(journal) {}
        int64_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override { return FReal->ReadAt(offset, buf); }
        int64_t WriteAt(uint64_t offset, std::span<const uint8_t> buf) override {
            if (FDatabaseFile && FFs.FJournalDurable && ++FFs.FWritesAfter == 3)
                raise(SIGKILL);
            return FReal->WriteAt(offset, buf);
        }
        bool Flush() override {
            if (FJournalFile)
                FFs.FJournalDurable = true;
            return FReal->Flush();
        }
        bool Truncate(uint64_t size) override { return FReal->Truncate(size); }
        int64_t Size() override { return FReal->Size(); }
        bool TryLock(uint64_t offset, uint64_t length, TLockKind kind) override {
            return FReal->TryLock(offset, length, kind);
        }
        bool Unlock(uint64_t offset, uint64_t length) override { return FReal->Unlock(offset, length); }
        bool IsWritable() const override { return FReal->IsWritable(); }
        bool IsSameFileAs(const std::string& path) const override { return FReal->IsSameFileAs(path); }
        std::string LastErrorText() const override { return FReal->LastErrorText(); }

    private:
        TKillingFileSystem& FFs;
        std::unique_ptr<TOsFile> FReal;
        bool FDatabaseFile;
        bool FJournalFile;
    };

    static TFileSystem& Real() { return TFileSystem::Default(); }
    std::string FDatabase;
    bool FJournalDurable = false;
    int FWritesAfter = 0;
};

const char* kSchema = R"({"tables": [{"name": "Flights", "fields": [
    {"name": "Flight_ID", "type": "autoinc"}, {"name": "Route", "type": "string", "size": 200},
    {"name": "Remarks", "type": "memo"}],
  "indexes": [{"name": "", "fields": "Flight_ID", "options": ["primary"]},
              {"name": "ByRoute", "fields": "Route", "options": ["caseinsensitive"]}]}]})";

class RecoveryToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/udbrecover-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        std::ofstream(Dir / "schema.json") << kSchema;
        ASSERT_EQ(Run({"create", Path(), "--schema", (Dir / "schema.json").string()}), 0) << Err;
        std::string csv = "Route,Remarks\r\n";
        for (int i = 0; i < 40; ++i)
            csv += "Route " + std::to_string(i) + std::string(150, 'r') + ",first " + std::to_string(i) + "\r\n";
        std::ofstream(Dir / "rows.csv", std::ios::binary) << csv;
        ASSERT_EQ(Run({"import", Path(), "Flights", (Dir / "rows.csv").string()}), 0) << Err;
        ASSERT_EQ(Run({"dump", Path(), "Flights", "--index", "ByRoute"}), 0) << Err;
        Before = Out;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Path() const { return (Dir / "log.udb").string(); }
    int Run(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int code = RunUdb(args, out, err, {});
        Out = out.str();
        Err = err.str();
        return code;
    }

    // A child process changes every row and adds many in one transaction and
    // is killed while its commit writes the database file.
    void KillAWriterMidCommit() {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                TKillingFileSystem fs(Path());
                TUdbDataBase db;
                db.SetDataBaseName(Path());
                db.SetFileSystem(fs);
                db.Open();
                TUdbTable t;
                t.SetDataBase(&db);
                t.SetTableName("Flights");
                t.Open();
                db.StartTransaction();
                for (t.First(); !t.Eof(); t.Next()) {
                    t.Edit();
                    t.FieldByName("Route").SetAsString("Changed " + t.FieldByName("Route").AsString());
                    t.Post();
                }
                for (int i = 0; i < 200; ++i) {
                    t.Append();
                    t.FieldByName("Route").SetAsString("New " + std::to_string(i) + std::string(150, 'n'));
                    t.FieldByName("Remarks").SetAsString(std::string(3000, 'm'));
                    t.Post();
                }
                db.Commit();
            } catch (...) {
            }
            _exit(0); // not reached when the kill came
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not killed";
        ASSERT_EQ(TRollbackJournal(TFileSystem::Default(), Path()).Inspect(4096), TRollbackJournal::TState::Hot);
        std::filesystem::remove(Dir / "log.lck");
    }

    std::filesystem::path Dir;
    std::string Out, Err, Before;
};

} // namespace

TEST_F(RecoveryToolTest, AReaderReportsOnlyTheInterruptedChangeAndRecoverRestoresThenChecks) {
    KillAWriterMidCommit();
    const auto halfWritten = std::filesystem::file_size(Path());

    // Read-only: the one fact, and the file and its journal stay as they are.
    EXPECT_EQ(Run({"check", Path()}), 1);
    EXPECT_EQ(Out, std::string(kInterruptedChangeMessage) + "\n");
    EXPECT_EQ(Err, "");
    EXPECT_TRUE(std::filesystem::exists(TRollbackJournal::PathFor(Path())));
    EXPECT_EQ(std::filesystem::file_size(Path()), halfWritten);
    // Every other reader says the same, in one line.
    EXPECT_EQ(Run({"dump", Path(), "Flights"}), 1);
    EXPECT_NE(Err.find(kInterruptedChangeMessage), std::string::npos) << Err;

    // --recover plays the journal back, then checks the file as it was
    // before the interrupted commit.
    EXPECT_EQ(Run({"check", "--recover", Path()}), 0) << Out;
    EXPECT_EQ(Out, "recovered: the interrupted change was undone\ncheck: OK\n");
    EXPECT_FALSE(std::filesystem::exists(TRollbackJournal::PathFor(Path())));
    ASSERT_EQ(Run({"dump", Path(), "Flights", "--index", "ByRoute"}), 0) << Err;
    EXPECT_EQ(Out, Before);
    // Nothing left to recover: --recover is then a plain check.
    EXPECT_EQ(Run({"check", Path(), "--recover"}), 0);
    EXPECT_EQ(Out, "check: OK\n");
    EXPECT_EQ(Run({"check", Path(), "--recover=yes"}), 2);
}
