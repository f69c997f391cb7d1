#include "UdbRowSource.h"

#include "Windows1252.h"
#include "udbUdbTable.h"

namespace skylore {

TUdbRowSource::TUdbRowSource(udb::TUdbTable& table, QString componentName)
    : table_(table), name_(std::move(componentName)) {}

bool TUdbRowSource::Active() const {
    return table_.Active();
}

void TUdbRowSource::SaveBookmark() {
    bookmark_ = table_.GetBookmark();
}

void TUdbRowSource::RestoreBookmark() {
    if (!bookmark_.empty() && table_.BookmarkValid(bookmark_))
        table_.GotoBookmark(bookmark_);
}

void TUdbRowSource::DisableControls() {
    table_.DisableControls();
}
void TUdbRowSource::EnableControls() {
    table_.EnableControls();
}
void TUdbRowSource::First() {
    table_.First();
}
void TUdbRowSource::Next() {
    table_.Next();
}
bool TUdbRowSource::Eof() const {
    return table_.Eof();
}

udb::TField& TUdbRowSource::Field(const char* column) const {
    auto it = fields_.find(column);
    if (it == fields_.end())
        it = fields_.emplace(column, &table_.FieldByName(column)).first;
    return *it->second;
}

bool TUdbRowSource::IsNull(const char* column) const {
    return Field(column).IsNull();
}
std::int32_t TUdbRowSource::AsInteger(const char* column) const {
    return Field(column).AsInteger();
}
double TUdbRowSource::AsFloat(const char* column) const {
    return Field(column).AsFloat();
}
bool TUdbRowSource::AsBoolean(const char* column) const {
    return Field(column).AsBoolean();
}
double TUdbRowSource::AsDateTime(const char* column) const {
    return Field(column).AsDateTime();
}

QString TUdbRowSource::AsString(const char* column) const {
    const udb::TField& field = Field(column);
    if (field.IsNull())
        return {};
    return DecodeWindows1252(field.AsString());
}

QVariant TUdbRowSource::AsVariant(const char* column) const {
    const udb::TField& field = Field(column);
    if (field.IsNull())
        return {};
    switch (field.DataType()) {
    case udb::ftString:
    case udb::ftMemo:
    case udb::ftFmtMemo:
        return DecodeWindows1252(field.AsString());
    case udb::ftBlob:
    case udb::ftGraphic:
    case udb::ftBytes: {
        const udb::TBytes bytes = field.AsBytes();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    case udb::ftBoolean:
        return field.AsBoolean();
    case udb::ftFloat:
    case udb::ftCurrency:
    case udb::ftDate:
    case udb::ftTime:
    case udb::ftDateTime:
        return field.AsFloat();
    default:
        return field.AsInteger();
    }
}

std::int32_t TUdbRowSource::NextAutoIncValue() const {
    return table_.NextAutoIncValue();
}

} // namespace skylore
