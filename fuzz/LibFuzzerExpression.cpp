// libFuzzer program: filter expressions.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return skylore::fuzz::FuzzExpression(data, size);
}
