#include "FuzzTargets.h"

#include "DbErrors.h"
#include "udbErrors.h"
#include "udbExprErrors.h"
#include "udbExprEvaluator.h"
#include "udbExprParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace skylore::fuzz {

namespace {

using namespace udb;

struct TField {
    const char* Name;
    TFieldType Type;
    int Size;
};

constexpr std::array<TField, 8> kFields = {{
    {"Flight_ID", ftAutoInc, 4},
    {"Name", ftString, 25},
    {"Date_Of_Flight", ftDate, 8},
    {"Off_Blocks", ftTime, 8},
    {"DurationHM", ftDateTime, 8},
    {"Duration", ftFloat, 8},
    {"AutoLand", ftBoolean, 2},
    {"Remarks", ftMemo, 16},
}};

class TResolver : public TExprFieldResolver {
public:
    std::optional<TExprFieldInfo> FindField(std::string_view, std::string_view name) const override {
        for (int i = 0; i < static_cast<int>(kFields.size()); ++i) {
            const std::string_view field = kFields[i].Name;
            if (field.size() == name.size() &&
                std::equal(field.begin(), field.end(), name.begin(), [](char a, char b) {
                    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
                }))
                return TExprFieldInfo{i, kFields[i].Type, kFields[i].Size};
        }
        return std::nullopt;
    }
};

class TRecord : public TExprRecordAccess {
public:
    explicit TRecord(bool nulls) : FNulls(nulls) {}
    TValue FieldValue(int fieldNo) const override {
        if (FNulls && fieldNo % 2 == 1)
            return TValue::Null();
        switch (fieldNo) {
        case 0: return TValue(42);
        case 1: return TValue(std::string("O'Brien"));
        case 2: return TValue(45000.0);
        case 3: return TValue(0.5);
        case 4: return TValue(45000.25);
        case 5: return TValue(1.5);
        case 6: return TValue(true);
        default: return TValue(std::string("remarks"));
        }
    }

private:
    bool FNulls;
};

} // namespace

int FuzzExpression(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the options, the rest is the text.
    const uint8_t flags = data[0];
    TExprOptions options;
    options.CaseInsensitive = flags & 1;
    options.PartialCompare = !(flags & 2);
    options.AllowArithmetic = !(flags & 4);
    options.AllowParams = flags & 8;
    options.AllowCase = flags & 16;
    options.Nulls = (flags & 32) ? TNullSemantics::nsSql : TNullSemantics::nsFilter;
    options.SortOrder = (flags & 64) ? TSortOrder::soASCII : TSortOrder::soANSI;
    options.Now = [] { return 45000.5; };
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const TResolver resolver;
    try {
        auto expr = (flags & 128) ? TUdbExprParser::PrepareValue(text, resolver, options)
                                  : TUdbExprParser::Prepare(text, resolver, options);
        if (expr) {
            const TExprEvaluator evaluator(*expr);
            for (bool nulls : {false, true}) {
                try {
                    evaluator.Evaluate(TRecord(nulls));
                } catch (const EUdbExprError&) {
                } catch (const EUdbDatabaseError&) {
                } catch (const EDatabaseError&) {
                }
            }
        }
    } catch (const EUdbExprError&) {
    } catch (const EUdbDatabaseError&) {
    } catch (const EDatabaseError&) {
    }
    return 0;
}

} // namespace skylore::fuzz
