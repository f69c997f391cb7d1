// Data-bound controls for the editors: each control shows one field of a
// dataset's current record and writes what the user types straight into it,
// putting the record into edit state first (an empty table gets a new record,
// as editing an empty dataset does). Moves, posts and cancels reload every
// control.
//
// Text fields hold Windows-1252 bytes; a character the log cannot store is
// refused with a message and the control shows the stored value again.
#pragma once

#include "DbDataSource.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

namespace udb {
class TDataSet;
class TField;
} // namespace udb

namespace skylore {

class Prompt;

// The first character of the text that Windows-1252 has no byte for;
// empty when every character has one.
QString UnstorableCharacter(const QString& text);

// One entry of a lookup list: the key stored in the field and the text shown.
using TLookupItems = std::vector<std::pair<std::int32_t, QString>>;

class TDataBinder : public QObject {
public:
    TDataBinder(udb::TDataSet& dataSet, Prompt& prompt, QObject* parent = nullptr);
    ~TDataBinder() override;

    udb::TDataSet& DataSet() const { return dataSet_; }

    void BindText(QLineEdit* edit, const char* field);
    void BindMemo(QPlainTextEdit* edit, const char* field);
    // A date in the short date format; empty is no date. A text that is no
    // date is replaced by the stored value when the edit is left.
    void BindDate(QLineEdit* edit, const char* field);
    void BindCheck(QCheckBox* box, const char* field);
    void BindInteger(QSpinBox* box, const char* field);
    void BindFloat(QDoubleSpinBox* box, const char* field);
    // A fixed list of texts; the field stores the chosen text.
    void BindChoice(QComboBox* box, const char* field);
    // A list of records of another table; the field stores the chosen key.
    // `items` is asked again by ReloadLookups.
    void BindLookup(QComboBox* box, const char* field, std::function<TLookupItems()> items);

    // Every control from the current record.
    void Refresh();
    // The lists of the lookup controls asked again, then Refresh.
    void ReloadLookups();

    // Called after the dataset moved, posted, cancelled or changed as a whole.
    std::function<void()> OnDataSetChanged;
    // Called when an operation on the dataset failed (the caller shows it).
    std::function<void(const std::exception&)> OnError;

private:
    struct TBinding {
        QWidget* Widget;
        std::string Field;
        std::function<void()> Load;
        std::function<TLookupItems()> Items; // lookups only
    };
    class TLink;

    udb::TField* Field(const TBinding& b) const;
    void Load(const TBinding& b);
    // Puts the record into edit state and runs the write; false when the
    // dataset refused (the control is reloaded then).
    bool Write(TBinding& b, const std::function<void(udb::TField&)>& write);
    TBinding& Add(QWidget* widget, const char* field);

    udb::TDataSet& dataSet_;
    Prompt& prompt_;
    udb::TDataSource source_;
    std::unique_ptr<TLink> link_; // after source_: detaches before it goes
    std::vector<std::unique_ptr<TBinding>> bindings_;
    bool loading_ = false;
    bool writing_ = false;
    bool changedWhileWriting_ = false;
};

} // namespace skylore
