// TUdbBaseFilterEvaluator: a filter text prepared for a table's fields, and
// the test of one record against it.
// TUdbFilterEvaluator: the list of the records that pass, in the order of
// the current index, using indexes where that cannot change the result.
#pragma once

#include "udbExprEvaluator.h"
#include "udbExprOptimizerMgr.h"
#include "udbFilterOptimizer.h"
#include "udbIndexDataInterface.h"

#include <memory>
#include <string>

namespace udb {

class TUdbBaseFilterEvaluator {
public:
    virtual ~TUdbBaseFilterEvaluator() = default;

    // Parses the filter text with arithmetic allowed and parameters and
    // sub-queries refused. A text that cannot be parsed is 10051 "Invalid
    // filter/filter expression" with the parser's message and position; a
    // date or time that cannot be read is 10059 or 10058. On failure the
    // previous expression stays in force.
    void AssignExpr(const std::string& text, const TExprFieldResolver& resolver, TExprOptions options);
    void Clear();

    bool Assigned() const { return FExpr != nullptr; }
    const std::string& Text() const { return FText; }
    const TUdbExpr* Expr() const { return FExpr.get(); }

    // Whether the record passes (the condition is true).
    bool Passes(const TExprRecordAccess& record) const;

protected:
    // Lets a filter over a table fix options that belong to the table.
    virtual void AdjustOptions(TExprOptions& /*options*/) const {}

private:
    std::string FText;
    std::unique_ptr<TUdbExpr> FExpr;
    std::unique_ptr<TExprEvaluator> FEvaluator;
};

// How the last list was built.
enum class TFilterMethod {
    fmNone,            // no filter assigned
    fmFullScan,        // every record tested
    fmIndexCandidates, // records from indexes, tested with the whole condition
    fmIndexExact       // records from indexes only
};

class TUdbFilterEvaluator : public TUdbBaseFilterEvaluator {
public:
    explicit TUdbFilterEvaluator(TIndexDataInterface& data) : FData(data) {}

    // Off: every record is tested (used to check the optimizer).
    void SetUseIndexes(bool value) { FUseIndexes = value; }

    // The addresses of the passing records in the order of the current index.
    // The time spent is logged as "BaseFilterEvaluator.AssignExpr time".
    TRecordList Evaluate();

    TFilterMethod LastMethod() const { return FLastMethod; }
    // Records tested against the condition in the last Evaluate.
    size_t LastTested() const { return FLastTested; }

protected:
    // Strings compare in the table's sort order.
    void AdjustOptions(TExprOptions& options) const override { options.SortOrder = FData.SortOrder(); }

private:
    TRecordList TestRecords(const TRecordList& addresses);
    TRecordList InCurrentOrder(TRecordList passing);

    TIndexDataInterface& FData;
    bool FUseIndexes = true;
    TFilterMethod FLastMethod = TFilterMethod::fmNone;
    size_t FLastTested = 0;
};

} // namespace udb
