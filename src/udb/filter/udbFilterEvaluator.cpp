/*
 * Prepares filter text into an expression and an evaluator, then builds the list of passing
 * records. With no filter that is every record in the current order; otherwise it is either a full
 * scan of the current order or a plan from TFilterOptimizer run by TExprOptimizerMgr. An exact
 * plan's records are taken as they are, candidate records are retested one by one, and either list
 * is then put into current-index order.
 */
#include "udbFilterEvaluator.h"

#include "udbErrors.h"
#include "udbExprParser.h"
#include "udbLogger.h"

#include <algorithm>
#include <chrono>

namespace udb {

void TUdbBaseFilterEvaluator::AssignExpr(const std::string& text, const TExprFieldResolver& resolver,
                                         TExprOptions options) {
    // These options are forced whatever the caller passed; AdjustOptions runs afterwards, so a
    // subclass can still change them, as TUdbFilterEvaluator does with the sort order.
    options.AllowArithmetic = true;
    options.AllowParams = false;
    options.AllowSubqueries = false;
    options.AllowCase = false;
    options.Nulls = TNullSemantics::nsFilter;
    AdjustOptions(options);
    std::unique_ptr<TUdbExpr> expr;
    try {
        expr = TUdbExprParser::Prepare(text, resolver, options);
    } catch (const EUdbExprError& e) {
        RaiseUdbError(ec::InvalidFilter, "TUdbBaseFilterEvaluator", "BaseFilterEvaluator.AssignExpr",
                      e.what());
    }
    FEvaluator = std::make_unique<TExprEvaluator>(*expr);
    FExpr = std::move(expr);
    FText = text;
}

void TUdbBaseFilterEvaluator::Clear() {
    FEvaluator.reset();
    FExpr.reset();
    FText.clear();
}

bool TUdbBaseFilterEvaluator::Passes(const TExprRecordAccess& record) const {
    // With no expression assigned, every record passes.
    return !FEvaluator || FEvaluator->Passes(record);
}

TRecordList TUdbFilterEvaluator::TestRecords(const TRecordList& addresses) {
    TRecordList passing;
    for (TRecordAddress address : addresses) {
        const TExprRecordAccess* record = FData.ReadRecord(address);
        // A record that no longer exists is skipped and is not counted in FLastTested.
        if (!record)
            continue;
        ++FLastTested;
        if (Passes(*record))
            passing.push_back(address);
    }
    return passing;
}

TRecordList TUdbFilterEvaluator::InCurrentOrder(TRecordList passing) {
    NormalizeRecordList(passing);
    TRecordList ordered;
    ordered.reserve(passing.size());
    if (passing.empty())
        return ordered;
    // passing is now sorted and holds each address once, as OrderByCurrentIndex and the binary
    // search below both need.
    if (std::optional<TRecordList> direct = FData.OrderByCurrentIndex(passing))
        return std::move(*direct);
    // The fallback walks the whole current order and keeps each address found in passing, so its
    // cost grows with the table rather than with the result.
    for (TRecordAddress address : FData.RecordsInCurrentOrder())
        if (std::binary_search(passing.begin(), passing.end(), address))
            ordered.push_back(address);
    return ordered;
}

TRecordList TUdbFilterEvaluator::Evaluate() {
    const auto start = std::chrono::steady_clock::now();
    FLastTested = 0;
    TRecordList result;
    if (!Assigned()) {
        FLastMethod = TFilterMethod::fmNone;
        result = FData.RecordsInCurrentOrder();
    } else {
        std::unique_ptr<TFilterPlanNode> plan;
        std::vector<TIndexInfo> indexes;
        // With indexes switched off, plan stays null, which forces the full scan below.
        if (FUseIndexes) {
            indexes = FData.Indexes();
            plan = TFilterOptimizer(indexes, FData.SortOrder(), Expr()->Options()).Analyze(Expr()->Root());
        }
        if (!plan) {
            FLastMethod = TFilterMethod::fmFullScan;
            // Already in the current order.
            result = TestRecords(FData.RecordsInCurrentOrder());
        } else {
            TRecordList fromIndexes = TExprOptimizerMgr(FData).Execute(*plan);
            if (plan->Exact) {
                FLastMethod = TFilterMethod::fmIndexExact;
                result = InCurrentOrder(std::move(fromIndexes));
            } else {
                FLastMethod = TFilterMethod::fmIndexCandidates;
                result = InCurrentOrder(TestRecords(fromIndexes));
            }
        }
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    TDBLogger::Instance().AddLine("BaseFilterEvaluator.AssignExpr time", std::to_string(ms) + " ms");
    return result;
}

} // namespace udb
