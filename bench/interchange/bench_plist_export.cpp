// The companion export of a heavy user's log: the generated 50,000 flights
// (200 aircraft of 40 types, 500 crew members, remarks on every fifth
// flight) with user fields in use, 40 employers, 200 reminders, 400
// simulator sessions and 300 attachments of 20 to 120 KB, the airports
// looked up in the bundled airport file. The figure is one whole export to a
// file (goal: under 3 s); heap_peak_MB is the most heap the run held above
// what it held before, sampled between flights: it stays flat because the
// document is written as it is read.
#include "DM.h"
#include "DataProvider.h"
#include "GeneratedLog.h"
#include "GridLayout.h"
#include "MemTables.h"
#include "PlistExport.h"
#include "RecordingPrompt.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <stdexcept>

using namespace skylore;

namespace {

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// The generated log with what a heavy user adds besides flights.
const QString& HeavyLog() {
    static const QString path = [] {
        const QString p = bench::Log().Path;
        udb::TUdbDataBase db;
        db.SetDataBaseName(QFile::encodeName(p).toStdString());
        db.Open();
        auto open = [&db](const char* name) {
            auto t = std::make_unique<udb::TUdbTable>();
            t->SetDataBase(&db);
            t->SetTableName(name);
            t->Open();
            return t;
        };
        db.StartTransaction();
        {
            auto flights = open("Flights");
            int n = 0;
            for (flights->First(); !flights->Eof(); flights->Next())
                if (++n % 10 == 0) {
                    flights->Edit();
                    flights->FieldByName("User1Int").SetAsInteger(n % 7);
                    flights->FieldByName("User2HM").SetAsDateTime(n % 90 / 1440.0);
                    flights->Post();
                }
            auto attachments = open("Attachments");
            for (int i = 0; i < 300; ++i) {
                udb::TBytes blob(static_cast<std::size_t>(20000 + (i % 11) * 10000));
                for (std::size_t k = 0; k < blob.size(); ++k)
                    blob[k] = static_cast<std::uint8_t>(k * 31 + i);
                attachments->Append();
                attachments->FieldByName("Flight_ID").SetAsInteger(1 + i * 160);
                attachments->FieldByName("Attachment_Filename").SetAsString("scan " + std::to_string(i) + ".jpg");
                attachments->FieldByName("Attachment").SetAsBytes(blob);
                attachments->Post();
            }
            auto employers = open("Employment_History");
            for (int i = 0; i < 40; ++i) {
                employers->Append();
                employers->FieldByName("Employer_Name").SetAsString("Airline " + std::to_string(i));
                employers->FieldByName("Employer_StartDate").SetAsDateTime(36000 + i * 200);
                employers->FieldByName("Employer_Notes").SetAsString("Base & fleet notes " + std::to_string(i));
                employers->Post();
            }
            auto reminders = open("Reminders");
            for (int i = 0; i < 200; ++i) {
                reminders->Append();
                reminders->FieldByName("Description").SetAsString("Check " + std::to_string(i));
                reminders->FieldByName("ExpiryDate").SetAsDateTime(45000 + i);
                reminders->FieldByName("ReminderDate").SetAsDateTime(44970 + i);
                reminders->Post();
            }
            auto simulators = open("Simulators");
            for (int i = 0; i < 10; ++i) {
                simulators->Append();
                simulators->FieldByName("Simulator_Code").SetAsString("SIM-" + std::to_string(i));
                simulators->FieldByName("Simulator_Aircraft_Type_ID").SetAsInteger(1 + i);
                simulators->Post();
            }
            auto sessions = open("Sim_Sessions");
            auto trainer = open("Sim_Sessions_Trainer");
            for (int i = 0; i < 200; ++i) {
                sessions->Append();
                sessions->FieldByName("Sim_Session_Simulator_ID").SetAsInteger(1 + i % 10);
                sessions->FieldByName("Sim_Session_Date").SetAsDateTime(40000 + i * 15);
                sessions->FieldByName("Sim_Session_Duration_HM").SetAsDateTime(4.0 / 24);
                sessions->FieldByName("Sim_Session_Practice").SetAsString("Engine failure after V1");
                sessions->Post();
                trainer->Append();
                trainer->FieldByName("Simulator_ID").SetAsInteger(1 + i % 10);
                trainer->FieldByName("Date").SetAsDateTime(41000 + i * 15);
                trainer->FieldByName("P1_Notes").SetAsString("Satisfactory");
                trainer->Post();
            }
        }
        db.Commit();
        return p;
    }();
    return path;
}

// Samples the heap between flights.
class THeapPrompt : public RecordingPrompt {
public:
    void ReportProgress(qint64, qint64, const QString&) override { Peak = std::max(Peak, HeapInUse()); }
    bool CancelRequested() override { return false; }
    std::size_t Peak = 0;
};

void BM_ExportToXMLFile(benchmark::State& state) {
    const QString log = HeavyLog();
    TMemTables mem;
    TFlightsDataSource source{mem};
    RecordingPrompt dmPrompt;
    TDataModule1 dm{mem, source, dmPrompt};
    if (!dm.OpenLocationsFile(QString::fromUtf8(SKYLORE_LOCATIONS_UDB)))
        throw std::runtime_error("cannot open " SKYLORE_LOCATIONS_UDB);
    udb::TUdbDataBase db;
    db.SetReadOnly(true);
    db.SetDataBaseName(QFile::encodeName(log).toStdString());
    db.Open();

    const QString out = QFileInfo(log).dir().filePath(QStringLiteral("companion.plist"));
    THeapPrompt prompt;
    TPlistExportOptions options;
    options.UserFieldTitles = UserFieldCaptions(TGridLayout::Factory(), true);
    options.Progress = &prompt;
    double peakMB = 0;
    int flights = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        prompt.Peak = before;
        const TExportResult r = ExportToXMLFile(db, dm.Airports(), out, options);
        prompt.Peak = std::max(prompt.Peak, HeapInUse());
        peakMB = std::max(peakMB, static_cast<double>(prompt.Peak - before) / (1024.0 * 1024.0));
        if (!r.Ok()) {
            state.SkipWithError(r.Error.toStdString().c_str());
            break;
        }
        flights = r.Flights;
    }
    state.counters["flights"] = flights;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(out).size()) / (1024.0 * 1024.0);
    state.counters["heap_peak_MB"] = peakMB;
}
BENCHMARK(BM_ExportToXMLFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
