#include "LegacySettings.h"

#include "PathHelpers.h"
#include "Settings.h"
#include "SettingsValues.h"
#include "TextHelpers.h"
#include "Windows1252.h"

#include <QFile>
#include <QtEndian>

namespace skylore {

namespace {

// Little-endian fields of the record at fixed offsets.
class LegacyRecord {
public:
    explicit LegacyRecord(const QByteArray& bytes) : bytes_(bytes) {}

    bool Boolean(int offset) const { return Byte(offset) != 0; }
    int Byte(int offset) const { return static_cast<unsigned char>(bytes_.at(offset)); }
    int Int16(int offset) const { return qFromLittleEndian<qint16>(bytes_.constData() + offset); }
    int Int32(int offset) const { return qFromLittleEndian<qint32>(bytes_.constData() + offset); }
    double Float(int offset) const { return qFromLittleEndian<double>(bytes_.constData() + offset); }

    // The bytes of a length-prefixed string field of `size` bytes; a length
    // byte beyond the field is cut to the field.
    std::string RawText(int offset, int size) const {
        const int length = std::min(Byte(offset), size - 1);
        return std::string(bytes_.constData() + offset + 1, static_cast<std::size_t>(length));
    }
    QString Text(int offset, int size) const { return DecodeWindows1252(RawText(offset, size)); }

private:
    const QByteArray& bytes_;
};

} // namespace

bool ImportLegacySettings(TSettings& settings, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kLegacyRecordSize);
    if (head.size() != kLegacyRecordSize)
        return false;
    const LegacyRecord record(head);

    TSettings s = settings;
    s.DatabaseDirectory = StripTrailingBackslash(record.Text(0, 256));
    s.AutoOpenFilename = StripTrailingBackslash(record.Text(512, 256));
    s.AutoOpen = record.Boolean(1024);
    s.UseDecimalHours = record.Boolean(1025);
    s.AutoCopy = record.Boolean(1026);
    s.SwapToFrom = record.Boolean(1027);
    s.SmartSectors = record.Boolean(1028);
    s.SwapP1P2 = record.Boolean(1029);
    s.DayMinutesAfterSunset = record.Int32(1032);
    s.DayMinutesBeforeSunrise = record.Int32(1036);
    s.DefaultP1 = record.Text(1040, 101);
    s.DefaultP2 = record.Text(1141, 101);
    s.CheckRemindersOnStartup = record.Boolean(1242);
    s.AppQuitConfirmation = record.Boolean(1264);
    s.StoreDecimalDigits = record.Int32(1268);
    s.SmartSectorsUseN = record.Boolean(1273);
    s.SmartSectorMinN = record.Int32(1276);
    s.IFRToDurationByRatio = record.Boolean(1280);
    s.IFRToDurationByFixedAmount = record.Boolean(1281);
    s.IFRToDurationRatio = record.Float(1288);
    s.IFRToDurationAmountMinutes = record.Int32(1296);
    s.IFRToDurationAmountDecimalHours = record.Float(1304);
    s.BU_FTPHost = record.Text(1312, 256);
    s.BU_FTPUser = record.Text(1568, 256);
    s.BU_FTPPass = DecodeWindows1252(DescrambleText(record.RawText(1824, 256)));
    s.BU_FTPRemoteDir = record.Text(2080, 256);
    s.BU_FTPPassiveMode = record.Boolean(2336);
    s.BU_FTPSplit = record.Boolean(2344);
    s.BU_FTPChunkSize = record.Int32(2348);
    s.BU_FTPCompress = record.Boolean(2352);
    s.BU_LocalBackupDir = record.Text(2353, 256);
    s.BU_LocalSplit = record.Boolean(2609);
    s.BU_LocalChunkSize = record.Int32(2612);
    s.BU_LocalCompress = record.Boolean(2616);
    s.BU_RemoveableMediaBackupDir = record.Text(2617, 256);
    s.BU_RemoveableMediaSplit = record.Boolean(2873);
    s.BU_RemoveableMediaChunkSize = record.Int32(2876);
    s.BU_RemoveableMediaCompress = record.Boolean(2880);
    const int jobCount = std::max(0, record.Int32(2884));
    s.DefaultFrom = record.Text(2888, 65);
    s.DefaultTo = record.Text(2953, 65);
    s.AutoAdvanceToNextField = record.Boolean(4308);
    s.AutoAdvanceOnlyWhenEnteringNewRecord = record.Boolean(4309);
    s.SkipFieldWhenDefaultPresent = record.Boolean(4310);
    s.AirportIDFieldCapacity = record.Int16(4384);

    // The file must hold every job it announces; read them in bounded steps so
    // that a damaged count cannot ask for a huge buffer.
    s.BackupJobList.clear();
    for (int n = 0; n < jobCount; ++n) {
        const QByteArray bytes = file.read(kLegacyJobRecordSize);
        if (bytes.size() != kLegacyJobRecordSize)
            return false;
        const LegacyRecord job(bytes);
        s.BackupJobList.push_back({job.Byte(0), job.Byte(1), job.Byte(2), job.Byte(3), job.Float(4)});
    }

    s.DatabaseDirectoryExpanded = ExpandPathMacros(s.DatabaseDirectory);
    s.AutoOpenFilenameExpanded = ExpandPathMacros(s.AutoOpenFilename);
    settings = std::move(s);
    return true;
}

} // namespace skylore
