// A fuzz target with undefined behaviour on one input: a width of INT_MIN whose last column
// (w - 1) overflows. scripts/tests/test_fuzz_ub.sh feeds it that input.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size != sizeof(int)) return 0;
    int w = 0;
    std::memcpy(&w, data, sizeof w);
    const int last = w - 1;
    return last == 0x7ffffff0 ? 1 : 0;
}
