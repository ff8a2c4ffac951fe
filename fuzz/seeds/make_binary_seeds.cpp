// Writes the seeds no demo file gives: prepared pages (".fp3") and the binary metadata form,
// made by the writers of the suite from small documents. Run by fuzz/make-seeds.
#include "base/xml_document.h"
#include "containers/xmb_writer.h"
#include "containers/xml_text_reader.h"
#include "report/report_engine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

// Builds a two-page document in memory and serializes it into one .fp3 seed, then converts the
// small XML files of a folder into .xmb seeds, one by one. Each result passes through save(),
// which ends the process with status 1 on a failed open or a short write, so a return of 0 means
// that everything was written. The subfolders report_pages and metadata_xmb must exist beforehand,
// because QFile creates no directories.
static void save(const QString &APath, const QByteArray &ABytes)
{
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly) || f.write(ABytes) != ABytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(APath));
        std::exit(1);
    }
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <metadata xml folder>\n", argv[0]);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));

    // Pages: texts, a frame, a line, a picture, a chart.
    TrPreparedPages pages;
    // Page 0 is 210 by 297 and carries the text, line, picture and chart; page 1 is 297 by 210 and
    // carries only the first two.
    for (int n = 0; n < 2; ++n) {
        TrPreparedPage page;
        page.Width = n ? 297 : 210;
        page.Height = n ? 210 : 297;
        TrPreparedObject t;
        t.Text = QStringLiteral("Счёт № %1 от 01.12.2026").arg(n + 1);
        t.Rect = QRectF(10, 10, 120, 6);
        t.Bold = true;
        t.Frame = true;
        page.Objects << t;
        TrPreparedObject l;
        l.Kind = TrObjectKind::Line;
        l.Rect = QRectF(10, 20, 190, 0);
        page.Objects << l;
        if (n == 0) {
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(Qt::red);
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            img.save(&png, "PNG");
            TrPreparedObject p;
            p.Kind = TrObjectKind::Picture;
            p.Rect = QRectF(10, 30, 20, 20);
            p.Picture = png.data();
            page.Objects << p;
            TrPreparedObject c;
            c.Kind = TrObjectKind::Chart;
            c.Rect = QRectF(40, 30, 80, 50);
            TrChartSeries s;
            s.Title = QStringLiteral("Звонки");
            s.Points = {{QStringLiteral("окт"), 1, 120}, {QStringLiteral("ноя"), 2, 95.5}};
            c.Text = ChartToText({s});
            page.Objects << c;
        }
        pages.Append(page);
        // The title counts from 1 but the page index from 0, so the first entry pairs number 1
        // with page 0.
        pages.AddOutline(QStringLiteral("Документ %1").arg(n + 1), n);
    }
    QBuffer fp3;
    fp3.open(QIODevice::WriteOnly);
    pages.SaveToStream(fp3);
    save(corpus.filePath(QStringLiteral("report_pages/seed-two-pages.fp3")), fp3.data());

    // The binary metadata form of the smaller metadata documents.
    const QDir xml(QString::fromLocal8Bit(argv[2]));
    // Size order puts the largest first, so Reversed starts with the smallest file.
    for (const QString &name : xml.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Size | QDir::Reversed)) {
        // The limit is in bytes, and a file of exactly 12000 is still taken.
        if (QFileInfo(xml.filePath(name)).size() > 12000)
            continue;
        const std::unique_ptr<TbuXMLDocument> doc = LoadXMLFile(xml.filePath(name), false);
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        WriteXMBDocument(*doc, &b);
        // baseName() stops at the first dot, so source names must differ before it to give
        // separate seeds.
        save(corpus.filePath(QStringLiteral("metadata_xmb/seed-%1.xmb").arg(QFileInfo(name).baseName())), b.data());
    }
    return 0;
}
