// "Delete all flights": the safety copy first, then flights and their
// attachments in one transaction; everything else stays.
#include "DataModuleFixture.h"
#include "DeleteAllFlights.h"
#include "udbUdbTable.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace skylore;

namespace {

class DeleteAllTest : public test::DataModuleTest {
protected:
    void AddAttachmentRow(std::int32_t flight) {
        dm.TableAttachments.Append();
        dm.TableAttachments.FieldByName("Flight_ID").SetAsInteger(flight);
        dm.TableAttachments.FieldByName("Attachment_Filename").SetAsString("scan.pdf");
        dm.TableAttachments.Post();
    }
};

} // namespace

TEST_F(DeleteAllTest, CopiesFirstThenDeletesFlightsAndTheirAttachmentsOnly) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    const std::int32_t a = AddFlight(aircraft, EncodeDate(2024, 1, 5), 1.0);
    const std::int32_t b = AddFlight(aircraft, EncodeDate(2024, 1, 6), 2.0);
    AddFlight(aircraft, EncodeDate(2024, 1, 7), 3.0);
    AddAttachmentRow(a);
    AddAttachmentRow(b);
    AddAttachmentRow(9999); // belongs to no flight of this log: not ours to delete
    const QDateTime when(QDate(2026, 12, 13), QTime(10, 20, 30));

    const TDeleteAllResult r = DeleteAllFlights(dm, when);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Flights, 3);
    EXPECT_EQ(r.Attachments, 2);
    EXPECT_EQ(QFileInfo(r.SafetyCopy).fileName(), QStringLiteral("log.before-delete-all-20261213-102030.udb"));
    EXPECT_GT(QFileInfo(r.SafetyCopy).size(), 0);
    EXPECT_EQ(dm.TableFlights.RecordCount(), 0);
    EXPECT_EQ(dm.TableAttachments.RecordCount(), 1);
    EXPECT_EQ(dm.TableAircraft.RecordCount(), 1) << "aircraft stay";
    EXPECT_EQ(mem.MTFlights.RecordCount(), 0u) << "the memory table follows";

    // The copy holds every flight as it was.
    TMemTables copyMem;
    TFlightsDataSource copySource{copyMem};
    RecordingPrompt copyPrompt;
    TDataModule1 copy{copyMem, copySource, copyPrompt};
    ASSERT_TRUE(copy.OpenFlightLog(r.SafetyCopy));
    EXPECT_EQ(copy.TableFlights.RecordCount(), 3);
    EXPECT_EQ(copy.TableAttachments.RecordCount(), 3);
    copy.CloseFlightLog();

    // Now empty: nothing to delete, and no further copy.
    const TDeleteAllResult again = DeleteAllFlights(dm, when);
    EXPECT_TRUE(again.NothingToDelete);
    EXPECT_FALSE(again.Ok);
    EXPECT_TRUE(again.SafetyCopy.isEmpty());
}

TEST_F(DeleteAllTest, ACopyNameThatIsTakenGetsANumber) {
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    const QString first = DeleteAllSafetyCopyPath(logPath, when);
    EXPECT_TRUE(first.endsWith(QStringLiteral("/log.before-delete-all-20260102-030405.udb")));
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = DeleteAllSafetyCopyPath(logPath, when);
    EXPECT_TRUE(second.endsWith(QStringLiteral("/log.before-delete-all-20260102-030405-2.udb"))) << second.toStdString();
}
