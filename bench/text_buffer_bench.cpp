// The text buffers against plain string appends, for the many-small-pieces case they exist for.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "base/text_buffer.h"

#include <QString>

// The buffer is made anew in each iteration, so its growth from empty is part of the cost. A piece
// and its separator count as one item.
static void BM_WideStrBufferAddPieces(benchmark::State &state)
{
    const QString piece = QStringLiteral("<td>значение</td>");
    for (auto _ : state) {
        TWideStrBuffer buffer;
        for (int64_t i = 0; i < state.range(0); ++i) {
            buffer.Add(piece);
            buffer.AddChar(u';');
        }
        // Text() is called inside the loop, so producing the final string is timed as well.
        benchmark::DoNotOptimize(buffer.Text());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The two sizes show whether the cost per piece stays level as the text grows.
BENCHMARK(BM_WideStrBufferAddPieces)->Arg(1000)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

// The baseline must append the same piece and separator as the buffer case, or items per second
// cannot be compared.
static void BM_QStringAppendPieces(benchmark::State &state)
{
    const QString piece = QStringLiteral("<td>значение</td>");
    for (auto _ : state) {
        QString text;
        for (int64_t i = 0; i < state.range(0); ++i) {
            text += piece;
            text += u';';
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QStringAppendPieces)->Arg(1000)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

// An item here is one formatted row with three values, so its rate does not compare with the piece
// benchmarks above.
static void BM_WideStrBufferAddFmt(benchmark::State &state)
{
    for (auto _ : state) {
        TWideStrBuffer buffer;
        for (int i = 0; i < 1000; ++i)
            buffer.AddFmt(QStringLiteral("<tr><td>%d</td><td>%s</td><td>%.2f</td></tr>"),
                          {i, QStringLiteral("Иванов"), 12.5});
        benchmark::DoNotOptimize(buffer.Text());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WideStrBufferAddFmt)->MinTime(bvxbench::Sized(0.05, 0.5));
