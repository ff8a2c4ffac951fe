// Start-up reading of a metadata document of the carried size (some hundreds of kilobytes):
// the binary form against the XML text it is compiled from.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "base/xml_document.h"
#include "containers/xmb_reader.h"
#include "containers/xmb_writer.h"
#include "containers/xml_text_reader.h"

#include <QBuffer>

namespace {

// About 700 containers of 8 fields each, the shape and vocabulary of our documents.
QByteArray MetadataText()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database-definition version=\"1.0\">\n<scheme>\n";
    for (int c = 0; c < 700; ++c) {
        // The caption is UTF-8 spelled as hex escapes. Such an escape runs on through any hex
        // digit after it, so the escaped quote has to follow the last byte directly.
        xml += "<container name=\"c" + QByteArray::number(c) + "\" caption=\"\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B\" table=\"t" +
               QByteArray::number(c) + "\">\n";
        // One field line is 64 bytes, so the 700 * 8 = 5,600 fields make 358,400 bytes, the bulk
        // of the text.
        for (int f = 0; f < 8; ++f)
            xml += "  <field name=\"f" + QByteArray::number(f) + "\" type=\"string\" size=\"40\" caption=\"\xD0\x9F\xD0\xBE\xD0\xBB\xD0\xB5\"/>\n";
        xml += "  <sql>select * from t" + QByteArray::number(c) + " where id = :id</sql>\n</container>\n";
    }
    return xml + "</scheme>\n</database-definition>\n";
}

// Builds the binary form by parsing the given text and writing it back, so both readers are
// measured on the same content.
QByteArray MetadataBinary(const QByteArray &text)
{
    const auto doc = ParseXMLText(text, true);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXMBDocument(*doc, &buffer);
    return buffer.data();
}

void BM_ReadXMBDocument(benchmark::State &state)
{
    const QByteArray bytes = MetadataBinary(MetadataText());
    for (auto _ : state) {
        QBuffer buffer;
        // The data must be set before open, as QBuffer ignores setData while open. A new buffer
        // each round starts reading at position zero.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(ReadXMBDocument(&buffer));
    }
    // Counts bytes of the binary form, while the text benchmark counts bytes of XML, so compare
    // the two by time per round, not by throughput.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
// The minimum time is 0.05 s at the quick size and 0.5 s otherwise.
BENCHMARK(BM_ReadXMBDocument)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

void BM_ParseXMLText(benchmark::State &state)
{
    const QByteArray text = MetadataText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseXMLText(text, true));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseXMLText)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

void BM_WriteXMBDocument(benchmark::State &state)
{
    // Parsed once before the loop, so the rounds time the writing alone, each into an empty buffer
    // that has to grow.
    const auto doc = ParseXMLText(MetadataText(), true);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteXMBDocument(*doc, &buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_WriteXMBDocument)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

} // namespace
