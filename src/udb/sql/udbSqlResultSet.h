// TSqlResultSet: the rows of a SELECT as a read-only dataset. The rows are
// held in memory as the query produced them; the dataset's fields are the
// query's columns, with the names and types the query gave them. A Filter
// text is tested on each row, as a table's is.
#pragma once

#include "DbDataSet.h"
#include "udbSqlSelect.h"

#include <memory>

namespace udb {

class TUdbBaseFilterEvaluator;

class TUdbQuery;

class TSqlResultSet : public TDataSet {
public:
    explicit TSqlResultSet(TUdbQuery* query);
    ~TSqlResultSet() override;

    // The query whose result this is.
    TUdbQuery* Query() const { return FQuery; }
    // The query's parameter source.
    TDataSource* MasterDataSource() const override;
    // Replaces the rows (while closed); Open shows them.
    void SetRows(TSqlRows rows);
    void ClearRows() { SetRows({}); }

    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;

protected:
    void InternalOpen() override;
    void InternalClose() override {}
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = RowCount(); }
    TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode) override;
    void InternalSetToRecord(const TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer& buffer) override;
    void InternalPost(TRecordBuffer& buffer) override;
    void InternalDelete() override;
    bool GetFieldData(const TField& field, const TRecordBuffer& buffer, TFieldData& data) override;
    void SetFieldData(const TField& field, TRecordBuffer& buffer, const TFieldData* data) override;
    int GetRecordCount() override;
    int GetRecNo(const TRecordBuffer& buffer) override;
    void InternalSetRecNo(int recNo) override;
    TBookmark GetBookmarkData(const TRecordBuffer& buffer) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    bool GetCanModify() const override { return false; }
    void FilterChanged() override { PrepareFilter(); }

private:
    int RowCount() const { return static_cast<int>(FRows.Rows.size()); }
    // The Filter text for the columns (10051 when it cannot be parsed).
    void PrepareFilter();
    bool Accepts(TRecordBuffer& buffer);
    static int RowOf(const TRecordBuffer& buffer);
    static void SetRow(TRecordBuffer& buffer, int row);

    TUdbQuery* FQuery;
    TSqlRows FRows;
    std::unique_ptr<TUdbBaseFilterEvaluator> FFilter;
    int FCursor = -1; // -1 before the first row, RowCount() after the last
};

} // namespace udb
