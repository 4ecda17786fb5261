// A harness whose every input overflows a signed int: the fuzz build must stop at that report, not go on.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t size) {
    volatile int largest = INT_MAX;
    const int sum = largest + static_cast<int>(size % 2 + 1);
    std::printf("went on after the overflow to %d\n", sum);
    return 0;
}
