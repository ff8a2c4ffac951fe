// The metadata document in XML text. What parses is written out again, as text and as XMB1, and
// both forms must read back.
#include "fuzz_input.h"
#include "base/xml_document.h"
#include "containers/xmb_reader.h"
#include "containers/xmb_writer.h"
#include "containers/xml_text_reader.h"
#include "ground/exceptions.h"

#include <QBuffer>

// Parses the input after its first byte, whose low bit sets skipComments, and treats a rejection
// here as a normal end. Once a document exists, the rules turn strict: the writers run outside any
// try block, and an Exception while reading back either form traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const bool skipComments = in.Byte() & 1;
    std::unique_ptr<TbuXMLDocument> doc;
    try {
        doc = ParseXMLText(in.Rest(), skipComments);
    } catch (const Exception &) {
        return 0;
    }
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    doc->SaveToStream(&text);
    QBuffer bin;
    bin.open(QIODevice::ReadWrite);
    WriteXMBDocument(*doc, &bin);
    // Writing left the position at the end, and the reader starts from the current one; text needs
    // no seek because its bytes are taken through data().
    bin.seek(0);
    try {
        ParseXMLText(text.data(), skipComments);
        ReadXMBDocument(&bin);
    } catch (const EXMLParseError &e) {
        fprintf(stderr, "written document does not read back: %s\n%s\n", qPrintable(e.Description()), text.data().constData());
        __builtin_trap();
    } catch (const Exception &e) {
        fprintf(stderr, "written document does not read back: %s\n", e.what());
        __builtin_trap();
    }
    return 0;
}
