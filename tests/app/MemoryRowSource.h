// A table of rows held in memory, readable as the memory tables read an
// engine table.
#pragma once

#include "RowSource.h"

#include <QString>
#include <QVariant>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace skylore::test {

class MemoryRowSource : public TRowSource {
public:
    using Row = std::map<std::string, QVariant>;

    explicit MemoryRowSource(QString name, std::vector<Row> rows = {}) : name_(std::move(name)), rows_(std::move(rows)) {}

    std::vector<Row>& Rows() { return rows_; }
    void SetActive(bool active) { active_ = active; }
    // Reading this column of row `failRow` throws, as a damaged record would.
    void FailAt(std::size_t row) { failRow_ = row; }
    std::int32_t NextAutoInc = 1000;
    int DisableDepth = 0;
    std::size_t Position() const { return pos_; }

    QString ComponentName() const override { return name_; }
    bool Active() const override { return active_; }
    void SaveBookmark() override { bookmark_ = pos_; }
    void RestoreBookmark() override { pos_ = bookmark_; }
    void DisableControls() override { ++DisableDepth; }
    void EnableControls() override { --DisableDepth; }
    void First() override { pos_ = 0; }
    void Next() override { ++pos_; }
    bool Eof() const override { return pos_ >= rows_.size(); }

    bool IsNull(const char* column) const override { return !Get(column).isValid(); }
    std::int32_t AsInteger(const char* column) const override { return Get(column).toInt(); }
    double AsFloat(const char* column) const override { return Get(column).toDouble(); }
    bool AsBoolean(const char* column) const override { return Get(column).toBool(); }
    QString AsString(const char* column) const override { return Get(column).toString(); }
    double AsDateTime(const char* column) const override { return Get(column).toDouble(); }
    QVariant AsVariant(const char* column) const override { return Get(column); }
    std::int32_t NextAutoIncValue() const override { return NextAutoInc; }

    // Reads `row` directly (for mirroring a single posted row).
    void GoTo(std::size_t row) { pos_ = row; }

private:
    QVariant Get(const char* column) const {
        if (pos_ == failRow_)
            throw std::runtime_error("damaged record");
        const auto& row = rows_.at(pos_);
        const auto it = row.find(column);
        return it == row.end() ? QVariant() : it->second;
    }

    QString name_;
    std::vector<Row> rows_;
    std::size_t pos_ = 0, bookmark_ = 0;
    std::size_t failRow_ = static_cast<std::size_t>(-1);
    bool active_ = true;
};

} // namespace skylore::test
