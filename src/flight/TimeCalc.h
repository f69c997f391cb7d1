// The day/night calculator.
//
// Turns a flight's date, off-blocks and on-blocks times and the positions of
// departure and destination into its duration, the parts flown by day and by
// night, the same values after an operating-capacity correction, and sunrise,
// sunset and daylight windows at both ends. Day and night are decided minute
// by minute along the great-circle path, with sunrise and sunset from the
// almanac method of the U.S. Naval Observatory (zenith 90.8333 degrees).
//
// All times are UTC date-time values (days since 30 December 1899, time of day
// as fraction). Outputs are computed lazily and cached until an input changes;
// a setter that receives the value already stored keeps the cache valid.
#pragma once

#include <cstdint>
#include <string>

namespace skylore {

// Sunrise or sunset at one position for one calendar day.
struct SunEvent {
    double when = 0.0; // date-time of the event, 0 when it does not happen
    bool neverRises = false;
    bool neverSets = false;
};

enum class SunEventKind { Sunrise, Sunset };

// Where day ends and night begins. `Offset`: sunrise and sunset with a number
// of minutes of daylight before and after. `CivilTwilight`: the sun's centre
// 6 degrees below the horizon (zenith 96 degrees), as EASA and the FAA define
// night; the minutes before and after do not apply.
enum class TNightDefinition { Offset = 0, CivilTwilight = 1 };

// The almanac computation for the calendar date of `instant`; latitude and
// longitude in radians, north and east positive. Under `CivilTwilight` the
// events are the beginning of morning and the end of evening civil twilight,
// "never rises" means that twilight never begins (night all day) and "never
// sets" that it never ends (white nights).
SunEvent SunEventAt(SunEventKind kind, double latitude, double longitude, double instant,
                    TNightDefinition rule = TNightDefinition::Offset);

class TTimeCalc {
public:
    static constexpr const char* Version = "1.4.0";

    // Inputs.
    double Time1() const { return time1_; }
    void SetTime1(double value);
    double Time2() const { return time2_; }
    void SetTime2(double value);
    double Lat1() const { return lat1_; }
    void SetLat1(double value);
    double Lon1() const { return lon1_; }
    void SetLon1(double value);
    double Lat2() const { return lat2_; }
    void SetLat2(double value);
    double Lon2() const { return lon2_; }
    void SetLon2(double value);
    int DayStartsBeforeSR() const { return dayStartsBeforeSR_; }
    void SetDayStartsBeforeSR(int minutes);
    int DayEndsAfterSS() const { return dayEndsAfterSS_; }
    void SetDayEndsAfterSS(int minutes);
    TNightDefinition NightDefinition() const { return nightDefinition_; }
    void SetNightDefinition(TNightDefinition rule);
    int DecimalDigits() const { return decimalDigits_; }
    void SetDecimalDigits(int digits);
    double Date() const { return date_; }
    void SetDate(double value);
    int TimeCorrectionMinutesToSubtract() const { return correctionMinutes_; }
    void SetTimeCorrectionMinutesToSubtract(int minutes);
    double TimeCorrectionFactor() const { return correctionFactor_; }
    void SetTimeCorrectionFactor(double factor);

    // Outputs; each runs the calculation first when inputs changed.
    double Duration();
    double DurationHM();
    double Day();
    double DayHM();
    double Night();
    double NightHM();
    double CorrectedDuration();
    double CorrectedDurationHM();
    double CorrectedDay();
    double CorrectedDayHM();
    double CorrectedNight();
    double CorrectedNightHM();
    double SunrisePos1();
    double SunrisePos2();
    double SunsetPos1();
    double SunsetPos2();
    bool NeverRisesPos1();
    bool NeverRisesPos2();
    bool NeverSetsPos1();
    bool NeverSetsPos2();
    double DayStartPos1();
    double DayStartPos2();
    double DayEndPos1();
    double DayEndPos2();

    // Stored flags: read without calculating.
    bool CancalcDuration() const { return canCalcDuration_; }
    bool CanCalcDayNight() const { return canCalcDayNight_; }

    // Whether it is day at departure at off-blocks, and at destination at
    // on-blocks; computed afresh on every read.
    bool DayPos1Time1() const;
    bool DayPos2Time2() const;

    // Whether the minute at time of day `timeOfDay` (may exceed 1 after
    // midnight) of flight date `date` is day at the position, using this
    // calculator's daylight-window offsets.
    bool IsDaylight(double latitude, double longitude, double date, double timeOfDay) const;

    // True when the cached outputs are up to date.
    bool IsCalculated() const { return calculated_; }

    // Samples every minute one by one instead of passing over blocks of
    // minutes that provably share one part of the day. The results are the
    // same; this is the reference the quicker sampling is tested against.
    void SetExactSampling(bool exact) {
        if (exact != exactSampling_)
            calculated_ = false;
        exactSampling_ = exact;
    }

private:
    struct Position {
        bool latGiven = false;
        bool lonGiven = false;
        bool valid = false;
    };

    void EnsureCalculated();
    void Calculate();
    // One sampled minute: day or night, and how far it lies from the edges
    // of the daylight window (minutes), for passing over whole blocks.
    struct TSample {
        bool day = false;
        bool regular = false; // the sun rises and sets: the fields below are set
        std::int64_t serial = 0;
        double cosHourAngle = 1; // the larger of sunrise's and sunset's
        double edgeMargin = 0;   // to the nearer edge of the window
        double windowGap = 0;    // between the two edges, the shorter way round
    };
    TSample Classify(double latitude, double longitude, double date, double timeOfDay) const;
    bool BlockIsUniform(const TSample& a, const TSample& b, double arcPerMinute, double latA, double latB,
                        std::int64_t minutes) const;
    void SampleAlongPath(double t1, double t2);
    // The daylight minutes before sunrise and after sunset in force: none
    // under civil twilight.
    int MinutesBeforeSunrise() const {
        return nightDefinition_ == TNightDefinition::CivilTwilight ? 0 : dayStartsBeforeSR_;
    }
    int MinutesAfterSunset() const {
        return nightDefinition_ == TNightDefinition::CivilTwilight ? 0 : dayEndsAfterSS_;
    }
    void SetLatitude(double& stored, Position& pos, double value);
    void SetLongitude(double& stored, Position& pos, double value);

    // Inputs.
    double time1_ = 0, time2_ = 0;
    double lat1_ = 0, lon1_ = 0, lat2_ = 0, lon2_ = 0;
    int dayStartsBeforeSR_ = 0, dayEndsAfterSS_ = 0, decimalDigits_ = 0;
    double date_ = 0;
    int correctionMinutes_ = 0;
    double correctionFactor_ = 0;

    Position pos1_, pos2_;
    bool calculated_ = false;
    bool canCalcDuration_ = false;
    bool canCalcDayNight_ = false;
    bool exactSampling_ = false;
    TNightDefinition nightDefinition_ = TNightDefinition::Offset;

    // Outputs.
    double duration_ = 0, durationHM_ = 0, day_ = 0, dayHM_ = 0, night_ = 0, nightHM_ = 0;
    double corrDuration_ = 0, corrDurationHM_ = 0, corrDay_ = 0, corrDayHM_ = 0, corrNight_ = 0,
           corrNightHM_ = 0;
    double sunrise1_ = 0, sunrise2_ = 0, sunset1_ = 0, sunset2_ = 0;
    bool neverRises1_ = false, neverRises2_ = false, neverSets1_ = false, neverSets2_ = false;
    double dayStart1_ = 0, dayStart2_ = 0, dayEnd1_ = 0, dayEnd2_ = 0;
};

// Moves day and night (decimal hours) so that they add up to `total`: first
// negative parts are folded into the other when the sum already matches, then
// an excess or shortfall goes to the larger part, a tie to day.
void BalanceDayNight(double& day, double& night, double total);

// The same for clock values, in whole minutes: the difference goes to the
// larger part, a tie to night. All three come back as whole minutes.
void BalanceDayNightHM(double& day, double& night, double& total);

} // namespace skylore
