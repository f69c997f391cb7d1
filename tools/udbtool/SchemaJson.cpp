#include "SchemaJson.h"

#include "TextCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>

namespace udbtool {

using namespace udb;

namespace {

[[noreturn]] void Bad(const std::string& what) {
    throw std::runtime_error("schema: " + what);
}

std::string Text(const QJsonObject& object, const char* key, const std::string& where, bool required = true) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) {
        if (required)
            Bad(where + ": \"" + key + "\" is missing");
        return {};
    }
    if (!value.isString())
        Bad(where + ": \"" + key + "\" must be a text");
    const std::string utf8 = value.toString().toStdString();
    auto converted = skylore::Utf8ToWindows1252(utf8);
    if (!converted)
        Bad(where + ": \"" + key + "\" has a character without a Windows-1252 form");
    return *converted;
}

TFieldType ParseType(const std::string& name, const std::string& where) {
    static const std::pair<const char*, TFieldType> kTypes[] = {{"string", ftString},
                                                                {"smallint", ftSmallint},
                                                                {"integer", ftInteger},
                                                                {"word", ftWord},
                                                                {"boolean", ftBoolean},
                                                                {"float", ftFloat},
                                                                {"currency", ftCurrency},
                                                                {"date", ftDate},
                                                                {"time", ftTime},
                                                                {"datetime", ftDateTime},
                                                                {"bytes", ftBytes},
                                                                {"autoinc", ftAutoInc},
                                                                {"blob", ftBlob},
                                                                {"memo", ftMemo},
                                                                {"graphic", ftGraphic},
                                                                {"fmtmemo", ftFmtMemo},
                                                                {"widestring", ftWideString}};
    std::string bare = name;
    if (bare.size() > 2 && strncasecmp(bare.c_str(), "ft", 2) == 0)
        bare = bare.substr(2);
    for (const auto& [text, type] : kTypes)
        if (strcasecmp(text, bare.c_str()) == 0)
            return type;
    Bad(where + ": unknown field type \"" + name + "\"");
}

} // namespace

std::vector<TTableDef> ParseSchemaJson(const std::string& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError)
        Bad("invalid JSON at offset " + std::to_string(error.offset) + ": " +
            error.errorString().toStdString());
    if (!doc.isObject() || !doc.object().value("tables").isArray())
        Bad("the file must be an object with a \"tables\" array");
    std::vector<TTableDef> tables;
    const QJsonArray list = doc.object().value("tables").toArray();
    for (qsizetype t = 0; t < list.size(); ++t) {
        const std::string at = "tables[" + std::to_string(t) + "]";
        if (!list[t].isObject())
            Bad(at + " must be an object");
        const QJsonObject table = list[t].toObject();
        TTableDef def;
        def.TableName = Text(table, "name", at);
        const std::string where = "table " + def.TableName;
        if (!table.value("fields").isArray() || table.value("fields").toArray().isEmpty())
            Bad(where + ": \"fields\" must be a non-empty array");
        for (const QJsonValue& item : table.value("fields").toArray()) {
            if (!item.isObject())
                Bad(where + ": every field must be an object");
            const QJsonObject field = item.toObject();
            const std::string name = Text(field, "name", where);
            const std::string fieldWhere = where + ", field " + name;
            const TFieldType type = ParseType(Text(field, "type", fieldWhere), fieldWhere);
            const QJsonValue size = field.value("size");
            if (!size.isUndefined() && !size.isDouble())
                Bad(fieldWhere + ": \"size\" must be a number");
            const int sizeValue = size.toInt(0);
            if ((type == ftString || type == ftWideString || type == ftBytes) && sizeValue <= 0)
                Bad(fieldWhere + ": \"size\" is needed for this type");
            if (sizeValue < 0)
                Bad(fieldWhere + ": \"size\" must not be negative");
            def.InternalFields.AddField(name, type, static_cast<uint32_t>(sizeValue),
                                        field.value("required").toBool(false));
        }
        const QJsonValue indexes = table.value("indexes");
        if (!indexes.isUndefined() && !indexes.isArray())
            Bad(where + ": \"indexes\" must be an array");
        for (const QJsonValue& item : indexes.toArray()) {
            if (!item.isObject())
                Bad(where + ": every index must be an object");
            const QJsonObject index = item.toObject();
            TInternalIndexDef idx;
            idx.IndexName = Text(index, "name", where, false);
            const std::string indexWhere = where + ", index " + idx.IndexName;
            idx.Fields = Text(index, "fields", indexWhere);
            idx.DescFields = Text(index, "descFields", indexWhere, false);
            idx.CaseInsFields = Text(index, "caseInsFields", indexWhere, false);
            const QJsonValue options = index.value("options");
            if (!options.isUndefined() && !options.isArray())
                Bad(indexWhere + ": \"options\" must be an array");
            for (const QJsonValue& option : options.toArray()) {
                const std::string o = option.toString().toStdString();
                if (strcasecmp(o.c_str(), "primary") == 0)
                    idx.Primary = idx.Unique = true;
                else if (strcasecmp(o.c_str(), "unique") == 0)
                    idx.Unique = true;
                else if (strcasecmp(o.c_str(), "descending") == 0)
                    idx.Descending = true;
                else if (strcasecmp(o.c_str(), "caseinsensitive") == 0)
                    idx.CaseInsensitive = true;
                else
                    Bad(indexWhere + ": unknown option \"" + o + "\"");
            }
            def.InternalIndexDefs.push_back(idx);
        }
        const QJsonValue compression = table.value("blobCompression");
        def.BlobCompression = compression.toBool(false);
        tables.push_back(std::move(def));
    }
    return tables;
}

std::vector<TTableDef> ReadSchemaFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the schema file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseSchemaJson(text.str());
}

} // namespace udbtool
