// Makes the fault its argument names, so that CTest can see that the sanitizer build still
// catches it and tells it with the function and the line where it happened: "leak" (memory
// never freed), "overflow" (a read past the end of a heap block), "undefined" (a signed
// integer overflow).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* volatile kept = nullptr;

__attribute__((noinline)) void leakOnPurpose() {
    kept = std::malloc(77);
    kept = nullptr;
}

__attribute__((noinline)) int overflowOnPurpose(int past) {
    char* block = static_cast<char*>(std::malloc(8));
    std::memset(block, 1, 8);
    const int read = block[8 + past];
    std::free(block);
    return read;
}

__attribute__((noinline)) int undefinedOnPurpose(int more) {
    int value = INT_MAX;
    value += more;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    const char* fault = argc > 1 ? argv[1] : "";
    if (std::strcmp(fault, "leak") == 0)
        leakOnPurpose();
    else if (std::strcmp(fault, "overflow") == 0)
        std::printf("%d\n", overflowOnPurpose(argc - 2));
    else if (std::strcmp(fault, "undefined") == 0)
        std::printf("%d\n", undefinedOnPurpose(argc - 1));
    else
        return 2;
    return 0;
}
