// The filter of the flights grid: conditions on column values joined by
// "and" and "or". A condition compares with =, <>, <, <=, >, >= or matches
// a text pattern with "*" (any run of characters) and "?" (one character)
// without regard to case. Stored as JSON in the log file; shown as text in
// the grid's filter bar.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skylore {

enum class TFilterOp { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Like, NotLike };

struct TFilterNode {
    enum class TKind { And, Or, Condition };
    TKind Kind = TKind::And;
    std::vector<TFilterNode> Children; // And, Or
    int Column = -1;                    // Condition
    TFilterOp Op = TFilterOp::Equal;
    QVariant Value; // a number, a date-time value, a boolean or a text (the pattern of Like)

    static TFilterNode Condition(int column, TFilterOp op, QVariant value);
    static TFilterNode All(std::vector<TFilterNode> children);
    static TFilterNode Any(std::vector<TFilterNode> children);
    bool operator==(const TFilterNode&) const = default;
};

class TGridFilter {
public:
    bool IsEmpty() const { return !root_ || CountConditions(*root_) == 0; }
    bool Active() const { return active_ && !IsEmpty(); }
    void SetActive(bool active) { active_ = active; }
    const std::optional<TFilterNode>& Root() const { return root_; }
    void SetRoot(std::optional<TFilterNode> root) { root_ = std::move(root); }
    void Clear() { root_.reset(); }

    // The text filter of one column (the filter row): "*" and "?" wildcards,
    // compared without case; an empty text removes the column's condition.
    // It is and-ed with the rest of the filter. A text without wildcards
    // matches the beginning of the cell's text ("EG" is kept as "EG*").
    void SetColumnText(int column, const QString& pattern);
    QString ColumnText(int column) const;

    // Whether a row passes; `value` gives the row's value of a column.
    bool Accepts(const std::function<QVariant(int column)>& value) const;

    // The filter as the filter bar shows it, e.g.
    // "(Date < 2024-01-10) or ((Date = 2024-01-10) and (Off < 10:00))".
    QString Text() const;

    QJsonObject ToJson() const;
    // Nothing when the JSON is not a filter of this grid.
    static std::optional<TGridFilter> FromJson(const QJsonObject& json);
    QByteArray Serialize() const;
    static std::optional<TGridFilter> Deserialize(const QByteArray& bytes);

    bool operator==(const TGridFilter&) const = default;

private:
    static int CountConditions(const TFilterNode& node);
    std::optional<TFilterNode> root_;
    bool active_ = true;
};

// "*" and "?" wildcards, without regard to case.
bool WildcardMatch(const QString& text, const QString& pattern);

// The quick filters of the flight context menu, from the focused flight's
// date and off-blocks time (date-time values).
TGridFilter FlightsBefore(double date, double offBlocks);
TGridFilter FlightsAfter(double date, double offBlocks);
// The window of `days` days before the date, both ends included.
TGridFilter FlightsWithinPriorDays(double date, int days);

} // namespace skylore

namespace skylore {

// A value typed for a condition on a column, read as the column shows its
// values: dates in the short date format, times and durations as hours and
// minutes, check boxes as yes/no, numbers, or text. Nothing when the text
// cannot be such a value.
std::optional<QVariant> ParseFilterValue(int column, const QString& text);
// The text of a condition's value as the builder shows it.
QString FilterValueText(int column, const QVariant& value);

} // namespace skylore
