// dBASE files (KLADR, registries, imports) in either code page.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "imports/data/dbf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const TCodePage cp = in.Byte() & 1 ? TCodePage::Cp866 : TCodePage::Cp1251;
    try {
        const TDbfTable t = ReadDbf(in.Rest(), cp);
        for (const QStringList &r : t.Records)
            if (r.size() != t.Fields.size())
                __builtin_trap(); // a record with another count of values than the fields
    } catch (const Exception &) {
    }
    return 0;
}
