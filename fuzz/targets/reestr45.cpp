// The bank's registry of accepted payments (4.5).
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "payments/data/payment_registries.h"

// Passes the whole input to the registry parser, with no option bytes; an Exception counts as an
// ordinary rejection.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    try {
        TPaymentRegistries::ParseReestr45(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const Exception &) {
    }
    return 0;
}
