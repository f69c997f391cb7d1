/*
 * Binds a filter text to a dataset's fields by name and tests it against whichever record is
 * active. The resolver turns each field name into the field's position, type and size when the
 * text is parsed, and TActiveRecord later reads values by that same position, so the dataset's
 * field list must stay as it was at construction for Passes to read the right fields.
 */
#include "udbDataSetFilter.h"

#include "DbField.h"

namespace udb {

namespace {

class TDataSetResolver : public TExprFieldResolver {
public:
    explicit TDataSetResolver(const TDataSet& dataSet) : FDataSet(dataSet) {}

    // The table qualifier is ignored; the first field whose name matches under SameName wins, and
    // its position becomes the field number kept in the expression.
    std::optional<TExprFieldInfo> FindField(std::string_view /*table*/,
                                            std::string_view name) const override {
        for (int i = 0; i < FDataSet.FieldCount(); ++i) {
            const TField& field = FDataSet.Fields(i);
            if (SameName(field.FieldName(), std::string(name)))
                return TExprFieldInfo{i, field.DataType(), field.Size()};
        }
        return std::nullopt;
    }

private:
    const TDataSet& FDataSet;
};

class TActiveRecord : public TExprRecordAccess {
public:
    explicit TActiveRecord(const TDataSet& dataSet) : FDataSet(dataSet) {}

    TValue FieldValue(int fieldNo) const override {
        const TField& field = FDataSet.Fields(fieldNo);
        if (field.IsNull())
            return TValue();
        // Blobs and byte arrays take part only in IS NULL tests.
        if (IsBlobFieldType(field.DataType()) || field.DataType() == ftBytes)
            return TValue(TBytes{});
        return field.AsVariant();
    }

private:
    const TDataSet& FDataSet;
};

} // namespace

TDataSetFilter::TDataSetFilter(const TDataSet& dataSet, const std::string& text, TFilterOptions options,
                               TSortOrder order)
    : FDataSet(dataSet) {
    TExprOptions exprOptions;
    exprOptions.CaseInsensitive = (options & foCaseInsensitive) != 0;
    // foNoPartialCompare switches partial comparisons ('Sm*') off; without that flag they are on.
    exprOptions.PartialCompare = (options & foNoPartialCompare) == 0;
    exprOptions.SortOrder = order;
    FEvaluator.AssignExpr(text, TDataSetResolver(dataSet), exprOptions);
}

bool TDataSetFilter::Passes() const {
    return FEvaluator.Passes(TActiveRecord(FDataSet));
}

TDataSet::TFilterRecordEvent TDataSetFilter::Handler() const {
    return [this](TDataSet&, bool& accept) { accept = accept && Passes(); };
}

} // namespace udb
