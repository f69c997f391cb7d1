// The optimised and the unoptimised filter must pass the same records in the
// same order. Random rows (with nulls, case and accent variants) under random
// index layouts, sort orders and case options, against random expressions
// over indexed and unindexed columns. Fixed seed, bounded size.
#include "DbConvert.h"
#include "FilterGenerator.h"
#include "udbFilterEvaluator.h"
#include "udbMemoryIndexData.h"

#include <gtest/gtest.h>

namespace udb {
namespace {

using test::kNames;
using test::TGenerator;

TEST(FilterEquivalenceTest, OptimisedAndFullScanGiveTheSameRecordsInTheSameOrder) {
    TGenerator gen(20050331);
    int methods[4] = {0, 0, 0, 0};
    int passingTotal = 0;
    for (int round = 0; round < 40; ++round) {
        const TSortOrder order = gen.Chance(50) ? TSortOrder::soANSI : TSortOrder::soASCII;
        TMemoryIndexData data({{"ID", ftInteger},
                               {"Name", ftString, 20},
                               {"Flown", ftDate},
                               {"Hours", ftFloat},
                               {"Night", ftBoolean},
                               {"PTo", ftInteger}},
                              order);
        for (int i = 0; i < 300; ++i)
            data.AddRow({gen.Maybe(TValue(gen.Int(0, 50))), gen.Maybe(TValue(gen.Pick(kNames))),
                         gen.Maybe(TValue(EncodeDate(2004, 1, 1) + gen.Int(0, 1000))),
                         gen.Maybe(TValue(gen.Int(0, 20) / 4.0)), gen.Maybe(TValue(gen.Chance(50))),
                         gen.Maybe(TValue(gen.Int(0, 50)))});
        data.AddIndex("ixID", 0, false, gen.Chance(30));
        data.AddIndex("ixName", 1, gen.Chance(50), gen.Chance(30));
        data.AddIndex("ixFlown", 2, false, gen.Chance(30));
        if (gen.Chance(50))
            data.AddIndex("ixHours", 3);
        if (gen.Chance(50))
            data.AddIndex("ixNight", 4);
        data.SetCurrentIndex(gen.Int(-1, 2));

        TExprOptions options;
        options.CaseInsensitive = gen.Chance(50);
        options.PartialCompare = gen.Chance(80);
        TUdbFilterEvaluator optimised(data), scan(data);
        scan.SetUseIndexes(false);
        for (int e = 0; e < 50; ++e) {
            const std::string filter = gen.Condition(3);
            optimised.AssignExpr(filter, data, options);
            scan.AssignExpr(filter, data, options);
            TRecordList expected = scan.Evaluate();
            TRecordList got = optimised.Evaluate();
            ASSERT_EQ(got, expected) << filter << " (round " << round << ", ci " << options.CaseInsensitive
                                     << ", order " << static_cast<int>(order) << ")";
            ++methods[static_cast<int>(optimised.LastMethod())];
            passingTotal += static_cast<int>(expected.size());
        }
    }
    // The generator must exercise every path, and filters that pass something.
    EXPECT_GT(methods[static_cast<int>(TFilterMethod::fmIndexExact)], 200);
    EXPECT_GT(methods[static_cast<int>(TFilterMethod::fmIndexCandidates)], 200);
    EXPECT_GT(methods[static_cast<int>(TFilterMethod::fmFullScan)], 200);
    EXPECT_GT(passingTotal, 40 * 50 * 20);
}

} // namespace
} // namespace udb
