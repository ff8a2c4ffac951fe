// Workbooks (.xls, .xlsx) as the imports get them: any bytes, any sheet number.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "sheet/sheet_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const int sheet = in.Byte() % 4;
    try {
        ReadSheet(in.Rest(), sheet);
    } catch (const Exception &) {
    }
    return 0;
}
