// The binary metadata form XMB1 as a file may hold it.
#include "fuzz_input.h"
#include "base/xml_document.h"
#include "containers/xmb_reader.h"
#include "ground/exceptions.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    QBuffer b;
    b.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    b.open(QIODevice::ReadOnly);
    try {
        ReadXMBDocument(&b);
    } catch (const Exception &) {
    }
    return 0;
}
