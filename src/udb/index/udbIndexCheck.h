// The integrity check of one B+-tree index: node format, key order inside
// nodes and along the leaf chain, the leaf chain in both directions, first
// keys and record counts of inner entries, uniform depth, and no node
// reached twice. It reports instead of raising, so that a repair tool can
// list what is wrong.
#pragma once

#include "udbKey.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace udb {

class TBaseIOInterface;

struct TIndexCheckResult {
    std::vector<std::string> Problems;
    int64_t Entries = 0;                   // leaf entries found
    int64_t Nodes = 0;                     // nodes visited
    std::vector<uint32_t> RecordAddresses; // of every leaf entry, in key order
    // The entries are in order by the links, but texts follow another
    // approximation of the Windows locale than ours: not damage, but the
    // tree cannot take changes until it is rebuilt.
    bool ForeignOrder = false;
    bool Ok() const { return Problems.empty(); }
};

TIndexCheckResult CheckIndexTree(TBaseIOInterface& store, const TKeyLayout& layout, uint32_t nodeSize,
                                 uint64_t root, int depth);

} // namespace udb
