// A dataset over a vector of rows, for testing the framework the way the
// engine's table will use it: a cursor with cracks before the first and after
// the last row, buffers holding a row image, bookmarks made of the row id and
// a one-condition filter text ("Field=value").
#pragma once

#include "DbDataSet.h"
#include "DbFields.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace udbtest {

using namespace udb;

// One column of the in-memory table. InternalOpen turns the columns, in order, into field defs, so
// column i is field number i + 1 and slot i of every TRow's Values.
struct TColumn {
    std::string Name;
    TFieldType Type;
    int Size = 0;
    bool Required = false;
};

// Id is the row's stable key, used by bookmarks, InternalSetToRecord and posting an edit. It
// starts at 1, so the id 0 of a fresh buffer matches no stored row. Values holds one optional per
// column, and nullopt is a null field.
struct TRow {
    int64_t Id = 0;
    std::vector<std::optional<TFieldData>> Values;
};

// The cursor FCursor is -1 on the crack before the first row, Rows.size() on the crack after the
// last, and otherwise a physical index into Rows, whatever the filter hides.
class TMemoryDataSet : public TDataSet {
public:
    explicit TMemoryDataSet(std::vector<TColumn> columns) : FColumns(std::move(columns)) {}
    // Close runs from here while the derived members still exist, since they are destroyed only
    // after this body.
    ~TMemoryDataSet() override { Close(); }

    // Tests may read and change the rows directly; indexes here are storage positions, not record
    // numbers.
    std::vector<TRow> Rows;
    bool StorageReadOnly = false;
    // Called at the start of every post; throw from it to make the storage fail.
    std::function<void()> OnStoragePost;
    // Called before the erase; throwing from it leaves the row stored.
    std::function<void()> OnStorageDelete;
    // Called before the buffer is loaded from the stored row; throwing leaves the buffer
    // untouched.
    std::function<void()> OnStorageEdit;
    int CancelCalls = 0; // InternalCancel, where the engine releases its record lock

    // Adds a stored row; values are given as text through a field of the column's type.
    void AddRow(std::vector<std::optional<TFieldData>> values) {
        // Pads missing trailing values with nulls and drops extra ones, so every row has exactly
        // one slot per column, which Encode and Decode rely on.
        values.resize(FColumns.size());
        // FNextId is shared with inserts by post and only grows, so ids are never reused within
        // one dataset, even after deletes.
        Rows.push_back(TRow{FNextId++, std::move(values)});
    }

    // The stored value of a row as the field would read it: for tests that check what was written.
    std::optional<TFieldData> Stored(size_t row, const std::string& column) const {
        // Linear search by exact name; the first match wins. Rows.at throws std::out_of_range for
        // a bad row index.
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Name == column)
                return Rows.at(row).Values[i];
        // An unknown column gives the same nullopt as a stored null.
        return std::nullopt;
    }

    bool BookmarkValid(const TBookmark& bookmark) override {
        // Accepts only the 8-byte form GetBookmarkData makes, and only while that id is still in
        // Rows. The filter is not consulted.
        return bookmark.size() == 8 && PositionOf(IdOf(bookmark)) >= 0;
    }

protected:
    void InternalOpen() override {
        FieldDefs().Clear();
        for (const TColumn& c : FColumns)
            FieldDefs().Add(c.Name, c.Type, c.Size, c.Required);
        FCursor = -1;
        // The filter text is parsed on open, so an invalid filter makes the open throw.
        ApplyFilterText();
    }
    void InternalClose() override { FCursor = -1; }
    // First and Last only park on a crack: gmNext from -1 then reaches the first accepted row, and
    // gmPrior from Rows.size() reaches the last.
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = static_cast<int>(Rows.size()); }

    TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode) override {
        const int n = static_cast<int>(Rows.size());
        switch (mode) {
        case gmCurrent:
            // gmCurrent reloads the row under the cursor. A crack, or a row the filter now
            // rejects, gives grEOF without moving.
            return FCursor >= 0 && FCursor < n && Accept(FCursor, buffer) ? grOK : grEOF;
        case gmNext:
            // Skips rejected rows. With 3 rows, the cursor at 1 and row 2 rejected, row 2 fails,
            // the cursor goes to 3 (the EOF crack) and grEOF is returned.
            for (int c = FCursor + 1; c < n; ++c)
                if (Accept(c, buffer)) {
                    FCursor = c;
                    return grOK;
                }
            FCursor = n;
            return grEOF;
        case gmPrior:
            // std::min clamps a cursor past the end, such as one left beyond Rows.size() after
            // deletes, so the scan starts at the last row: n = 3, FCursor = 5 gives c = 2.
            for (int c = std::min(FCursor, n) - 1; c >= 0; --c)
                if (Accept(c, buffer)) {
                    FCursor = c;
                    return grOK;
                }
            FCursor = -1;
            return grBOF;
        }
        return grEOF;
    }

    void InternalSetToRecord(const TRecordBuffer& buffer) override {
        // An id no longer stored leaves the cursor on the BOF crack (-1).
        FCursor = PositionOf(Decode(buffer).Id);
    }

    void InternalInitRecord(TRecordBuffer& buffer) override {
        TRow row;
        row.Values.resize(FColumns.size());
        // A fresh record has id 0 and every column null.
        buffer.Data = Encode(row);
    }

    // Only remembered here; InternalPost decides where the row goes.
    void InternalInsert(bool append) override { FAppend = append; }

    void InternalEdit(TRecordBuffer& buffer) override {
        if (OnStorageEdit)
            OnStorageEdit();
        // Precondition: the cursor is on a row; on a crack Rows.at throws.
        buffer.Data = Encode(Rows.at(static_cast<size_t>(FCursor))); // starts from the stored row
    }

    void InternalPost(TRecordBuffer& buffer) override {
        if (OnStoragePost)
            OnStoragePost();
        TRow row = Decode(buffer);
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Type == ftAutoInc && !row.Values[i]) {
                int32_t next = FNextAutoInc++;
                row.Values[i] = TFieldData(sizeof next);
                std::memcpy(row.Values[i]->data(), &next, sizeof next);
            }
        if (State() == dsInsert) {
            row.Id = FNextId++;
            // A new row goes before the current one unless it is an append or the cursor sits on a
            // crack; then it goes at the end. With 3 rows and the cursor at 1, the row lands at
            // index 1, the old rows shift down, and the cursor points at the new row.
            const bool atEnd = FAppend || FCursor < 0 || FCursor >= static_cast<int>(Rows.size());
            FCursor = atEnd ? static_cast<int>(Rows.size()) : FCursor;
            Rows.insert(Rows.begin() + FCursor, row);
        } else {
            // An edit finds its row by the id in the buffer, not by the cursor; an id no longer
            // stored makes Rows.at throw.
            FCursor = PositionOf(row.Id);
            Rows.at(static_cast<size_t>(FCursor)) = row;
        }
        // Re-encoded so the buffer shows the assigned id and autoinc values.
        buffer.Data = Encode(row);
    }

    void InternalCancel() override { ++CancelCalls; }

    void InternalDelete() override {
        if (OnStorageDelete)
            OnStorageDelete();
        // Precondition: the cursor is on a row. Afterwards it indexes the following row or the EOF
        // crack.
        Rows.erase(Rows.begin() + FCursor);
    }

    bool GetFieldData(const TField& field, const TRecordBuffer& buffer, TFieldData& data) override {
        TRow row = Decode(buffer);
        // FieldNo is 1-based. Every call decodes the whole buffer.
        const auto& value = row.Values.at(static_cast<size_t>(field.FieldNo() - 1));
        if (!value)
            return false;
        data = *value;
        return true;
    }

    void SetFieldData(const TField& field, TRecordBuffer& buffer, const TFieldData* data) override {
        TRow row = Decode(buffer);
        auto& value = row.Values.at(static_cast<size_t>(field.FieldNo() - 1));
        // A null data pointer stores a null.
        value = data ? std::optional<TFieldData>(*data) : std::nullopt;
        buffer.Data = Encode(row);
    }

    int GetRecordCount() override {
        int count = 0;
        TRecordBuffer buffer;
        for (int c = 0; c < static_cast<int>(Rows.size()); ++c)
            count += Accept(c, buffer) ? 1 : 0;
        return count;
    }

    // Counts 1-based among accepted rows in storage order. With ids 1, 2 and 3 and id 2 filtered
    // out, id 3 is record 2. A row that is gone or rejected gives -1.
    int GetRecNo(const TRecordBuffer& buffer) override {
        const int64_t id = Decode(buffer).Id;
        int recNo = 0;
        TRecordBuffer scratch;
        for (int c = 0; c < static_cast<int>(Rows.size()); ++c) {
            if (!Accept(c, scratch))
                continue;
            ++recNo;
            if (Rows[static_cast<size_t>(c)].Id == id)
                return recNo;
        }
        return -1;
    }

    void InternalSetRecNo(int recNo) override {
        TRecordBuffer scratch;
        for (int c = 0; c < static_cast<int>(Rows.size()); ++c)
            if (Accept(c, scratch) && --recNo == 0) {
                FCursor = c;
                return;
            }
        DatabaseError("Record number out of range");
    }

    TBookmark GetBookmarkData(const TRecordBuffer& buffer) override {
        // Big-endian, so that bookmarks compare in id order byte by byte.
        uint64_t id = static_cast<uint64_t>(Decode(buffer).Id);
        TBookmark bookmark(8, '\0');
        // The lowest byte is written last: id 1 gives seven zero bytes, then 0x01.
        for (int i = 7; i >= 0; --i, id >>= 8)
            bookmark[static_cast<size_t>(i)] = static_cast<char>(id & 0xFF);
        return bookmark;
    }

    void InternalGotoBookmark(const TBookmark& bookmark) override {
        // Moves to the row's storage position even when the filter would hide it.
        const int pos = PositionOf(IdOf(bookmark));
        if (pos < 0)
            DatabaseError("Bookmark not found");
        FCursor = pos;
    }

    // StorageReadOnly affects only this answer.
    bool GetCanModify() const override { return !StorageReadOnly; }

    // Reparses on every filter change, so a bad filter text throws from here.
    void FilterChanged() override { ApplyFilterText(); }

private:
    // Folds bytes most significant first, the inverse of GetBookmarkData for 8 bytes. Any length
    // is accepted here; for longer input the earlier bytes shift out.
    static int64_t IdOf(const TBookmark& bookmark) {
        uint64_t id = 0;
        for (char c : bookmark)
            id = (id << 8) | static_cast<unsigned char>(c);
        return static_cast<int64_t>(id);
    }

    int PositionOf(int64_t id) const {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Id == id)
                return static_cast<int>(i);
        return -1;
    }

    void ApplyFilterText() {
        // Reset first, so a filter that is off or empty, or that fails below, leaves no column
        // filter in place.
        FFilterColumn = -1;
        if (!Filtered() || Filter().empty())
            return;
        // Only "Field=value" is accepted. The text before the first '=' must equal a column name
        // exactly, and everything after it, including further '=' and blanks, is the value:
        // "Name=Smith" filters column Name on "Smith".
        const size_t eq = Filter().find('=');
        if (eq == std::string::npos)
            DatabaseError("Invalid filter/filter expression");
        const std::string name = Filter().substr(0, eq);
        // The loop does not stop at a match, so with duplicate names the last one wins.
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Name == name)
                FFilterColumn = static_cast<int>(i);
        if (FFilterColumn < 0)
            DatabaseError("Invalid filter/filter expression");
        // Compared later byte for byte with the stored bytes, so it matches values stored through
        // Text() exactly.
        FFilterValue = Filter().substr(eq + 1);
    }

    // Loads the row into the buffer and answers whether it passes the filter text and OnFilterRecord.
    bool Accept(int position, TRecordBuffer& buffer) {
        const TRow& row = Rows[static_cast<size_t>(position)];
        if (FFilterColumn >= 0) {
            const auto& v = row.Values[static_cast<size_t>(FFilterColumn)];
            // A null in the filter column is always rejected. On this path the buffer is not
            // refilled.
            if (!v || std::string(v->begin(), v->end()) != FFilterValue)
                return false;
        }
        buffer.Data = Encode(row);
        // FilterAccepts sees the row image just loaded.
        return FilterAccepts(buffer);
    }

    // Row image: id, then per column a null flag, a length and the bytes.
    static TFieldData Encode(const TRow& row) {
        // Native byte order throughout. Id 3 with values {"ab", null} encodes as 8 id bytes, then
        // 1, length 2 in 4 bytes, 'a' and 'b', then 0 and a zero length in 4 bytes: 20 bytes in
        // all.
        TFieldData out(8);
        std::memcpy(out.data(), &row.Id, 8);
        for (const auto& v : row.Values) {
            out.push_back(v ? 1 : 0);
            uint32_t len = v ? static_cast<uint32_t>(v->size()) : 0;
            const auto* p = reinterpret_cast<const uint8_t*>(&len);
            out.insert(out.end(), p, p + 4);
            if (v)
                out.insert(out.end(), v->begin(), v->end());
        }
        return out;
    }

    TRow Decode(const TRecordBuffer& buffer) const {
        TRow row;
        const TFieldData& in = buffer.Data;
        // Decodes exactly as many columns as FColumns, so the buffer must come from Encode over
        // the same columns. A truncated buffer makes in.at throw std::out_of_range.
        if (in.size() < 8)
            DatabaseError("Empty record buffer");
        std::memcpy(&row.Id, in.data(), 8);
        size_t pos = 8;
        for (size_t i = 0; i < FColumns.size(); ++i) {
            const bool present = in.at(pos) != 0;
            uint32_t len = 0;
            std::memcpy(&len, &in.at(pos + 1), 4);
            pos += 5;
            if (present)
                row.Values.emplace_back(TFieldData(in.begin() + static_cast<long>(pos),
                                                   in.begin() + static_cast<long>(pos + len)));
            else
                row.Values.emplace_back(std::nullopt);
            pos += len;
        }
        return row;
    }

    std::vector<TColumn> FColumns;
    int FCursor = -1;
    // Set by InternalInsert and read only by InternalPost.
    bool FAppend = false;
    int64_t FNextId = 1;
    int32_t FNextAutoInc = 1;
    // -1 means no filter text applies; otherwise it is an index into FColumns.
    int FFilterColumn = -1;
    std::string FFilterValue;
};

// Native data helpers for filling rows.
inline TFieldData Text(const std::string& s) {
    // The string's bytes without a terminator, which is the form the filter text compares against.
    return TFieldData(s.begin(), s.end());
}
inline TFieldData Int32(int32_t v) {
    // Native byte order, the same as the autoinc values post writes, so the two compare equal byte
    // for byte.
    TFieldData d(4);
    std::memcpy(d.data(), &v, 4);
    return d;
}
inline TFieldData Float64(double v) {
    TFieldData d(8);
    std::memcpy(d.data(), &v, 8);
    return d;
}

} // namespace udbtest
