// Byte-range locks between database objects and processes, and the lock file.
#include "UdbTestSupport.h"
#include "udbDisk.h"
#include "udbUserMonitor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace udb;

namespace {

// Records every requested delay instead of waiting, so a failed lock returns at once and the test
// can count the retries and check their spacing.
struct TSleepLog {
    std::vector<uint32_t> Waits;
    TSleepFunction Function() {
        return [this](uint32_t ms) { Waits.push_back(ms); };
    }
};

class LockTest : public ::testing::Test {
protected:
    // Each test starts from a freshly created database file in its own temporary folder, so no
    // lock or lock file carries over between tests.
    void SetUp() override {
        path = dir.File("log.udb");
        TDiskMgr creator;
        creator.SetFileName(path);
        creator.CreateNewFile(false);
    }

    // Each call builds a separate disk object on the same file, as the given user on computer
    // "pc1", which lets one process act as several users; the default flags let them all share the
    // file, and without a log the sleep hook does nothing.
    std::unique_ptr<TDiskMgr> OpenDisk(const std::string& user, TSleepLog* log = nullptr,
                                       uint32_t flags = fm::OpenReadWrite | fm::ShareDenyNone) {
        auto disk = std::make_unique<TDiskMgr>();
        disk->SetFileName(path);
        disk->SetOpenFlags(flags);
        disk->SetIdentity("pc1", user);
        disk->SetSleep(log ? log->Function() : [](uint32_t) {});
        disk->Open();
        return disk;
    }

    std::string LockFile() const { return dir.File("log.lck"); }

    udbtest::TTempDir dir;
    std::string path;
};

// A pipe for "ready" and "go on" signals between a test and its child process.
struct TSignal {
    int fds[2];
    TSignal() {
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
    }
    ~TSignal() {
        close(fds[0]);
        close(fds[1]);
    }
    // The ! with the void cast discards write's result without a warning; one byte is the whole
    // message.
    void Send() { (void)!write(fds[1], "x", 1); }
    // Blocks until a byte arrives, and returns false when read fails or reports end of file
    // instead.
    bool Wait() {
        char c;
        return read(fds[0], &c, 1) == 1;
    }
};

} // namespace

TEST(LockFileName, FollowsTheDatabaseFileName) {
    struct {
        const char* database;
        const char* lock;
    } cases[] = {
        {"/data/log.udb", "/data/log.lck"},       {"/data/LOCATIONS.UDB", "/data/LOCATIONS.lck"},
        {"/data/data.dat", "/data/data_dat.lck"}, {"/data/my.log.file.db", "/data/my_log_file_db.lck"},
        {"/da.ta/noext", "/da.ta/noext.lck"},
    };
    // A ".udb" extension in any case is replaced by ".lck"; any other dots in the file name become
    // underscores before ".lck" is added; dots in the folder part stay.
    for (const auto& c : cases)
        EXPECT_EQ(TDBUserMonitor::LockFileNameFor(c.database), c.lock);
}

TEST_F(LockTest, TwoObjectsInOneProcessSeeEachOthersTableLocks) {
    TSleepLog log;
    auto a = OpenDisk("alice");
    auto b = OpenDisk("bob", &log);
    a->LockTable(5, TLockMode::Write);
    EXPECT_UDB_ERROR(b->LockTable(5, TLockMode::Read), 10249,
                     "A read lock could not be obtained on the table");
    EXPECT_EQ(log.Waits,
              std::vector<uint32_t>(10, 200)); // LockRetryMaximum attempts, LockRetryInterval apart
    // Locks are per table, so table 6 is free although b just failed on table 5.
    EXPECT_NO_THROW(b->LockTable(6, TLockMode::Write));
    a->UnlockTable(5);
    b->LockTable(5, TLockMode::Read);
    a->LockTable(5, TLockMode::Read); // readers share
    log.Waits.clear();
    // b's own read on table 5 does not block its write, but a's read does, so b waits the full ten
    // retries.
    EXPECT_UDB_ERROR(b->LockTable(5, TLockMode::Write), 10249,
                     "A write lock could not be obtained on the table");
    EXPECT_EQ(log.Waits.size(), 10u);
    a->UnlockTable(5);
    EXPECT_NO_THROW(b->LockTable(5, TLockMode::Write)); // upgraded once the other reader left
    EXPECT_TRUE(b->TableLocked(5));
}

TEST_F(LockTest, RecordLocksAndRetrySettings) {
    TSleepLog log;
    auto a = OpenDisk("alice");
    auto b = OpenDisk("bob", &log);
    // With 3 retries and an interval of 15, the record lock fails after exactly three waits of 15
    // instead of ten of 200.
    b->SetLockRetryMaximum(3);
    b->SetLockRetryInterval(15);
    a->LockRecord(0x7000);
    EXPECT_UDB_ERROR(b->LockRecord(0x7000), 10249, "A lock could not be obtained on the record");
    EXPECT_EQ(log.Waits, (std::vector<uint32_t>{15, 15, 15}));
    // Record locks are per record number, so a's lock on 0x7000 leaves 0x7001 free.
    EXPECT_NO_THROW(b->LockRecord(0x7001));
    a->UnlockRecord(0x7000);
    EXPECT_NO_THROW(b->LockRecord(0x7000));
}

TEST_F(LockTest, LocksSurviveAnotherHandleOfTheFileClosing) {
    auto a = OpenDisk("alice");
    auto b = OpenDisk("bob");
    a->LockTable(9, TLockMode::Write);
    // carol opens and closes the database in this same process while a holds table 9; b's refusal
    // shows that close left a's lock in place, and the empty message means only the code is
    // checked.
    OpenDisk("carol")->Close(); // opens and closes its own handles on both files
    EXPECT_UDB_ERROR(b->LockTable(9, TLockMode::Write), 10249, "");
}

TEST_F(LockTest, TransactionsTakeTheTransactionLock) {
    TSleepLog log;
    auto a = OpenDisk("alice");
    auto b = OpenDisk("bob", &log);
    a->StartTransaction();
    a->LockTable(1, TLockMode::Write);
    a->UnlockTable(1); // kept until the transaction ends
    EXPECT_TRUE(a->TableLocked(1));
    b->StartTransaction();
    // b's StartTransaction succeeds while a's transaction is open; the conflict shows only at b's
    // first table lock, which needs the transaction lock a still holds.
    EXPECT_UDB_ERROR(b->LockTable(2, TLockMode::Read), 10249, "A transaction lock could not be obtained");
    // The transaction lock is retried twenty times, and each wait falls between 80 and 119 ms.
    ASSERT_EQ(log.Waits.size(), 20u);
    for (uint32_t w : log.Waits) {
        EXPECT_GE(w, 80u);
        EXPECT_LT(w, 120u);
    }
    a->Commit();
    // Commit releases the table lock that UnlockTable only deferred, and it frees the transaction
    // lock for b.
    EXPECT_FALSE(a->TableLocked(1));
    EXPECT_NO_THROW(b->LockTable(2, TLockMode::Read));
    b->Rollback();
    EXPECT_FALSE(b->TableLocked(2));
}

TEST_F(LockTest, LockFileRegistersUsersAndTheLastOneDeletesIt) {
    auto a = OpenDisk("alice");
    ASSERT_TRUE(std::filesystem::exists(LockFile()));
    auto b = OpenDisk("bob");
    auto c = OpenDisk("ALICE"); // same user and computer: shares alice's slot
    auto bytes = udbtest::ReadAll(LockFile());
    // Three 4096-byte blocks: alice at 4096 and bob at 8192; "ALICE" on the same computer reuses
    // alice's slot, so only two live users are counted.
    ASSERT_EQ(bytes.size(), 3u * 4096);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4096])), "pc1,alice");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8192])), "pc1,bob");
    EXPECT_EQ(a->UserMonitor().CountLiveUsers(), 2);
    a->Close();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&udbtest::ReadAll(LockFile())[4096])), "pc1,alice");
    c->Close(); // the last holder of alice's slot frees it
    EXPECT_EQ(udbtest::ReadAll(LockFile())[4096], 0);
    EXPECT_TRUE(std::filesystem::exists(LockFile()));
    b->Close();
    EXPECT_FALSE(std::filesystem::exists(LockFile()));
}

TEST_F(LockTest, StaleSlotsAreSweptAndOversizedLockFilesRefused) {
    // The slot at 4096 holds a name that no open object holds.
    std::vector<uint8_t> stale(3 * 4096, 0);
    std::string text = "oldpc,ghost";
    std::copy(text.begin(), text.end(), stale.begin() + 4096);
    udbtest::WriteAll(LockFile(), stale);
    auto a = OpenDisk("alice");
    // Opening clears that stale name, so byte 4096 becomes 0, and alice takes the slot at 8192, so
    // only she is counted.
    EXPECT_EQ(a->UserMonitor().SlotOffset(), 8192u); // first free slot after the stale one
    EXPECT_EQ(a->UserMonitor().CountLiveUsers(), 1);
    EXPECT_EQ(udbtest::ReadAll(LockFile())[4096], 0);
    a->Close();
    EXPECT_FALSE(std::filesystem::exists(LockFile()));

    udbtest::WriteAll(LockFile(), std::vector<uint8_t>(4194304, 0));
    EXPECT_UDB_ERROR(OpenDisk("alice"), 9486, "The lock file has grown too large");
    // Every slot taken and no room for another one.
    std::vector<uint8_t> full(4194303 - 4095, 'g');
    // 4194303 - 4095 = 4190208 bytes, or 1023 blocks of 4096: the first stays zero and the other
    // 1022 are filled; one more slot would bring the file to the 4194304 bytes refused above.
    std::fill(full.begin(), full.begin() + 4096, 0);
    udbtest::WriteAll(LockFile(), full);
    EXPECT_UDB_ERROR(OpenDisk("alice"), 9486, "The lock file has grown too large");
}

TEST_F(LockTest, ExclusiveOpenKeepsOthersOutAndUsesNoLockFile) {
    auto a = OpenDisk("alice", nullptr, fm::OpenReadWrite | fm::ShareExclusive);
    // An exclusive open turns locking off and creates no lock file, yet a shared open by bob is
    // still refused.
    EXPECT_FALSE(a->Locking());
    EXPECT_FALSE(std::filesystem::exists(LockFile()));
    EXPECT_UDB_ERROR(OpenDisk("bob"), 8449,
                     "Unable to open file. Error type of: The file is in use by another process");
    a->Close();
    auto b = OpenDisk("bob");
    // In the other direction, bob's shared open makes an exclusive open fail with the same code,
    // and bob keeps locking on.
    EXPECT_UDB_ERROR(OpenDisk("alice", nullptr, fm::OpenReadWrite | fm::ShareExclusive), 8449, "");
    EXPECT_TRUE(b->Locking());
}

TEST_F(LockTest, CreatingOverAFileInUseIsRefusedAndLeavesItAlone) {
    auto a = OpenDisk("alice");
    // Writing a page first gives the snapshot real content, so the comparison shows that the
    // refused create wrote nothing.
    a->AllocatePages(1, MakePageTag(1, usage::Records), std::vector<uint8_t>(10, 1), 1, 1);
    auto before = udbtest::ReadAll(path);
    TDiskMgr creator;
    creator.SetFileName(path);
    EXPECT_UDB_ERROR(creator.CreateNewFile(true), 8582,
                     "Unable to open file. Error type of: The file is in use by another process");
    EXPECT_EQ(udbtest::ReadAll(path), before);
}

TEST_F(LockTest, TwoProcessesShareTheFileThroughTheirLocks) {
    TSignal ready, done;
    // Both signals are created before fork, so parent and child share the pipes; the child makes
    // its own disk object under its own user.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        try {
            auto disk = OpenDisk("childuser");
            disk->LockTable(3, TLockMode::Write);
            disk->AllocatePages(1, MakePageTag(3, usage::Records), std::vector<uint8_t>(10, 0x33), 1, 3);
            ready.Send();
            done.Wait();
            disk->Close();
            status = 0;
        } catch (const std::exception& e) {
            fprintf(stderr, "child: %s\n", e.what());
            // Sending ready on failure too lets the parent go on instead of blocking; exit status
            // 1 reports the failure.
            ready.Send();
        }
        // _exit leaves the forked copy of the test runner without running exit handlers or
        // flushing its copy of stdio buffers.
        _exit(status);
    }
    ASSERT_TRUE(ready.Wait());
    TSleepLog log;
    auto disk = OpenDisk("parentuser", &log);
    EXPECT_EQ(disk->UserMonitor().CountLiveUsers(), 2);
    EXPECT_UDB_ERROR(disk->LockTable(3, TLockMode::Write), 10249,
                     "A write lock could not be obtained on the table");
    EXPECT_EQ(log.Waits.size(), 10u);
    // The child's page is visible, and our allocation goes after it.
    EXPECT_EQ(disk->MapEntry(6), MakePageTag(3, usage::Records));
    // The parent's new page comes at 7 * 4096 = 28672, after the child's entry 6, so the parent
    // has read the child's allocation.
    EXPECT_EQ(disk->AllocatePages(1, MakePageTag(4, usage::Records), {}, 1, 4), 7u * 4096);
    done.Send();
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(LockFile())); // we are still registered
    // The child's Close released table 3; after it, only the parent is counted, and the parent's
    // own Close removes the lock file.
    EXPECT_NO_THROW(disk->LockTable(3, TLockMode::Write));
    EXPECT_EQ(disk->UserMonitor().CountLiveUsers(), 1);
    disk->Close();
    EXPECT_FALSE(std::filesystem::exists(LockFile()));
}
