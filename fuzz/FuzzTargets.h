// Entry points of the fuzz targets. Each takes arbitrary bytes and must
// return normally whatever they hold: the engine may refuse the input with
// its own errors, but never crash, hang or read outside its buffers. The
// libFuzzer programs call them, and the regression test replays every input
// that once failed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skylore::fuzz {

// The bytes as a database file: opened, checked and every table read in full
// (records, blobs, every index) as the `udb check` and `udb dump` commands do.
int FuzzUdbFile(const uint8_t* data, size_t size);

// The bytes as a filter expression: parsed against a table with fields of
// every common type, evaluated on two records when it parses.
int FuzzExpression(const uint8_t* data, size_t size);

} // namespace skylore::fuzz
