#include "SimSessions.h"

#include "DM.h"
#include "MemTables.h"
#include "TimeHelpers.h"
#include "Windows1252.h"

#include <QDate>

#include <cmath>

namespace skylore {

double DefaultExpiryDate(double sessionDate) {
    if (sessionDate == 0 || !std::isfinite(sessionDate))
        return 0;
    const CalendarDate d = DecodeDate(sessionDate);
    const QDate next(d.year + 1, d.month, 1);
    if (!next.isValid())
        return 0;
    return EncodeDate(next.year(), next.month(), next.daysInMonth());
}

std::int32_t FindPilotByName(TDataModule1& dm, const QString& name, bool anyPilot, TPilotRoles roles) {
    const QString wanted = name.toUpper();
    TMemTables& mem = dm.MemTables();
    if (!mem.MTPilots.IsOpen())
        return -1;
    for (const auto& r : mem.MTPilots.Records()) {
        const auto& p = static_cast<const TPilot&>(*r);
        if (!anyPilot && !p.Visible)
            continue;
        if (p.Name.toUpper() != wanted)
            continue;
        if ((roles.P1 && p.P1) || (roles.P2 && p.P2) || (roles.TriTre && p.TRITRE))
            return p.ID;
    }
    return -1;
}

std::int32_t CreatePilot(TDataModule1& dm, const QString& name, TPilotRoles roles) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return -1;
    const auto bytes = EncodeWindows1252(trimmed.left(25));
    if (!bytes)
        return -1;
    udb::TUdbTable& t = dm.TablePilots;
    try {
        t.CheckBrowseMode();
        t.Append();
        t.FieldByName("Name").SetAsString(*bytes);
        t.FieldByName("Visible").SetAsBoolean(true);
        t.FieldByName("P1").SetAsBoolean(roles.P1);
        t.FieldByName("P2").SetAsBoolean(roles.P2);
        t.FieldByName("TRITRE").SetAsBoolean(roles.TriTre);
        t.Post();
        return t.FieldByName("PilotID").AsInteger();
    } catch (...) {
        try {
            if (t.State() == udb::dsInsert)
                t.Cancel();
        } catch (...) {
        }
        return -1;
    }
}

} // namespace skylore
