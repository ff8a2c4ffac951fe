// Workbooks (.xls, .xlsx) as the imports get them: any bytes, any sheet number.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "sheet/sheet_reader.h"

#include <pthread.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define BVX_FUZZ_SANITIZED 1
#endif
#endif

namespace {

// .xls files are read in a child process, which is how the reader contains what freexl breaks
// on a damaged file; the child's fault is the reader's error here, so the fuzzer's own report
// of a crash is switched off in the child (the sanitizer's report still goes to the log).
void quietChild()
{
#ifdef BVX_FUZZ_SANITIZED
    __sanitizer_set_death_callback(nullptr);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    static const bool once = pthread_atfork(nullptr, nullptr, quietChild) == 0;
    (void)once;
    TFuzzInput in(data, size);
    const int sheet = in.Byte() % 4;
    try {
        ReadSheet(in.Rest(), sheet);
    } catch (const Exception &) {
    }
    return 0;
}
