// The shared helpers: byte sizes, names and fields, stream lines, scrambling,
// Windows-1252 text, path macros, file-system questions and typed times.
#include "LocaleFormat.h"
#include "PathHelpers.h"
#include "TextHelpers.h"
#include "TimeEdit.h"
#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace skylore;

TEST(FormatByteSize, SwitchesUnitsAtEachBoundary) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1Kb"},
        {2047, "1Kb"},
        {1048575, "1023Kb"},
        {1048576, "1Mb"},
        {1073741823, "1023Mb"},
        {1073741824, "1073741824 Bytes"},
        {5000000000LL, "5000000000 Bytes"},
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(FormatByteSize(n), expected) << n;
}

TEST(TextHelpers, NamesAndRemoteFolders) {
    EXPECT_EQ(TextBeforeFirstDot("log.udb"), "log");
    EXPECT_EQ(TextBeforeFirstDot("archive.tar.gz"), "archive");
    EXPECT_EQ(TextBeforeFirstDot("noextension"), "");
    EXPECT_EQ(TextBeforeFirstDot(".hidden"), "");
    EXPECT_EQ(EnsureTrailingSlash(""), "/");
    EXPECT_EQ(EnsureTrailingSlash("/backups"), "/backups/");
    EXPECT_EQ(EnsureTrailingSlash("/backups/"), "/backups/");
}

TEST(ExtractField, CountsFieldsFromOneAndAnswersEmptyBeyondTheLast) {
    const struct {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"2.1.0.77", 1, "2"},    {"2.1.0.77", 4, "77"}, {"2.1.0.77", 5, ""}, {"2.1.0.77", 0, ""},
        {"2.1.0.77", -1, ""},    {"a..b", 2, ""},       {"a..b", 3, "b"},    {"", 1, ""},
        {"single", 1, "single"}, {"trailing.", 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractField(c.text, '.', c.n), c.expected) << c.text << " #" << c.n;
}

TEST(ReadStreamLine, ReturnsLinesWithoutTheirEndingAndNothingForAnUnendedLine) {
    const std::string data = "line1\r\nline2\n\nCR twice\r\r\nunended";
    std::size_t position = 0;
    EXPECT_EQ(ReadStreamLine(data, position), "line1");
    EXPECT_EQ(ReadStreamLine(data, position), "line2");
    EXPECT_EQ(ReadStreamLine(data, position), "");
    EXPECT_EQ(ReadStreamLine(data, position), "CR twice\r"); // only one carriage return is dropped
    EXPECT_EQ(ReadStreamLine(data, position), "");           // "unended" has no line feed
    EXPECT_EQ(position, data.size());
    EXPECT_EQ(ReadStreamLine(data, position), "");
}

TEST(ScrambleText, IsItsOwnInverseAndMatchesTheStoredForm) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    for (const std::string& text : {std::string("Secret1"), std::string("p\xE4ss w0rd!"), everyByte}) {
        EXPECT_EQ(DescrambleText(ScrambleText(text)), text);
        EXPECT_NE(ScrambleText(text), text);
    }
    EXPECT_EQ(ScrambleText(""), "");
    // The form found in files written by the Windows program.
    EXPECT_EQ(ScrambleText("Secret1"), std::string("\xDE\x02\xFF\xAD\x4D\x5B\xE9"));
    EXPECT_EQ(ScrambleText("p\xE4ss"), std::string("\xFD\x83\xEF\xAC"));
}

TEST(Windows1252, DecodesTheHighBlockAndRefusesWhatItCannotStore) {
    EXPECT_EQ(DecodeWindows1252("\x80 caf\xE9 \x93q\x94"), QString::fromUtf8("€ café “q”"));
    EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("€ café “q”")), std::string("\x80 caf\xE9 \x93q\x94"));
    EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("Ωmega")), std::nullopt);
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(everyByte)), everyByte);
}

TEST(PathFolders, EndWithTheSeparator) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    EXPECT_EQ(MyDocumentsFolder(), documents + "/");
    EXPECT_TRUE(TempFolder().endsWith('/'));
    EXPECT_EQ(TempFolder(), QDir::tempPath() + "/");
    EXPECT_TRUE(ProgramFolder().endsWith('/'));
    EXPECT_TRUE(QFileInfo(ProgramFolder()).isDir());
}

TEST(ExpandPathMacros, ReplacesTheMacroAndItsSeparator) {
    const QString docs = MyDocumentsFolder();
    const QString prog = ProgramFolder();
    const struct {
        QString stored;
        QString expected;
    } cases[] = {
        {"[mydocuments]\\My Skylore\\", docs + "My Skylore"},
        {"[MYDOCUMENTS]\\My Skylore\\log.udb", docs + "My Skylore/log.udb"},
        {"[MyDocuments]/My Skylore/", docs + "My Skylore"},
        {"[PROGDIR]\\Data\\", prog + "Data"},
        {"[progdir]\\Data\\Sub\\", prog + "Data/Sub"},
        {"[MYDOCUMENTS]", docs},
        {"[MYDOCUMENTS]\\a\\[PROGDIR]\\b", docs + "a/[PROGDIR]/b"}, // only the documents macro counts
        {"c:\\logs\\", "c:\\logs\\"},                               // no macro: unchanged
        {"/home/pilot/logs/", "/home/pilot/logs/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPathMacros(c.stored), c.expected) << c.stored.toStdString();
}

TEST(StripTrailingBackslash, RemovesOneSeparator) {
    const std::pair<QString, QString> cases[] = {
        {"C:\\logs\\", "C:\\logs"}, {"a\\\\", "a\\"}, {"/home/x/", "/home/x"}, {"/", "/"}, {"", ""},
        {"plain", "plain"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(StripTrailingBackslash(path), expected) << path.toStdString();
}

TEST(IsValidPath, RefusesColonsAndReservedCharacters) {
    const std::pair<QString, bool> cases[] = {
        {"/home/pilot/backup.zip", true},
        {"/home/pilot/My Backups/log 2024.zip", true},
        {"/media/usb:1/backup.zip", true}, // one colon
        {"/media/a:b/c:d.zip", false},     // more than one
        {"/tmp/a\\b/backup.zip", true},    // a backslash is refused only in the name
        {"/tmp/backup\\1.zip", false},
        {"/tmp/bad\"folder/x.zip", false},
        {"/tmp/f*/x.zip", false},
        {"/tmp/f</x.zip", false},
        {"/tmp/f>/x.zip", false},
        {"/tmp/f?/x.zip", false},
        {"/tmp/f|/x.zip", false},
        {"/tmp/x?.zip", false},
        {"/tmp/x|.zip", false},
        {"relative/name.zip", true},
    };
    for (const auto& [path, valid] : cases)
        EXPECT_EQ(IsValidPath(path), valid) << path.toStdString();
}

TEST(FileSystemHelpers, SizesAndFreeSpace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("data.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    file.close();
    EXPECT_EQ(FileSizeOf(file.fileName()), 1234);
    EXPECT_EQ(FileSizeOf(dir.filePath("missing")), -1);
    EXPECT_EQ(FileSizeOf(dir.path()), -1);
    EXPECT_GT(FreeSpaceOnDrive(dir.path()), 0);
    EXPECT_GT(FreeSpaceOnDrive(dir.filePath("not/yet/created")), 0); // the volume of the nearest parent
    EXPECT_GT(FreeSpaceOnDrive(), 0);
}

TEST(FolderIsWritable, CreatesAndRemovesTheFirstFreeName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile existing(dir.filePath("tmp0"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    EXPECT_TRUE(FolderIsWritable(dir.path()));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("tmp0"))); // not touched
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tmp0"});
    EXPECT_FALSE(FolderIsWritable(dir.filePath("missing")));
}

TEST(FolderIsWritable, IsFalseWhenEveryNameIsTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i <= 1000; ++i) {
        QFile f(dir.filePath(QStringLiteral("tmp%1").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(FolderIsWritable(dir.path()));
}

TEST(FolderIsWritable, IsFalseForAReadOnlyFolder) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(FolderIsWritable(dir.path()));
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class ReadTimeEditTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = CurrentLocaleFormat(); }
    void TearDown() override { SetLocaleFormat(saved_); }
    static void UseDecimalSeparator(QChar separator) {
        LocaleFormat format;
        format.DecimalSeparator = separator;
        SetLocaleFormat(format);
    }
    LocaleFormat saved_;
};

TEST_F(ReadTimeEditTest, DecimalHours) {
    UseDecimalSeparator('.');
    const struct {
        QString text;
        double decimal;
    } cases[] = {{"1.5", 1.5}, {" 2.25 ", 2.25}, {"+3", 3.0},  {"0.0833", 0.0833}, {"", 0.0},
                 {"abc", 0.0}, {"1,5", 0.0},     {"inf", 0.0}, {"1.5h", 0.0}};
    for (const auto& c : cases) {
        const TTimeEditValue value = ReadTimeEdit(c.text, true, 1);
        EXPECT_DOUBLE_EQ(value.DecimalHours, c.decimal) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(value.HoursMinutes, c.decimal / 24.0) << c.text.toStdString();
    }
}

TEST_F(ReadTimeEditTest, DecimalHoursFollowTheLocaleSeparator) {
    UseDecimalSeparator(',');
    EXPECT_DOUBLE_EQ(ReadTimeEdit("1,5", true, 1).DecimalHours, 1.5);
    EXPECT_DOUBLE_EQ(ReadTimeEdit("1.5", true, 1).DecimalHours, 0.0);
}

TEST_F(ReadTimeEditTest, HoursAndMinutesRoundTheDecimalForm) {
    const struct {
        QString text;
        int digits;
        double clock;
        double decimal;
    } cases[] = {
        {"1:30", 1, 0.0625, 1.5},
        {"0:20", 2, 20.0 / 1440.0, 0.33},
        {"0:20", 1, 20.0 / 1440.0, 0.3},
        {"0:50", 0, 50.0 / 1440.0, 1.0},
        {"x", 1, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const TTimeEditValue value = ReadTimeEdit(c.text, false, c.digits);
        EXPECT_DOUBLE_EQ(value.HoursMinutes, c.clock) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(value.DecimalHours, c.decimal) << c.text.toStdString();
    }
}

} // namespace
