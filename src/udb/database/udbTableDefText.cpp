#include "udbTableDefText.h"

#include "udbCollation.h"
#include "udbLogger.h"

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
        FOut.append(name).append(" = ").append(value).append("\r\n");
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
            FOut.append(">\r\n");
            return;
        }
        FOut.append("\r\n");
        FDepth += 1;
        for (size_t i = 0; i < items.size(); ++i) {
            Indent();
            FOut.append("item\r\n");
            FDepth += 1;
            writeItem(items[i]);
            FDepth -= 1;
            Indent();
            FOut.append(i + 1 == items.size() ? "end>\r\n" : "end\r\n");
        }
        FDepth -= 1;
    }

    void Line(std::string_view text) {
        Indent();
        FOut.append(text).append("\r\n");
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
//
// Read liberally: the text may come from another writer of the same format,
// on Windows. Line ends CRLF or LF; "object Name: TTableDef" or "object
// TTableDef"; enumerations as identifiers or ordinal numbers; booleans as
// True/False or numbers, numbers as numbers or True/False; strings in quotes
// with #nnn character codes and '+' continuations; sets and binary values of
// properties this engine does not know are skipped.

struct TNodeValue;
using TItem = std::vector<std::pair<std::string, TNodeValue>>;

struct TNodeValue {
    std::string Scalar; // the value as read (strings unquoted)
    bool IsString = false;
    bool IsCollection = false;
    bool IsOpaque = false; // a set or a binary value
    std::vector<TItem> Items;
};

class TParser {
public:
    explicit TParser(std::string_view text) : FText(text) {}

    TItem ParseObject() {
        std::string keyword = Word();
        if (strcasecmp(keyword.c_str(), "object") != 0 && strcasecmp(keyword.c_str(), "inherited") != 0)
            Fail("'object' was expected");
        std::string className = Word();
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == ':') {
            // "object Name: TClass"
            ++FPos;
            className = Word();
        }
        if (strcasecmp(className.c_str(), "TTableDef") != 0)
            Fail("unexpected object class " + className);
        TItem props = ParseProperties();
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

    // Properties up to "end" (inside a collection "end" before "item" or ">").
    TItem ParseProperties() {
        TItem props;
        for (int guard = 0;; ++guard) {
            if (guard > 100000)
                Fail("too many properties");
            SkipBlanks();
            if (FPos >= FText.size())
                Fail("unexpected end of text");
            std::string name = Word();
            if (strcasecmp(name.c_str(), "end") == 0)
                return props;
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
                value.Items.push_back(ParseProperties());
                if (PeekChar('>')) {
                    ++FPos;
                    return value;
                }
                if (value.Items.size() > 100000)
                    Fail("too many items");
            }
        }
        if (c == '[' || c == '{' || c == '(') {
            // A set, a binary value or a list: kept as text, never interpreted.
            const char close = c == '[' ? ']' : (c == '{' ? '}' : ')');
            size_t end = FText.find(close, FPos);
            if (end == std::string_view::npos)
                Fail("unterminated value");
            value.IsOpaque = true;
            value.Scalar = std::string(FText.substr(FPos, end + 1 - FPos));
            FPos = end + 1;
            return value;
        }
        value.Scalar = Word();
        return value;
    }

    // Quoted pieces and #nnn codes, joined directly or by '+' across lines.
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
                if (start == FPos || r.ec != std::errc() || code < 0 || code > 0xFFFF)
                    Fail("invalid character code");
                if (code <= 255)
                    out += static_cast<char>(code);
                else // a UTF-16 unit written by a Unicode writer: its Windows-1252 byte
                    out += WideToAnsi(std::u16string(1, static_cast<char16_t>(code)));
            } else {
                // "'first part' +" followed by the next part on another line.
                size_t save = FPos;
                SkipBlanks();
                if (FPos < FText.size() && FText[FPos] == '+') {
                    ++FPos;
                    SkipBlanks();
                    if (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#'))
                        continue;
                    Fail("a string was expected after '+'");
                }
                FPos = save;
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

bool Is(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

int64_t ToInt(const std::string& name, const TNodeValue& v) {
    if (v.IsString || v.IsCollection || v.IsOpaque)
        BadValue(name, v.Scalar);
    // A number written as a boolean.
    if (Is(v.Scalar, "True"))
        return 1;
    if (Is(v.Scalar, "False"))
        return 0;
    int64_t out = 0;
    const char* first = v.Scalar.data();
    const char* last = first + v.Scalar.size();
    if (first != last && *first == '+')
        ++first;
    auto r = std::from_chars(first, last, out);
    if (r.ec != std::errc() || r.ptr != last)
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
    if (v.IsString || v.IsCollection || v.IsOpaque)
        BadValue(name, v.Scalar);
    double out = 0;
    const char* first = v.Scalar.data();
    const char* last = first + v.Scalar.size();
    if (first != last && *first == '+')
        ++first;
    auto r = std::from_chars(first, last, out);
    if (r.ec != std::errc() || r.ptr != last)
        BadValue(name, v.Scalar);
    return out;
}

bool ToBool(const std::string& name, const TNodeValue& v) {
    if (!v.IsString && !v.IsCollection && !v.IsOpaque) {
        if (Is(v.Scalar, "True"))
            return true;
        if (Is(v.Scalar, "False"))
            return false;
        // A boolean (or byte) written as a number.
        return ToInt(name, v) != 0;
    }
    BadValue(name, v.Scalar);
}

const std::string& ToStr(const std::string& name, const TNodeValue& v) {
    if (!v.IsString)
        BadValue(name, v.Scalar);
    return v.Scalar;
}

bool IsNumber(const TNodeValue& v) {
    if (v.IsString || v.IsCollection || v.IsOpaque || v.Scalar.empty())
        return false;
    for (char c : v.Scalar)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// An enumeration value: one of the identifiers, or its ordinal number.
template <class E> E ToEnum(const std::string& name, const TNodeValue& v, std::initializer_list<const char*> names) {
    if (IsNumber(v)) {
        int64_t ordinal = ToInt(name, v);
        if (ordinal >= 0 && ordinal < static_cast<int64_t>(names.size()))
            return static_cast<E>(ordinal);
        BadValue(name, v.Scalar);
    }
    if (!v.IsString && !v.IsCollection && !v.IsOpaque) {
        int ordinal = 0;
        for (const char* n : names) {
            if (Is(v.Scalar, n))
                return static_cast<E>(ordinal);
            ++ordinal;
        }
    }
    BadValue(name, v.Scalar);
}

TFieldType ToFieldType(const std::string& name, const TNodeValue& v) {
    if (IsNumber(v)) {
        int64_t code = ToInt(name, v);
        if (code >= 0 && code < 256)
            return static_cast<TFieldType>(code);
        BadValue(name, v.Scalar);
    }
    for (int code = 0; code < 256; ++code) {
        auto type = static_cast<TFieldType>(code);
        if (strcasecmp(FieldTypeText(type).c_str(), v.Scalar.c_str()) == 0 &&
            (code == 0 || FieldTypeText(type) != "ftUnknown"))
            return type;
    }
    BadValue(name, v.Scalar);
}

// Properties the reader skips: each is logged once per process.
class TReadNotes {
public:
    void Unknown(const std::string& where, const std::string& property) {
        static std::mutex mutex;
        static std::set<std::string> logged;
        const std::string key = where + "." + property;
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            first = logged.insert(key).second;
        }
        if (first)
            TDBLogger::Instance().AddLine("TTableDef", "Unknown property skipped: " + key);
    }
};

void ReadField(const TItem& item, TInternalFieldItem& f, TReadNotes& notes) {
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
        else
            notes.Unknown("InternalFields", n);
    }
}

void ReadKeyField(const TItem& item, TKeyFieldItem& k, TReadNotes& notes) {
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
        else
            notes.Unknown("KeyFields", n);
    }
}

void ReadIndexDef(const TItem& item, TInternalIndexDef& d, TReadNotes& notes) {
    for (const auto& [n, v] : item) {
        if (Is(n, "IndexName"))
            d.IndexName = ToStr(n, v);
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
        else if (Is(n, "IndexKeyType"))
            d.IndexKeyType = ToEnum<TIndexKeyType>(n, v, {"ikFixed", "ikMinStringLen"});
        // Column lists that files written by earlier versions of this engine
        // carry: used only where the KeyFields items say nothing.
        else if (Is(n, "Fields")) {
            d.Fields = ToStr(n, v);
            d.LegacyColumns = true;
        } else if (Is(n, "CaseInsFields")) {
            d.CaseInsFields = ToStr(n, v);
            d.LegacyColumns = true;
        } else if (Is(n, "DescFields")) {
            d.DescFields = ToStr(n, v);
            d.LegacyColumns = true;
        } else if (Is(n, "CaseInsensitive")) {
            d.CaseInsensitive = ToBool(n, v);
            d.LegacyColumns = true;
        } else if (Is(n, "Descending")) {
            d.Descending = ToBool(n, v);
            d.LegacyColumns = true;
        } else
            notes.Unknown("InternalIndexDefs", n);
    }
}

const std::vector<TItem>& ToItems(const std::string& name, const TNodeValue& v) {
    if (!v.IsCollection)
        BadValue(name, v.Scalar);
    return v.Items;
}

const char* SortOrderText(int32_t order) {
    return order == static_cast<int32_t>(TSortOrder::soASCII) ? "soASCII" : "soANSI";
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
    w.Prop("SortOrder", SortOrderText(def.SortOrder));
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
        // The key columns are the KeyFields items above; nothing else is
        // written, so that every reader of the format accepts the text.
        w.Str("IndexName", d.IndexName);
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
    TReadNotes notes;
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
            def.SortOrder = static_cast<int32_t>(ToEnum<TSortOrder>(n, v, {"soANSI", "soASCII"}));
        else if (Is(n, "InternalTable"))
            def.InternalTable = ToBool(n, v);
        else if (Is(n, "EncryptionLevel"))
            def.EncryptionLevel = ToEnum<TEncryptionLevel>(n, v, {"encNone", "encWeak", "encStrong"});
        else if (Is(n, "KeyFields")) {
            for (const auto& item : ToItems(n, v)) {
                TKeyFieldItem k;
                ReadKeyField(item, k, notes);
                def.KeyFields.push_back(k);
            }
        } else if (Is(n, "InternalFields")) {
            for (const auto& item : ToItems(n, v)) {
                TInternalFieldItem f;
                ReadField(item, f, notes);
                def.InternalFields.AddItem(f);
            }
        } else if (Is(n, "InternalIndexDefs")) {
            for (const auto& item : ToItems(n, v)) {
                TInternalIndexDef d;
                ReadIndexDef(item, d, notes);
                def.InternalIndexDefs.push_back(d);
            }
        } else if (Is(n, "BlobCompression"))
            def.BlobCompression = ToBool(n, v);
        else
            notes.Unknown("TTableDef", n);
    }
    if (def.Version.empty())
        def.Version = kUdbVersionText;
    def.ResolveStoredKeyColumns();
    return def;
}

} // namespace udb
