// What the memory tables need of an engine table: the values of its current
// row by column name, and a cursor over its rows. The data module adapts its
// table datasets to these interfaces; tests use rows held in memory.
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

namespace skylore {

// The current row of a table. A null value reads as 0, false, empty text or
// date 0, as the dataset's field classes read it.
class TRowReader {
public:
    virtual ~TRowReader() = default;

    virtual bool IsNull(const char* column) const = 0;
    virtual std::int32_t AsInteger(const char* column) const = 0;
    virtual double AsFloat(const char* column) const = 0;
    virtual bool AsBoolean(const char* column) const = 0;
    virtual QString AsString(const char* column) const = 0;
    virtual double AsDateTime(const char* column) const = 0;
    // The value as stored (null stays an invalid QVariant); memo columns.
    virtual QVariant AsVariant(const char* column) const = 0;
    // The automatic value the table hands out next (for a row being inserted,
    // whose key column is still null).
    virtual std::int32_t NextAutoIncValue() const = 0;
};

// A table as the memory tables load it: its rows in its current index order.
class TRowSource : public TRowReader {
public:
    virtual QString ComponentName() const = 0;
    virtual bool Active() const = 0;
    // Remembers the current row and suppresses notifications while loading.
    virtual void SaveBookmark() = 0;
    virtual void RestoreBookmark() = 0;
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
};

} // namespace skylore
