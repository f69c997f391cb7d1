// An engine table read as the memory tables read their source: values of
// the current row by column name (Windows-1252 text becomes Unicode here),
// and a cursor over the rows in the table's current index order.
#pragma once

#include "RowSource.h"

#include <string>
#include <unordered_map>

namespace udb {
class TUdbTable;
class TField;
} // namespace udb

namespace skylore {

// An adapter serves while its table stays open (the field objects it keeps
// belong to that opening); make a new one after the table reopens.
class TUdbRowSource : public TRowSource {
public:
    // `componentName` names the table in messages ("TableFlights").
    TUdbRowSource(udb::TUdbTable& table, QString componentName);

    QString ComponentName() const override { return name_; }
    bool Active() const override;
    void SaveBookmark() override;
    void RestoreBookmark() override;
    void DisableControls() override;
    void EnableControls() override;
    void First() override;
    void Next() override;
    bool Eof() const override;

    bool IsNull(const char* column) const override;
    std::int32_t AsInteger(const char* column) const override;
    double AsFloat(const char* column) const override;
    bool AsBoolean(const char* column) const override;
    QString AsString(const char* column) const override;
    double AsDateTime(const char* column) const override;
    QVariant AsVariant(const char* column) const override;
    std::int32_t NextAutoIncValue() const override;

private:
    // The field of a column; the lookup by name is made once per column (the
    // loaders ask for every column of every row).
    udb::TField& Field(const char* column) const;

    udb::TUdbTable& table_;
    QString name_;
    std::string bookmark_;
    mutable std::unordered_map<const char*, udb::TField*> fields_;
};

} // namespace skylore
