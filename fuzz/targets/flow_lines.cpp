// The flow collector's output as it arrives: chunks cut anywhere, lines read in place.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "statistics/data/flow_records.h"

// Feeds text to a TFlowOutputReader in pieces of one fixed length, with the read options taken
// from the first byte. Whatever Feed does not report as used stays in pending and is offered again
// ahead of the next piece. At the end the reader's own count must equal the records collected.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const uint8_t a = in.Byte();
    TFlowReadOptions o;
    o.Kind = a & 1 ? ffkUnknown : ffkProcessed;
    o.FilterByTime = a & 2;
    o.UseLastDt = a & 4;
    o.FileStart = a & 8 ? 1764547200 : 0;
    o.FileStop = a & 16 ? 1767225600 : 0;
    static const QTimeZone moscow("Europe/Moscow");
    if (a & 32)
        o.Zone = moscow;
    // Gives 1 to 64, so the loop advances each time: byte 0 gives 1, 63 gives 64, 64 gives 1
    // again.
    const qsizetype chunk = 1 + (in.Byte() % 64);
    const QByteArray text = in.Rest();
    try {
        TFlowOutputReader r(o);
        std::vector<TFlowRecord> records;
        QByteArray pending;
        for (qsizetype pos = 0; pos < text.size(); pos += chunk) {
            pending += text.mid(pos, chunk);
            const qsizetype used = r.Feed(pending.data(), pending.size(), records);
            if (used < 0 || used > pending.size())
                __builtin_trap();
            pending.remove(0, used);
        }
        if (r.Stats().Added != qint64(records.size()))
            __builtin_trap();
    } catch (const Exception &) {
    }
    return 0;
}
