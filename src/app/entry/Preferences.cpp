#include "Preferences.h"

#include "DM.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <cfenv>
#include <cmath>

namespace skylore {

void SetIFRSubtraction(TSettings& s, double typed) {
    if (s.UseDecimalHours) {
        s.IFRToDurationAmountDecimalHours = typed;
        const int mode = std::fegetround();
        std::fesetround(FE_TONEAREST);
        s.IFRToDurationAmountMinutes = static_cast<int>(std::nearbyint(typed * 60.0));
        std::fesetround(mode);
    } else {
        s.IFRToDurationAmountMinutes = static_cast<int>(std::lround(typed));
        s.IFRToDurationAmountDecimalHours = RoundToDigits(s.StoreDecimalDigits, s.IFRToDurationAmountMinutes / 60.0);
    }
}

double IFRSubtractionShown(const TSettings& s) {
    return s.UseDecimalHours ? s.IFRToDurationAmountDecimalHours : s.IFRToDurationAmountMinutes;
}

void ResetAppearance(TSettings& s) {
    const TSettings d;
    s.GridStyleFontNameEven = d.GridStyleFontNameEven;
    s.GridStyleFontSizeEven = d.GridStyleFontSizeEven;
    s.GridStyleFontBoldEven = d.GridStyleFontBoldEven;
    s.GridStyleFontItalicEven = d.GridStyleFontItalicEven;
    s.GridStyleTextColorEven = d.GridStyleTextColorEven;
    s.GridStyleBackgroundColorEven = d.GridStyleBackgroundColorEven;
    s.GridStyleFontNameOdd = d.GridStyleFontNameOdd;
    s.GridStyleFontSizeOdd = d.GridStyleFontSizeOdd;
    s.GridStyleFontBoldOdd = d.GridStyleFontBoldOdd;
    s.GridStyleFontItalicOdd = d.GridStyleFontItalicOdd;
    s.GridStyleTextColorOdd = d.GridStyleTextColorOdd;
    s.GridStyleBackgroundColorOdd = d.GridStyleBackgroundColorOdd;
    s.GridStyleFontNameSelected = d.GridStyleFontNameSelected;
    s.GridStyleFontSizeSelected = d.GridStyleFontSizeSelected;
    s.GridStyleFontBoldSelected = d.GridStyleFontBoldSelected;
    s.GridStyleFontItalicSelected = d.GridStyleFontItalicSelected;
    s.GridStyleTextColorSelected = d.GridStyleTextColorSelected;
    s.GridStyleBackgroundColorSelected = d.GridStyleBackgroundColorSelected;
    s.GridStyleFontNameInactive = d.GridStyleFontNameInactive;
    s.GridStyleFontSizeInactive = d.GridStyleFontSizeInactive;
    s.GridStyleFontBoldInactive = d.GridStyleFontBoldInactive;
    s.GridStyleFontItalicInactive = d.GridStyleFontItalicInactive;
    s.GridStyleTextColorInactive = d.GridStyleTextColorInactive;
    s.GridStyleBackgroundColorInactive = d.GridStyleBackgroundColorInactive;
}

void CutPreferenceTexts(TSettings& s) {
    for (QString* t : {&s.DefaultP1, &s.DefaultP2})
        t->truncate(100);
    for (QString* t : {&s.DefaultFrom, &s.DefaultTo})
        t->truncate(64);
    for (QString* t : {&s.BU_LocalBackupDir, &s.BU_RemoveableMediaBackupDir, &s.BU_FTPHost, &s.BU_FTPUser,
                       &s.BU_FTPPass, &s.BU_FTPRemoteDir})
        t->truncate(255);
}

void AdoptPreferences(TSettings& inForce, const TSettings& edited) {
    const QString databaseDirectory = inForce.DatabaseDirectoryExpanded;
    const QString autoOpen = inForce.AutoOpenFilenameExpanded;
    inForce = edited;
    CutPreferenceTexts(inForce);
    inForce.DatabaseDirectoryExpanded = databaseDirectory;
    inForce.AutoOpenFilenameExpanded = autoOpen;
}

std::vector<TTimeFieldRule> ReadTimeFieldRules(TDataModule1& dm) {
    udb::TUdbTable& t = dm.TableTimeFieldHandling;
    if (!t.Active())
        return {};
    t.CheckBrowseMode();
    return ReadTimeFieldHandling(t);
}

bool WriteTimeFieldRules(TDataModule1& dm, const std::vector<TTimeFieldRule>& rules, QString* error) {
    udb::TUdbTable& t = dm.TableTimeFieldHandling;
    udb::TUdbDataBase& db = dm.UdbDatabaseMain;
    try {
        t.CheckBrowseMode();
        db.StartTransaction();
        udb::TField& copyFrom = t.FieldByName("copyTimeFrom");
        udb::TField& correction = t.FieldByName("applyHocCorrection");
        std::size_t i = 0;
        for (t.First(); !t.Eof() && i < rules.size(); t.Next(), ++i) {
            const TTimeFieldRule stored{copyFrom.AsInteger(), correction.AsBoolean()};
            if (stored == rules[i] && !copyFrom.IsNull() && !correction.IsNull())
                continue;
            t.Edit();
            copyFrom.SetAsInteger(rules[i].CopyTimeFrom);
            correction.SetAsBoolean(rules[i].ApplyHocCorrection);
            t.Post();
        }
        db.Commit();
        t.First();
        return true;
    } catch (const std::exception& e) {
        try {
            if (t.State() == udb::dsEdit)
                t.Cancel();
            if (db.InTransaction())
                db.Rollback();
        } catch (...) {
        }
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace skylore
