// A pack of one-page bills from one template: prepare every document into one page sequence and
// export it to PDF (BM_ReportPackToPdf), against painting the same texts with QPainter into
// QPdfWriter directly (BM_DirectPdf). The pack must stay within 3x of the direct painting, and
// its PeakExtraMB (growth of the peak resident size during the run) flat from 500 to 1,000
// documents (1,000 vs 500 at most 1.3x, each with 1 MB added so that a growth near nothing does
// not divide by nothing): pages past the first 500 go to a temporary file. The sizes are the
// same in the quick run: the pack takes well under a second, and a smaller one would not reach
// the pages that go to the file.
#include "bench_goals.h"

#include "report/report_decimal.h"
#include "report/report_render.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace {

QCoreApplication *ReportApp()
{
    if (QCoreApplication::instance())
        return QCoreApplication::instance();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
}

long StatusKB(const char *Key)
{
    std::ifstream F("/proc/self/status");
    std::string Line;
    while (std::getline(F, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stol(Line.substr(std::strlen(Key)));
    return 0;
}

const char *kBill = R"(<report name="Счёт">
  <variable name="No" type="integer">0</variable>
  <variable name="Client" type="string"/>
  <variable name="Amount" type="decimal">0</variable>
  <band kind="title" name="T" height="60">
    <text x="0" y="0" w="190" h="9" size="16" bold="true" align="132">Счёт на оплату услуг связи № [No]</text>
    <text x="0" y="12" w="190" h="6">Плательщик: [Client]</text>
    <text x="0" y="18" w="190" h="6">Адрес: г. Москва, ул. Тверская, д. 7</text>
    <text x="0" y="26" w="120" h="7" frame="true">Услуги телефонной связи</text>
    <text x="120" y="26" w="70" h="7" frame="true" align="130" format="n2">[Amount]</text>
    <text x="0" y="33" w="120" h="7" frame="true">Доступ в интернет</text>
    <text x="120" y="33" w="70" h="7" frame="true" align="130" format="n2">[Amount * 2]</text>
    <text x="0" y="42" w="190" h="6" bold="true" align="130">К оплате: [FORMAT(Amount * 3, 'n2')] руб.</text>
  </band>
</report>)";

// The peak growth of the 500-document pack, for the 1,000-document one to compare with.
double PeakOf500 = -1;

void BM_ReportPackToPdf(benchmark::State &State)
{
    ReportApp();
    const int n = int(State.range(0));
    const TrTemplate t = TrTemplate::FromXml(kBill);
    QTemporaryDir dir;
    double extra = 0;
    for (auto _ : State) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKB("VmHWM:");
        TrPreparedPages pack;
        for (int i = 1; i <= n; ++i) {
            TrEngine e(t);
            e.SetVariable("No", qint64(i));
            e.SetVariable("Client", QStringLiteral("Клиент %1").arg(i));
            e.SetVariable("Amount", QVariant::fromValue(TrDecimal::Parse(QStringLiteral("%1.50").arg(100 + i % 900))));
            e.Prepare(pack, true);
        }
        ExportPdf(pack, dir.filePath("pack.pdf"));
        extra = (StatusKB("VmHWM:") - before) / 1024.0;
    }
    State.counters["PeakExtraMB"] = extra;
    if (n == 500)
        PeakOf500 = std::max(PeakOf500, extra);
    else if (PeakOf500 >= 0)
        State.counters["peak_vs_500"] = (1 + extra) / (1 + PeakOf500);
    State.SetItemsProcessed(State.iterations() * n);
}
BENCHMARK(BM_ReportPackToPdf)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DirectPdf(benchmark::State &State)
{
    ReportApp();
    const int n = int(State.range(0));
    QTemporaryDir dir;
    for (auto _ : State) {
        QPdfWriter w(dir.filePath("direct.pdf"));
        w.setResolution(300);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&w);
        const double k = 300 / 25.4;
        auto text = [&](double x, double y, double wd, double h, const QString &s, bool bold, int size) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(int(size * 25.4 / 72 * k + 0.5));
            f.setBold(bold);
            p.setFont(f);
            p.drawText(QRectF((10 + x) * k, (10 + y) * k, wd * k, h * k), Qt::AlignLeft | Qt::AlignVCenter, s);
        };
        for (int i = 1; i <= n; ++i) {
            if (i > 1)
                w.newPage();
            const QString amount = TrDecimal::Parse(QStringLiteral("%1.50").arg(100 + i % 900)).ToFixed(2);
            text(0, 0, 190, 9, QStringLiteral("Счёт на оплату услуг связи № %1").arg(i), true, 16);
            text(0, 12, 190, 6, QStringLiteral("Плательщик: Клиент %1").arg(i), false, 10);
            text(0, 18, 190, 6, QStringLiteral("Адрес: г. Москва, ул. Тверская, д. 7"), false, 10);
            p.drawRect(QRectF(10 * k, 36 * k, 120 * k, 7 * k));
            text(0, 26, 120, 7, QStringLiteral("Услуги телефонной связи"), false, 10);
            p.drawRect(QRectF(130 * k, 36 * k, 70 * k, 7 * k));
            text(120, 26, 70, 7, amount, false, 10);
            p.drawRect(QRectF(10 * k, 43 * k, 120 * k, 7 * k));
            text(0, 33, 120, 7, QStringLiteral("Доступ в интернет"), false, 10);
            p.drawRect(QRectF(130 * k, 43 * k, 70 * k, 7 * k));
            text(120, 33, 70, 7, amount, false, 10);
            text(0, 42, 190, 6, QStringLiteral("К оплате: %1 руб.").arg(amount), true, 10);
        }
        p.end();
    }
    State.SetItemsProcessed(State.iterations() * n);
}
BENCHMARK(BM_DirectPdf)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BVX_BENCH_GOAL("pack of 1,000 one-page bills to PDF", "BM_ReportPackToPdf/1000", "BM_DirectPdf/1000",
               "QPainter into QPdfWriter directly: the same texts and frames on 1,000 pages", 3.0);
BVX_BENCH_LIMIT("pack's peak memory flat from 500 to 1,000 bills", "BM_ReportPackToPdf/1000", "peak_vs_500",
                "(1 MB + peak growth of 1,000) / (1 MB + peak growth of 500)", AtMost, 1.3);
