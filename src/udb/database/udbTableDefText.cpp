#include "udbTableDefText.h"

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <vector>

namespace udb {

namespace {

// ---- writing ------------------------------------------------------------

std::string Quote(std::string_view text) {
    // Printable ASCII goes between quotes (a quote doubled); any other byte as
    // #nnn, so that the text survives any line handling.
    std::string out;
    bool inQuotes = false;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            if (!inQuotes) {
                out += '\'';
                inQuotes = true;
            }
            out += static_cast<char>(c);
            if (c == '\'')
                out += '\'';
        } else {
            if (inQuotes) {
                out += '\'';
                inQuotes = false;
            }
            out += '#';
            out += std::to_string(c);
        }
    }
    if (inQuotes)
        out += '\'';
    if (out.empty())
        out = "''";
    return out;
}

std::string FloatText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

class TWriter {
public:
    void Prop(std::string_view name, const std::string& value) {
        Indent();
        FOut.append(name).append(" = ").append(value).append("\n");
    }
    void Str(std::string_view name, std::string_view value) { Prop(name, Quote(value)); }
    void Int(std::string_view name, int64_t value) { Prop(name, std::to_string(value)); }
    void Bool(std::string_view name, bool value) { Prop(name, BoolText(value)); }
    void Float(std::string_view name, double value) { Prop(name, FloatText(value)); }

    template <class T, class F>
    void Collection(std::string_view name, const std::vector<T>& items, F writeItem) {
        Indent();
        FOut.append(name).append(" = <");
        if (items.empty()) {
            FOut.append(">\n");
            return;
        }
        FOut.append("\n");
        FDepth += 1;
        for (size_t i = 0; i < items.size(); ++i) {
            Indent();
            FOut.append("item\n");
            FDepth += 1;
            writeItem(items[i]);
            FDepth -= 1;
            Indent();
            FOut.append(i + 1 == items.size() ? "end>\n" : "end\n");
        }
        FDepth -= 1;
    }

    void Line(std::string_view text) {
        Indent();
        FOut.append(text).append("\n");
    }
    void Push() { FDepth += 1; }
    void Pop() { FDepth -= 1; }
    std::string Take() { return std::move(FOut); }

private:
    void Indent() { FOut.append(static_cast<size_t>(FDepth) * 2, ' '); }
    std::string FOut;
    int FDepth = 0;
};

const char* EncryptionText(TEncryptionLevel level) {
    switch (level) {
    case TEncryptionLevel::encWeak:
        return "encWeak";
    case TEncryptionLevel::encStrong:
        return "encStrong";
    case TEncryptionLevel::encNone:
        break;
    }
    return "encNone";
}

// ---- reading ------------------------------------------------------------

struct TNodeValue;
using TItem = std::vector<std::pair<std::string, TNodeValue>>;

struct TNodeValue {
    std::string Scalar; // the value as read (strings unquoted)
    bool IsString = false;
    bool IsCollection = false;
    std::vector<TItem> Items;
};

class TParser {
public:
    explicit TParser(std::string_view text) : FText(text) {}

    TItem ParseObject() {
        ExpectWord("object");
        std::string className = Word();
        if (strcasecmp(className.c_str(), "TTableDef") != 0)
            Fail("unexpected object class " + className);
        TItem props = ParseProperties(false);
        SkipBlanks();
        if (FPos != FText.size())
            Fail("text after the end of the object");
        return props;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw ETableDefText("table definition text, offset " + std::to_string(FPos) + ": " + what);
    }

    void SkipBlanks() {
        while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= ' ')
            ++FPos;
    }

    static bool IsWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-' || c == '+';
    }

    std::string Word() {
        SkipBlanks();
        size_t start = FPos;
        while (FPos < FText.size() && IsWordChar(FText[FPos]))
            ++FPos;
        if (start == FPos)
            Fail("a name was expected");
        return std::string(FText.substr(start, FPos - start));
    }

    void ExpectWord(const char* word) {
        std::string w = Word();
        if (strcasecmp(w.c_str(), word) != 0)
            Fail(std::string("'") + word + "' was expected");
    }

    bool PeekChar(char c) {
        SkipBlanks();
        return FPos < FText.size() && FText[FPos] == c;
    }

    // Properties up to "end" (and, inside a collection, "end>" or "end").
    TItem ParseProperties(bool inCollection) {
        TItem props;
        for (int guard = 0;; ++guard) {
            if (guard > 100000)
                Fail("too many properties");
            SkipBlanks();
            if (FPos >= FText.size())
                Fail("unexpected end of text");
            std::string name = Word();
            if (strcasecmp(name.c_str(), "end") == 0) {
                (void)inCollection;
                return props;
            }
            SkipBlanks();
            if (FPos >= FText.size() || FText[FPos] != '=')
                Fail("'=' was expected after " + name);
            ++FPos;
            props.emplace_back(name, ParseValue());
        }
    }

    TNodeValue ParseValue() {
        SkipBlanks();
        if (FPos >= FText.size())
            Fail("a value was expected");
        TNodeValue value;
        char c = FText[FPos];
        if (c == '\'' || c == '#') {
            value.IsString = true;
            value.Scalar = ParseString();
            return value;
        }
        if (c == '<') {
            ++FPos;
            value.IsCollection = true;
            if (PeekChar('>')) {
                ++FPos;
                return value;
            }
            for (;;) {
                ExpectWord("item");
                value.Items.push_back(ParseProperties(true));
                if (PeekChar('>')) {
                    ++FPos;
                    return value;
                }
                if (value.Items.size() > 100000)
                    Fail("too many items");
            }
        }
        value.Scalar = Word();
        return value;
    }

    std::string ParseString() {
        std::string out;
        for (;;) {
            if (FPos < FText.size() && FText[FPos] == '\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size())
                        Fail("unterminated string");
                    char c = FText[FPos++];
                    if (c == '\'') {
                        if (FPos < FText.size() && FText[FPos] == '\'') {
                            out += '\'';
                            ++FPos;
                            continue;
                        }
                        break;
                    }
                    out += c;
                }
            } else if (FPos < FText.size() && FText[FPos] == '#') {
                ++FPos;
                size_t start = FPos;
                while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9')
                    ++FPos;
                int code = 0;
                auto r = std::from_chars(FText.data() + start, FText.data() + FPos, code);
                if (start == FPos || r.ec != std::errc() || code < 0 || code > 255)
                    Fail("invalid character code");
                out += static_cast<char>(code);
            } else {
                return out;
            }
        }
    }

    std::string_view FText;
    size_t FPos = 0;
};

[[noreturn]] void BadValue(const std::string& name, const std::string& value) {
    throw ETableDefText("table definition text: invalid value '" + value + "' of " + name);
}

int64_t ToInt(const std::string& name, const TNodeValue& v) {
    int64_t out = 0;
    auto r = std::from_chars(v.Scalar.data(), v.Scalar.data() + v.Scalar.size(), out);
    if (v.IsString || v.IsCollection || r.ec != std::errc() || r.ptr != v.Scalar.data() + v.Scalar.size())
        BadValue(name, v.Scalar);
    return out;
}

int32_t ToInt32(const std::string& name, const TNodeValue& v) {
    int64_t out = ToInt(name, v);
    if (out < INT32_MIN || out > INT32_MAX)
        BadValue(name, v.Scalar);
    return static_cast<int32_t>(out);
}

uint32_t ToUInt32(const std::string& name, const TNodeValue& v) {
    int64_t out = ToInt(name, v);
    if (out < 0 || out > UINT32_MAX)
        BadValue(name, v.Scalar);
    return static_cast<uint32_t>(out);
}

double ToFloat(const std::string& name, const TNodeValue& v) {
    double out = 0;
    auto r = std::from_chars(v.Scalar.data(), v.Scalar.data() + v.Scalar.size(), out);
    if (v.IsString || v.IsCollection || r.ec != std::errc() || r.ptr != v.Scalar.data() + v.Scalar.size())
        BadValue(name, v.Scalar);
    return out;
}

bool ToBool(const std::string& name, const TNodeValue& v) {
    if (!v.IsString && strcasecmp(v.Scalar.c_str(), "True") == 0)
        return true;
    if (!v.IsString && strcasecmp(v.Scalar.c_str(), "False") == 0)
        return false;
    BadValue(name, v.Scalar);
}

const std::string& ToStr(const std::string& name, const TNodeValue& v) {
    if (!v.IsString)
        BadValue(name, v.Scalar);
    return v.Scalar;
}

TFieldType ToFieldType(const std::string& name, const TNodeValue& v) {
    for (int code = 0; code < 256; ++code) {
        auto type = static_cast<TFieldType>(code);
        if (strcasecmp(FieldTypeText(type).c_str(), v.Scalar.c_str()) == 0 &&
            (code == 0 || FieldTypeText(type) != "ftUnknown"))
            return type;
    }
    BadValue(name, v.Scalar);
}

bool Is(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

void ReadField(const TItem& item, TInternalFieldItem& f) {
    for (const auto& [n, v] : item) {
        if (Is(n, "FieldName"))
            f.FieldName = ToStr(n, v);
        else if (Is(n, "FieldNo"))
            f.FieldNo = ToInt32(n, v);
        else if (Is(n, "FieldIndex"))
            f.FieldIndex = ToInt32(n, v);
        else if (Is(n, "DataType"))
            f.DataType = ToFieldType(n, v);
        else if (Is(n, "FieldSize"))
            f.FieldSize = ToUInt32(n, v);
        else if (Is(n, "NumDecimalPlaces"))
            f.NumDecimalPlaces = ToInt32(n, v);
        else if (Is(n, "DataOffset"))
            f.DataOffset = ToUInt32(n, v);
        else if (Is(n, "NullFlagOffset"))
            f.NullFlagOffset = ToUInt32(n, v);
        else if (Is(n, "IsVariable"))
            f.IsVariable = ToBool(n, v);
        else if (Is(n, "SizeMarkerOffset"))
            f.SizeMarkerOffset = ToUInt32(n, v);
        else if (Is(n, "TextValue"))
            f.TextValue = ToStr(n, v);
        else if (Is(n, "Required"))
            f.Required = ToBool(n, v);
        else if (Is(n, "FieldGeneratorID"))
            f.FieldGeneratorID = ToInt32(n, v);
        else if (Is(n, "Hidden"))
            f.Hidden = ToBool(n, v);
        else if (Is(n, "CompressionMode"))
            f.CompressionMode = ToInt32(n, v);
    }
}

void ReadKeyField(const TItem& item, TKeyFieldItem& k) {
    for (const auto& [n, v] : item) {
        if (Is(n, "FieldName"))
            k.FieldName = ToStr(n, v);
        else if (Is(n, "DataType"))
            k.DataType = ToFieldType(n, v);
        else if (Is(n, "FieldSize"))
            k.FieldSize = ToUInt32(n, v);
        else if (Is(n, "CaseInsensitive"))
            k.CaseInsensitive = ToBool(n, v);
        else if (Is(n, "Descending"))
            k.Descending = ToBool(n, v);
        else if (Is(n, "IsVariable"))
            k.IsVariable = ToBool(n, v);
        else if (Is(n, "RecBufOffset"))
            k.RecBufOffset = ToUInt32(n, v);
        else if (Is(n, "NullFlagOffset"))
            k.NullFlagOffset = ToUInt32(n, v);
        else if (Is(n, "SizeMarkerOffset"))
            k.SizeMarkerOffset = ToUInt32(n, v);
        else if (Is(n, "PhysicalFieldNo"))
            k.PhysicalFieldNo = ToInt32(n, v);
        else if (Is(n, "IndexName"))
            k.IndexName = ToStr(n, v);
        else if (Is(n, "Hidden"))
            k.Hidden = ToBool(n, v);
        else if (Is(n, "KeyIndex"))
            k.KeyIndex = ToInt32(n, v);
    }
}

void ReadIndexDef(const TItem& item, TInternalIndexDef& d) {
    for (const auto& [n, v] : item) {
        if (Is(n, "IndexName"))
            d.IndexName = ToStr(n, v);
        else if (Is(n, "Fields"))
            d.Fields = ToStr(n, v);
        else if (Is(n, "CaseInsFields"))
            d.CaseInsFields = ToStr(n, v);
        else if (Is(n, "DescFields"))
            d.DescFields = ToStr(n, v);
        else if (Is(n, "CaseInsensitive"))
            d.CaseInsensitive = ToBool(n, v);
        else if (Is(n, "Descending"))
            d.Descending = ToBool(n, v);
        else if (Is(n, "Unique"))
            d.Unique = ToBool(n, v);
        else if (Is(n, "Primary"))
            d.Primary = ToBool(n, v);
        else if (Is(n, "Hidden"))
            d.Hidden = ToBool(n, v);
        else if (Is(n, "Maintained"))
            d.Maintained = ToBool(n, v);
        else if (Is(n, "Memory"))
            d.Memory = ToBool(n, v);
        else if (Is(n, "MaximumKeySize"))
            d.MaximumKeySize = ToUInt32(n, v);
        else if (Is(n, "KeyDataOffset"))
            d.KeyDataOffset = ToUInt32(n, v);
        else if (Is(n, "IndexPageSize"))
            d.IndexPageSize = ToUInt32(n, v);
        else if (Is(n, "IndexSequence"))
            d.IndexSequence = ToInt32(n, v);
        else if (Is(n, "IndexKeyType")) {
            if (Is(v.Scalar, "ikFixed"))
                d.IndexKeyType = TIndexKeyType::ikFixed;
            else if (Is(v.Scalar, "ikMinStringLen"))
                d.IndexKeyType = TIndexKeyType::ikMinStringLen;
            else
                BadValue(n, v.Scalar);
        }
    }
}

const std::vector<TItem>& ToItems(const std::string& name, const TNodeValue& v) {
    if (!v.IsCollection)
        BadValue(name, v.Scalar);
    return v.Items;
}

} // namespace

std::string WriteTableDefText(const TTableDef& def) {
    TWriter w;
    w.Line("object TTableDef");
    w.Push();
    w.Int("TableID", def.TableID);
    w.Int("OwnerFlag", def.OwnerFlag);
    w.Str("TableName", def.TableName);
    w.Str("AltName", def.AltName);
    w.Str("Version", def.Version);
    w.Float("CreationDate", def.CreationDate);
    w.Float("LastModDate", def.LastModDate);
    w.Str("CreatedBy", def.CreatedBy);
    w.Str("Password", def.Password);
    w.Bool("Encrypted", def.Encrypted);
    w.Int("SecurityLevel", def.SecurityLevel);
    w.Bool("Memory", def.Memory);
    w.Int("RecordSize", def.RecordSize);
    w.Int("DefaultBlobSize", def.DefaultBlobSize);
    w.Bool("UsesBlobs", def.UsesBlobs);
    w.Int("SortOrder", def.SortOrder);
    w.Bool("InternalTable", def.InternalTable);
    w.Prop("EncryptionLevel", EncryptionText(def.EncryptionLevel));
    w.Collection("KeyFields", def.KeyFields, [&](const TKeyFieldItem& k) {
        w.Str("FieldName", k.FieldName);
        w.Prop("DataType", FieldTypeText(k.DataType));
        w.Int("FieldSize", k.FieldSize);
        w.Bool("CaseInsensitive", k.CaseInsensitive);
        w.Bool("Descending", k.Descending);
        w.Bool("IsVariable", k.IsVariable);
        w.Int("RecBufOffset", k.RecBufOffset);
        w.Int("NullFlagOffset", k.NullFlagOffset);
        w.Int("SizeMarkerOffset", k.SizeMarkerOffset);
        w.Int("PhysicalFieldNo", k.PhysicalFieldNo);
        w.Str("IndexName", k.IndexName);
        w.Bool("Hidden", k.Hidden);
        w.Int("KeyIndex", k.KeyIndex);
    });
    std::vector<TInternalFieldItem> fields;
    for (int i = 0; i < def.InternalFields.Count(); ++i)
        fields.push_back(def.InternalFields.Item(i));
    w.Collection("InternalFields", fields, [&](const TInternalFieldItem& f) {
        w.Str("FieldName", f.FieldName);
        w.Int("FieldNo", f.FieldNo);
        w.Int("FieldIndex", f.FieldIndex);
        w.Prop("DataType", FieldTypeText(f.DataType));
        w.Int("FieldSize", f.FieldSize);
        w.Int("NumDecimalPlaces", f.NumDecimalPlaces);
        w.Int("DataOffset", f.DataOffset);
        w.Int("NullFlagOffset", f.NullFlagOffset);
        w.Bool("IsVariable", f.IsVariable);
        w.Int("SizeMarkerOffset", f.SizeMarkerOffset);
        w.Str("TextValue", f.TextValue);
        w.Bool("Required", f.Required);
        w.Int("FieldGeneratorID", f.FieldGeneratorID);
        w.Bool("Hidden", f.Hidden);
        w.Int("CompressionMode", f.CompressionMode);
    });
    w.Collection("InternalIndexDefs", def.InternalIndexDefs, [&](const TInternalIndexDef& d) {
        w.Str("IndexName", d.IndexName);
        w.Str("Fields", d.Fields);
        w.Str("CaseInsFields", d.CaseInsFields);
        w.Str("DescFields", d.DescFields);
        w.Bool("CaseInsensitive", d.CaseInsensitive);
        w.Bool("Descending", d.Descending);
        w.Bool("Unique", d.Unique);
        w.Bool("Primary", d.Primary);
        w.Bool("Hidden", d.Hidden);
        w.Bool("Maintained", d.Maintained);
        w.Bool("Memory", d.Memory);
        w.Int("MaximumKeySize", d.MaximumKeySize);
        w.Int("KeyDataOffset", d.KeyDataOffset);
        w.Int("IndexPageSize", d.IndexPageSize);
        w.Int("IndexSequence", d.IndexSequence);
        w.Prop("IndexKeyType", d.IndexKeyType == TIndexKeyType::ikFixed ? "ikFixed" : "ikMinStringLen");
    });
    w.Bool("BlobCompression", def.BlobCompression);
    w.Pop();
    w.Line("end");
    return w.Take();
}

TTableDef ParseTableDefText(std::string_view text) {
    TParser parser(text);
    TItem props = parser.ParseObject();
    TTableDef def;
    def.Version.clear();
    for (const auto& [n, v] : props) {
        if (Is(n, "TableID"))
            def.TableID = ToInt32(n, v);
        else if (Is(n, "OwnerFlag"))
            def.OwnerFlag = ToInt32(n, v);
        else if (Is(n, "TableName"))
            def.TableName = ToStr(n, v);
        else if (Is(n, "AltName"))
            def.AltName = ToStr(n, v);
        else if (Is(n, "Version"))
            def.Version = ToStr(n, v);
        else if (Is(n, "CreationDate"))
            def.CreationDate = ToFloat(n, v);
        else if (Is(n, "LastModDate"))
            def.LastModDate = ToFloat(n, v);
        else if (Is(n, "CreatedBy"))
            def.CreatedBy = ToStr(n, v);
        else if (Is(n, "Password"))
            def.Password = ToStr(n, v);
        else if (Is(n, "Encrypted"))
            def.Encrypted = ToBool(n, v);
        else if (Is(n, "SecurityLevel"))
            def.SecurityLevel = ToInt32(n, v);
        else if (Is(n, "Memory"))
            def.Memory = ToBool(n, v);
        else if (Is(n, "RecordSize"))
            def.RecordSize = ToUInt32(n, v);
        else if (Is(n, "DefaultBlobSize"))
            def.DefaultBlobSize = ToUInt32(n, v);
        else if (Is(n, "UsesBlobs"))
            def.UsesBlobs = ToBool(n, v);
        else if (Is(n, "SortOrder"))
            def.SortOrder = ToInt32(n, v);
        else if (Is(n, "InternalTable"))
            def.InternalTable = ToBool(n, v);
        else if (Is(n, "EncryptionLevel")) {
            if (Is(v.Scalar, "encNone"))
                def.EncryptionLevel = TEncryptionLevel::encNone;
            else if (Is(v.Scalar, "encWeak"))
                def.EncryptionLevel = TEncryptionLevel::encWeak;
            else if (Is(v.Scalar, "encStrong"))
                def.EncryptionLevel = TEncryptionLevel::encStrong;
            else
                BadValue(n, v.Scalar);
        } else if (Is(n, "KeyFields")) {
            for (const auto& item : ToItems(n, v)) {
                TKeyFieldItem k;
                ReadKeyField(item, k);
                def.KeyFields.push_back(k);
            }
        } else if (Is(n, "InternalFields")) {
            for (const auto& item : ToItems(n, v)) {
                TInternalFieldItem f;
                ReadField(item, f);
                def.InternalFields.AddItem(f);
            }
        } else if (Is(n, "InternalIndexDefs")) {
            for (const auto& item : ToItems(n, v)) {
                TInternalIndexDef d;
                ReadIndexDef(item, d);
                def.InternalIndexDefs.push_back(d);
            }
        } else if (Is(n, "BlobCompression"))
            def.BlobCompression = ToBool(n, v);
    }
    if (def.Version.empty())
        def.Version = kUdbVersionText;
    return def;
}

} // namespace udb
