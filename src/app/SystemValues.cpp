#include "SystemValues.h"

#include "Windows1252.h"
#include "udbUdbTable.h"

namespace skylore {

namespace {

std::string Bytes(const QString& text) {
    // Text is stored as Windows-1252; a character without such a form cannot
    // be stored, and the setter answers false.
    auto bytes = EncodeWindows1252(text);
    if (!bytes)
        throw std::invalid_argument("text without a Windows-1252 form");
    return *bytes;
}

} // namespace

bool TSystemValues::FindRow(const QString& key) {
    udb::TField& keyField = table_.FieldByName("Key");
    for (table_.First(); !table_.Eof(); table_.Next())
        if (DecodeWindows1252(keyField.AsString()).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TSystemValues::GetSystemString(const QString& key) {
    if (!FindRow(key))
        return {};
    return DecodeWindows1252(table_.FieldByName("ValueAsString").AsString());
}

std::int32_t TSystemValues::GetSystemInteger(const QString& key) {
    return FindRow(key) ? table_.FieldByName("ValueAsInt").AsInteger() : 0;
}

double TSystemValues::GetSystemDateTime(const QString& key) {
    return FindRow(key) ? table_.FieldByName("ValueAsDateTime").AsDateTime() : 0.0;
}

template <class Assign> bool TSystemValues::SetValue(const QString& key, Assign assign) {
    try {
        if (FindRow(key)) {
            table_.Edit();
        } else {
            table_.Append();
            table_.FieldByName("Key").SetAsString(Bytes(key));
        }
        assign();
        table_.Post();
        return true;
    } catch (const std::exception&) {
        try {
            if (table_.Active() && table_.State() != udb::dsBrowse)
                table_.Cancel();
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool TSystemValues::SetSystemString(const QString& key, const QString& value) {
    return SetValue(key, [&] { table_.FieldByName("ValueAsString").SetAsString(Bytes(value)); });
}

bool TSystemValues::SetSystemInteger(const QString& key, std::int32_t value) {
    return SetValue(key, [&] { table_.FieldByName("ValueAsInt").SetAsInteger(value); });
}

bool TSystemValues::SetSystemDateTime(const QString& key, double value) {
    return SetValue(key, [&] { table_.FieldByName("ValueAsDateTime").SetAsDateTime(value); });
}

} // namespace skylore
