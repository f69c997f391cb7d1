// TDataSetFilter: a filter text over the fields of any dataset, tested on its
// active record. As an OnFilterRecord handler it filters a dataset that has
// no filter text support of its own.
#pragma once

#include "DbDataSet.h"
#include "udbCollation.h"
#include "udbFilterEvaluator.h"

#include <string>

namespace udb {

class TDataSetFilter {
public:
    // The dataset must be open (its fields exist). Errors as TUdbBaseFilterEvaluator::AssignExpr.
    TDataSetFilter(const TDataSet& dataSet, const std::string& text, TFilterOptions options,
                   TSortOrder order);

    // Whether the dataset's active record passes; inside OnFilterRecord that is
    // the record being filtered.
    bool Passes() const;

    // An OnFilterRecord handler that accepts the records that pass. The
    // filter must outlive the handler's use.
    TDataSet::TFilterRecordEvent Handler() const;

private:
    const TDataSet& FDataSet;
    TUdbBaseFilterEvaluator FEvaluator;
};

} // namespace udb
