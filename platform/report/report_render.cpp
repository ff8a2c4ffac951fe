/*
 * Draws prepared report pages with QPainter and writes them out as PDF, pictures, text, CSV, HTML
 * or XLSX. Pages reach a file in two ways: PaintPage draws the objects at a given number of device
 * units per millimetre, for RenderPage, the picture filters and ExportPdf, while GridOf sorts the
 * text objects into rows and columns for the text, CSV, HTML and XLSX writers and for
 * PageTextRows. The writers are reached through one list of filters, built on first use and
 * searched by class name, alias or extension. The writers here take their page range from LastPage
 * and report pages through Step, which throws to stop them.
 */
#include "report/report_render.h"

#include "ground/exceptions.h"

#include "report/report_barcode.h"
#include "report/report_script.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>

namespace {

// The pixel size is points × dpi / 72, rounded: 10 pt on a 300 dpi device (11.81 units per mm)
// gives 41.67, so 42, and on a 96 dpi one 13. setPixelSize needs a value above zero, so anything
// below 1 becomes 1, and so does a NaN, which fails both comparisons. Hinting is off because
// fitting glyphs to the pixel grid would change text widths from one resolution to the next.
QFont FontOf(const TrPreparedObject &O, double DotsPerMm)
{
    QFont f(O.FontFamily);
    // Points to device units: the same size on paper whatever the device's own dpi.
    // A size from a damaged template is kept within what an int holds.
    const double px = O.FontSize * 25.4 / 72.0 * DotsPerMm + 0.5;
    f.setPixelSize(px >= 1 && px < 10000 ? int(px) : px >= 10000 ? 10000 : 1);
    f.setBold(O.Bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QRectF Scaled(const QRectF &R, double K) { return QRectF(R.x() * K, R.y() * K, R.width() * K, R.height() * K); }

// Index of the last page to write, inclusive and cut to the pages there are: of 5 pages, a ToPage
// of -1 or 9 gives 4. With no pages the result is -1, so loops that start at page 0 do not run.
// FromPage is not adjusted here.
int LastPage(const TrPreparedPages &Pages, const TrExportOptions &O)
{
    return O.ToPage < 0 ? Pages.Count() - 1 : std::min(O.ToPage, Pages.Count() - 1);
}

// Page is the number shown to a person, so callers pass their 0-based index plus one. Stopping is
// done by exception, which lets every writer clean up in the same place for a cancel and for an
// error. An empty Progress never stops.
void Step(const TrExportProgress &Progress, int Page)
{
    if (Progress && !Progress(TrProgressType::Exporting, Page))
        throw EAbort();
}

// Text objects of a page in rows (same top within half a mm) and columns.
struct TrGrid
{
    // Left and top edges in millimetres, sorted; a position in these lists is the row or column
    // number used as the key of Cells.
    std::vector<double> Rows, Cols;
    // Sparse: a place without a text object has no entry, so code that walks the whole grid uses
    // find and takes a miss for an empty cell.
    std::map<std::pair<int, int>, QString> Cells;
};

// Works in two passes, because row and column numbers are known only after all edges are collected
// and sorted. Objects of other kinds leave no trace in the grid. A column exists for the whole
// page, so a text that starts at its own x anywhere on the page adds a column to every row.
TrGrid GridOf(const TrPreparedPage &Page)
{
    TrGrid g;
    // An edge within 0.5 mm of one already kept is dropped, and the first one seen stands for the
    // group. Tops of 10.0, 10.3 and 10.6 give two rows: 10.3 joins 10.0, while 10.6 is 0.6 away
    // from it and starts its own.
    auto slot = [](std::vector<double> &v, double x) {
        for (size_t i = 0; i < v.size(); ++i)
            if (std::abs(v[i] - x) < 0.5)
                return;
        v.push_back(x);
    };
    for (const TrPreparedObject &o : Page.Objects)
        if (o.Kind == TrObjectKind::Text) {
            slot(g.Rows, o.Rect.y());
            slot(g.Cols, o.Rect.x());
        }
    std::sort(g.Rows.begin(), g.Rows.end());
    std::sort(g.Cols.begin(), g.Cols.end());
    // Must use the same tolerance as slot, or an edge dropped there would find no row here. The
    // list is sorted by now, so where two entries are close enough the smaller one wins: 10.3 goes
    // to 10.0 and not to 10.6.
    auto index = [](const std::vector<double> &v, double x) {
        for (size_t i = 0; i < v.size(); ++i)
            if (std::abs(v[i] - x) < 0.5)
                return int(i);
        return 0;
    };
    for (const TrPreparedObject &o : Page.Objects)
        if (o.Kind == TrObjectKind::Text) {
            QString &cell = g.Cells[{index(g.Rows, o.Rect.y()), index(g.Cols, o.Rect.x())}];
            // Texts that fall into one cell are joined with a space in the order of the page's
            // objects. While the cell is still empty the text is simply set, so an empty first
            // text leaves no leading space.
            cell = cell.isEmpty() ? o.Text : cell + QLatin1Char(' ') + o.Text;
        }
    return g;
}

// Quotes a field only if it holds the separator, a quote or a line feed, and doubles the quotes
// inside: a;"b" becomes "a;""b""". Other text goes out as it is.
QString CsvField(const QString &S)
{
    if (!S.contains(QLatin1Char(';')) && !S.contains(QLatin1Char('"')) && !S.contains(QLatin1Char('\n')))
        return S;
    return QLatin1Char('"') + QString(S).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// One loop serves three formats, so a change to the rows or cells affects all of them. The data
// goes to QSaveFile's temporary file, which replaces FileName only on commit; when Step or a
// failure throws, the temporary is discarded and a file already under that name stays as it was.
void WriteText(const TrPreparedPages &Pages, const QString &FileName, const TrExportOptions &O,
               const TrExportProgress &Progress, int Kind /* 0 text, 1 csv, 2 html */)
{
    QSaveFile f(FileName);
    // Opened without the Text flag, so line ends are written exactly as given below on every
    // platform: "\r\n" for CSV and "\n" for the other two.
    if (!f.open(QIODevice::WriteOnly))
        throw EbvxException(QStringLiteral("Не удалось создать файл \"%1\": %2").arg(FileName, f.errorString()));
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    if (Kind == 2)
        out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n";
    for (int p = O.FromPage; p <= LastPage(Pages, O); ++p) {
        Step(Progress, p + 1);
        const TrGrid g = GridOf(Pages.Page(p));
        if (Kind == 2)
            out << "<table border=\"1\" cellspacing=\"0\">\n";
        for (int r = 0; r < int(g.Rows.size()); ++r) {
            QStringList cells;
            for (int c = 0; c < int(g.Cols.size()); ++c) {
                auto it = g.Cells.find({r, c});
                cells << (it == g.Cells.end() ? QString() : it->second);
            }
            // Empty cells at the end of a row are dropped for text and CSV: A, empty, B, empty
            // becomes three fields. The empty one in the middle must stay, since it keeps B in its
            // column. HTML keeps them all, so every row of a table has the same number of cells.
            if (Kind != 2)
                while (!cells.isEmpty() && cells.last().isEmpty())
                    cells.removeLast();
            if (Kind == 0) {
                out << cells.join(QLatin1Char('\t')) << '\n';
            } else if (Kind == 1) {
                QStringList q;
                for (const QString &c : cells)
                    q << CsvField(c);
                out << q.join(QLatin1Char(';')) << "\r\n";
            } else {
                out << "<tr>";
                for (const QString &c : cells)
                    out << "<td>" << c.toHtmlEscaped() << "</td>";
                out << "</tr>\n";
            }
        }
        // Pages are divided by a table each in HTML and by a form feed in plain text, which is
        // left out after the last page. In CSV the rows of the next page simply follow.
        if (Kind == 2)
            out << "</table>\n";
        else if (Kind == 0 && p < LastPage(Pages, O))
            out << '\f';
    }
    if (Kind == 2)
        out << "</body></html>\n";
    // The stream has its own buffer; without the flush its tail would not be in the file when
    // commit renames it.
    out.flush();
    if (!f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(FileName, f.errorString()));
}

// Puts all pages on one worksheet, one below the other, with every value written as a string.
// Column numbers come from each page's own grid, so the same column on two pages need not stand
// for the same left edge.
void WriteXlsx(const TrPreparedPages &Pages, const QString &FileName, const TrExportOptions &O,
               const TrExportProgress &Progress)
{
    const QByteArray name = QFile::encodeName(FileName);
    lxw_workbook *wb = workbook_new(name.constData());
    if (!wb)
        throw EbvxException(QStringLiteral("Не удалось создать файл \"%1\"").arg(FileName));
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    int row0 = 0;
    try {
        for (int p = O.FromPage; p <= LastPage(Pages, O); ++p) {
            Step(Progress, p + 1);
            const TrGrid g = GridOf(Pages.Page(p));
            for (const auto &[rc, text] : g.Cells) {
                const QByteArray utf8 = text.toUtf8();
                worksheet_write_string(ws, lxw_row_t(row0 + rc.first), lxw_col_t(rc.second), utf8.constData(), nullptr);
            }
            // Moves on by the rows of the grid: after a page of 3 rows the next page starts at
            // sheet row 3, counted from 0.
            row0 += int(g.Rows.size());
            if (p < LastPage(Pages, O)) {
                lxw_row_t br[] = {lxw_row_t(row0), 0};
                worksheet_set_h_pagebreaks(ws, br);
            }
        }
    } catch (...) {
        // workbook_close is what writes the file and also what frees the workbook, so it is called
        // on a cancel too, and only then can the resulting file be removed. The workbook must not
        // be used after this call.
        workbook_close(wb);
        QFile::remove(FileName);
        throw;
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\"").arg(FileName));
}

// Format decides the encoding, whatever extension FileName has. Without SeparateFiles the range
// shrinks to FromPage alone.
void WriteImages(const TrPreparedPages &Pages, const QString &FileName, const TrExportOptions &O,
                 const TrExportProgress &Progress, const char *Format)
{
    const QFileInfo fi(FileName);
    const int last = O.SeparateFiles ? LastPage(Pages, O) : O.FromPage;
    for (int p = O.FromPage; p <= last; ++p) {
        Step(Progress, p + 1);
        // The first picture keeps the name asked for and later ones are numbered by their place in
        // the export, not in the report: with FromPage 4 and name.png, page index 4 goes to
        // name.png and index 5 to name_2.png.
        const QString name = p == O.FromPage ? FileName
                                             : fi.path() + QLatin1Char('/') + fi.completeBaseName() +
                                                   QStringLiteral("_%1.").arg(p - O.FromPage + 1) + fi.suffix();
        QImageWriter w(name, Format);
        if (!w.write(RenderPage(Pages.Page(p), O.Dpi)))
            throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(name, w.errorString()));
    }
}

// The order of the entries matters, because the lookups return the first match. Class names and
// aliases are keys that callers pass as text, so changing one makes the requests that carry it
// fail.
QList<TrExportFilter> MakeFilters()
{
    using namespace Qt::Literals::StringLiterals;
    QList<TrExportFilter> l;
    l.append({u"TrPdfExport"_s, {u"TfrxPDFExport"_s}, u"Файл PDF"_s, u".pdf"_s,
              [](const TrPreparedPages &P, const QString &F, const TrExportOptions &O, const TrExportProgress &Pr) {
                  ExportPdf(P, F, O, Pr);
              }});
    l.append({u"TrCsvExport"_s, {u"TfrxCSVExport"_s}, u"Файл CSV"_s, u".csv"_s,
              [](const TrPreparedPages &P, const QString &F, const TrExportOptions &O, const TrExportProgress &Pr) {
                  WriteText(P, F, O, Pr, 1);
              }});
    l.append({u"TrTextExport"_s, {u"TfrxSimpleTextExport"_s, u"TfrxTXTExport"_s}, u"Текстовый файл"_s, u".txt"_s,
              [](const TrPreparedPages &P, const QString &F, const TrExportOptions &O, const TrExportProgress &Pr) {
                  WriteText(P, F, O, Pr, 0);
              }});
    l.append({u"TrHtmlExport"_s, {u"TfrxHTMLExport"_s}, u"Документ HTML"_s, u".html"_s,
              [](const TrPreparedPages &P, const QString &F, const TrExportOptions &O, const TrExportProgress &Pr) {
                  WriteText(P, F, O, Pr, 2);
              }});
    l.append({u"TrXlsxExport"_s, {u"TfrxXLSXExport"_s}, u"Книга Excel (XLSX)"_s, u".xlsx"_s, WriteXlsx});
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    const std::tuple<const char *, const char *, const char *, const char *> pictures[] = {
        {"TrPngExport", "TfrxPNGExport", "png", ".png"},
        {"TrJpegExport", "TfrxJPEGExport", "jpeg", ".jpg"},
        {"TrTiffExport", "TfrxTIFFExport", "tiff", ".tif"},
        {"TrBmpExport", "TfrxBMPExport", "bmp", ".bmp"},
    };
    for (const auto &[cls, old, fmt, ext] : pictures) {
        if (!formats.contains(QByteArray(fmt)))
            continue; // a picture format this Qt cannot write is not offered
        // The lambda keeps a copy of this pointer and runs long after the table is gone. That
        // works because the pointer leads to a string literal, which lives as long as the program.
        const char *format = fmt;
        l.append({QLatin1String(cls), {QLatin1String(old)},
                  QStringLiteral("Рисунок %1").arg(QString::fromLatin1(fmt).toUpper()), QLatin1String(ext),
                  [format](const TrPreparedPages &P, const QString &F, const TrExportOptions &O, const TrExportProgress &Pr) {
                      WriteImages(P, F, O, Pr, format);
                  }});
    }
    return l;
}

} // namespace

namespace {

// Charts are drawn here rather than by a chart library: the page model stays in QtGui and the
// picture is the same on screen, in PDF and on paper.
void PaintChart(QPainter &P, const QRectF &R, const QList<TrChartSeries> &Series, double K)
{
    // Indexed modulo 6 below, by series and, inside a pie, by slice; the modulus has to follow the
    // length of this array. With more than six entries the colours repeat.
    static const QColor kColors[] = {QColor(0x2f, 0x6d, 0xb5), QColor(0xd9, 0x53, 0x1e), QColor(0x3a, 0x9a, 0x48),
                                     QColor(0xc0, 0x39, 0x8a), QColor(0xe3, 0xa1, 0x1b), QColor(0x59, 0x59, 0x59)};
    // The clip, pen, brush and font set below belong to this chart only; the restore at the end
    // gives the painter back as PaintPage had it.
    P.save();
    P.setClipRect(R);
    QPen frame(QColor(0x80, 0x80, 0x80));
    frame.setWidthF(std::max(0.15 * K, 1.0));
    P.setPen(frame);
    P.setBrush(Qt::NoBrush);
    P.drawRect(R);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(std::max(1, int(2.6 * K)));
    P.setFont(f);
    // All layout numbers are millimetres times K. The legend strip appears for several series or
    // for a single titled one. A chart of 100 × 60 mm with a legend leaves an area from 11 to 97
    // mm across and from 8 to 53 mm down, with 8 mm kept on the left for the axis values and 4 mm
    // below for the labels.
    const double pad = 3 * K, legend = Series.size() > 1 || (!Series.isEmpty() && !Series.first().Title.isEmpty()) ? 5 * K : 0;
    const QRectF area = R.adjusted(pad + 8 * K, pad + legend, -pad, -pad - 4 * K);
    // One scale for the value axis over every series but pies.
    double lo = 0, hi = 0;
    // The longest series sets the number of slots, and point i of each series stands in slot i. A
    // shorter series therefore ends early instead of being stretched over the width.
    int nslots = 0;
    for (const TrChartSeries &s : Series) {
        nslots = std::max(nslots, int(s.Points.size()));
        for (const TrChartPoint &p : s.Points)
            if (!p.Null)
                lo = std::min(lo, p.Y), hi = std::max(hi, p.Y);
    }
    // Both limits start at 0, so zero is always on the scale and bars have a base to grow from:
    // values 4 and 9 give 0 to 9, values -3 and 5 give -3 to 5. When every value is zero or null
    // the range would be empty, and valuePos would divide by zero; it is widened to 0 to 1.
    if (hi - lo < 1e-12)
        hi = lo + 1;
    // Bar series share each slot side by side, so their number must be known before the first one
    // is drawn. barNo then counts those already drawn.
    int bars = 0;
    for (const TrChartSeries &s : Series)
        bars += s.Kind == int(TrSeriesKind::Bar) || s.Kind == int(TrSeriesKind::HorizBar);
    int barNo = 0;
    for (qsizetype si = 0; si < Series.size(); ++si) {
        const TrChartSeries &s = Series[si];
        const QColor c = kColors[si % 6];
        // Legend.
        if (legend > 0) {
            const double lx = R.left() + pad + si * 40 * K;
            P.fillRect(QRectF(lx, R.top() + pad * 0.5, 3 * K, 3 * K), c);
            P.setPen(Qt::black);
            P.drawText(QRectF(lx + 4 * K, R.top() + pad * 0.3, 35 * K, 4 * K), Qt::AlignLeft | Qt::AlignVCenter, s.Title);
        }
        if (s.Points.isEmpty())
            continue;
        // Negative values and nulls count as zero, both in the total and in the slice. With a
        // total of zero no slice is drawn.
        if (s.Kind == int(TrSeriesKind::Pie)) {
            double total = 0;
            for (const TrChartPoint &p : s.Points)
                total += p.Null ? 0 : std::max(p.Y, 0.0);
            const double d = std::min(area.width(), area.height());
            const QRectF circle(area.center().x() - d / 2, area.center().y() - d / 2, d, d);
            // drawPie takes sixteenths of a degree, counted anticlockwise from three o'clock. The
            // pie starts at twelve o'clock and the negative spans turn it clockwise: values 1 and
            // 3 give spans of -1440 and -4320. start is kept as a double, so the rounding of one
            // slice does not shift the next.
            double start = 90 * 16;
            for (qsizetype i = 0; i < s.Points.size() && total > 0; ++i) {
                const double v = s.Points[i].Null ? 0 : std::max(s.Points[i].Y, 0.0);
                const double span = -v / total * 360 * 16;
                P.setPen(QPen(Qt::white, std::max(0.2 * K, 1.0)));
                P.setBrush(kColors[i % 6]);
                P.drawPie(circle, int(start), int(span));
                start += span;
            }
            continue;
        }
        const bool horiz = s.Kind == int(TrSeriesKind::HorizBar);
        const double step = (horiz ? area.height() : area.width()) / std::max(nslots, 1);
        // Maps a value to a device coordinate: x for horizontal bars, y for everything else.
        // Device y grows downwards, hence the subtraction from the bottom: on a scale of 0 to 10
        // over 45 mm, a value of 4 lies 18 mm above the bottom.
        auto valuePos = [&](double V) {
            return horiz ? area.left() + (V - lo) / (hi - lo) * area.width() : area.bottom() - (V - lo) / (hi - lo) * area.height();
        };
        if (s.Kind == int(TrSeriesKind::Bar) || horiz) {
            // A tenth of the slot stays free on either side. With slots of 10 mm and two bar
            // series each bar is 4 mm wide, and in the first slot they cover 1 to 5 and 5 to 9 mm.
            const double w = step * 0.8 / std::max(bars, 1);
            for (qsizetype i = 0; i < s.Points.size(); ++i) {
                if (s.Points[i].Null)
                    continue;
                const double a = (horiz ? area.top() : area.left()) + i * step + step * 0.1 + barNo * w;
                // A bar runs from the zero line, not from the edge of the area, so a negative
                // value hangs on the other side. min and max below keep the rectangle's width and
                // height positive in both cases.
                const double v0 = valuePos(0), v1 = valuePos(s.Points[i].Y);
                const QRectF bar = horiz ? QRectF(QPointF(std::min(v0, v1), a), QPointF(std::max(v0, v1), a + w))
                                         : QRectF(QPointF(a, std::min(v0, v1)), QPointF(a + w, std::max(v0, v1)));
                P.fillRect(bar, c);
            }
            ++barNo;
        } else {
            // A null point breaks the line: it is a gap, not a zero.
            QList<QPolygonF> runs(1);
            for (qsizetype i = 0; i < s.Points.size(); ++i) {
                if (s.Points[i].Null) {
                    // A new run is opened only if the current one has points, so leading or
                    // repeated nulls add no further runs: 1, null, null, 4 gives two runs of one
                    // point.
                    if (!runs.last().isEmpty())
                        runs.append(QPolygonF());
                    continue;
                }
                runs.last() << QPointF(area.left() + i * step + step / 2, valuePos(s.Points[i].Y));
            }
            for (const QPolygonF &line : runs) {
                // The line is closed along the zero level to make the filled shape. A single point
                // encloses no surface, so it gets its marker only.
                if (s.Kind == int(TrSeriesKind::Area) && line.size() > 1) {
                    QPolygonF fill = line;
                    fill << QPointF(line.last().x(), valuePos(0)) << QPointF(line.first().x(), valuePos(0));
                    QColor light = c;
                    light.setAlpha(110);
                    P.setPen(Qt::NoPen);
                    P.setBrush(light);
                    P.drawPolygon(fill);
                }
                QPen pen(c);
                pen.setWidthF(std::max(0.5 * K, 1.0));
                P.setPen(pen);
                if (s.Kind != int(TrSeriesKind::Point))
                    P.drawPolyline(line);
                P.setBrush(c);
                // Markers are drawn for lines and areas as well, which keeps a lone point between
                // two gaps visible.
                for (const QPointF &pt : line)
                    P.drawEllipse(pt, 0.8 * K, 0.8 * K);
            }
        }
    }
    // Axes and the labels of the first series with points.
    const bool anyAxis = std::any_of(Series.begin(), Series.end(), [](const TrChartSeries &s) { return s.Kind != int(TrSeriesKind::Pie); });
    if (anyAxis) {
        P.setPen(frame);
        P.drawLine(area.bottomLeft(), area.bottomRight());
        P.drawLine(area.bottomLeft(), area.topLeft());
        P.setPen(Qt::black);
        P.drawText(QRectF(R.left(), area.top() - 2 * K, 8 * K + pad - 1 * K, 4 * K), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(hi, 'g', 6));
        P.drawText(QRectF(R.left(), area.bottom() - 2 * K, 8 * K + pad - 1 * K, 4 * K), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(lo, 'g', 6));
        // One set of labels is enough because the slots are common to all series. Horizontal bars
        // are passed over: their slots run down the side and not along this axis.
        for (const TrChartSeries &s : Series)
            if (s.Kind != int(TrSeriesKind::Pie) && s.Kind != int(TrSeriesKind::HorizBar) && !s.Points.isEmpty()) {
                const double step = area.width() / std::max(nslots, 1);
                for (qsizetype i = 0; i < s.Points.size(); ++i)
                    P.drawText(QRectF(area.left() + i * step, area.bottom() + 0.5 * K, step, 3.5 * K), Qt::AlignHCenter | Qt::AlignTop,
                               s.Points[i].Label);
                break;
            }
    }
    P.restore();
}

} // namespace

void PaintChartObject(QPainter &Painter, const QRectF &R, const QList<TrChartSeries> &Series, double DotsPerMm)
{
    PaintChart(Painter, R, Series, DotsPerMm);
}

// K is the only link between millimetres and the device, so every length below has to be
// multiplied by it. Objects are painted in list order, later ones over earlier ones. Nothing is
// cleared first: RenderPage fills its own background.
void PaintPage(QPainter &Painter, const TrPreparedPage &Page, double K)
{
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TrPreparedObject &o : Page.Objects) {
        const QRectF r = Scaled(o.Rect, K);
        QPen pen(Qt::black);
        // Never thinner than one device unit: 0.1 mm at 96 dpi would be 0.38 of a pixel and could
        // fade away.
        pen.setWidthF(std::max(o.LineWidth * K, 1.0));
        switch (o.Kind) {
        case TrObjectKind::Text:
            if (o.Frame) {
                QPen frame(Qt::black);
                frame.setWidthF(std::max(0.2 * K, 1.0));
                Painter.setPen(frame);
                Painter.setBrush(Qt::NoBrush);
                Painter.drawRect(r);
            }
            Painter.setPen(Qt::black);
            Painter.setFont(FontOf(o, K));
            // The text is set in by half a millimetre on the left and right, to keep it off the
            // frame. An Align of 0 means left and vertically centred; any other value is passed on
            // as Qt alignment flags, and wrapping is added in both cases.
            Painter.drawText(r.adjusted(0.5 * K, 0, -0.5 * K, 0),
                             int(o.Align ? o.Align : int(Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextWordWrap, o.Text);
            break;
        case TrObjectKind::Line:
            Painter.setPen(pen);
            // A line is stored as the diagonal of its rectangle, so a horizontal one has zero
            // height and a vertical one zero width.
            Painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TrObjectKind::Rectangle:
            Painter.setPen(pen);
            Painter.setBrush(Qt::NoBrush);
            Painter.drawRect(r);
            break;
        case TrObjectKind::Picture: {
            // Bytes that do not decode as an image leave the place blank, and the rest of the page
            // is still painted. The picture is stretched to the rectangle, without keeping its
            // proportions.
            QImage img;
            if (img.loadFromData(o.Picture))
                Painter.drawImage(r, img);
            break;
        }
        case TrObjectKind::Chart:
            PaintChart(Painter, r, ChartFromText(o.Text), K);
            break;
        case TrObjectKind::Barcode: {
            QString symbology, data;
            bool showText = true;
            try {
                // Symbology, text flag and data are packed in o.Text. If they cannot be unpacked
                // nothing is drawn; the cross below is for an EbvxException thrown on the way.
                if (BarcodeFromText(o.Text, symbology, showText, data))
                    PaintBarcode(Painter, r, EncodeBarcode(symbology, data, showText));
            } catch (const EbvxException &) {
                // Pages read back from a file were not checked by a run: a cross, not a crash.
                Painter.setPen(QPen(Qt::red, 1));
                Painter.drawLine(r.topLeft(), r.bottomRight());
                Painter.drawLine(r.topRight(), r.bottomLeft());
            }
            break;
        }
        case TrObjectKind::PageBreak:
            break;
        }
    }
    Painter.restore();
}

// Exports only the pages from index Base on, so pages that were in the set before are left out.
// The filter is looked up first, which means an unknown class fails before the pages are examined.
// Path is used as given, and failures leave as exceptions; the function never returns false.
bool TrEngine::ExportFromScript(TrPreparedPages &Pages, int Base, const TrScriptExportFilter &F, const QString &Path)
{
    const TrExportFilter &filter = ExportFilterByClassName(F.ClassName);
    const int count = Pages.Count() - Base;
    if (count <= 0)
        throw EbvxException(QStringLiteral("Нет страниц для экспорта"));
    TrExportOptions o;
    o.FromPage = Base;
    o.ToPage = Pages.Count() - 1;
    const QString pages = F.PageNumbers.trimmed();
    if (!pages.isEmpty()) {
        // Accepts one page, "3", or one range, "2-5"; lists such as "1,3" are refused.
        static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\s*-\\s*(\\d+))?$"));
        const QRegularExpressionMatch m = re.match(pages);
        const int from = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int to = m.hasMatch() ? (m.captured(2).isEmpty() ? from : m.captured(2).toInt()) : 0;
        // A number too long for an int comes back from toInt as 0 and is refused here, as are a
        // reversed range and a page past the end.
        if (!m.hasMatch() || from < 1 || to < from || to > count)
            throw EbvxException(QStringLiteral("Страницы \"%1\" не из отчёта (страниц %2)").arg(pages).arg(count));
        // Numbers from the script count from 1 within its own pages. With Base 4 and "2-3" the
        // indexes are 5 and 6.
        o.FromPage = Base + from - 1;
        o.ToPage = Base + to - 1;
    }
    // Without a progress callback this export cannot be cancelled.
    filter.Export(Pages, Path, o, {});
    return true;
}

// Sizes are rounded to whole pixels: A4 at 150 dpi gives 1240 × 1754. The check is written as a
// negated condition so that a NaN, which fails every comparison, is refused too.
QImage RenderPage(const TrPreparedPage &Page, int Dpi)
{
    const double k = Dpi / 25.4;
    const double w = Page.Width * k + 0.5, h = Page.Height * k + 0.5;
    // A size no page has (a damaged file or template) is refused rather than cast into an int.
    if (!(w >= 0 && h >= 0 && w < 1e6 && h < 1e6))
        throw EbvxException(QStringLiteral("Страница размером %1 × %2 мм не может быть показана").arg(Page.Width).arg(Page.Height));
    QImage img(int(w), int(h), QImage::Format_RGB32);
    // Stores the resolution in the image, 5906 dots per metre for 150 dpi, so that programs which
    // honour it print the page at its true size.
    img.setDotsPerMeterX(int(Dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(Dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    PaintPage(p, Page, k);
    return img;
}

// The PDF is drawn straight into FileName, so a cancel or an error has to remove the file. An
// empty set of pages is refused before anything is created.
void ExportPdf(const TrPreparedPages &Pages, const QString &FileName, const TrExportOptions &O,
               const TrExportProgress &Progress)
{
    if (Pages.Count() == 0)
        throw EbvxException(QStringLiteral("Нет страниц для экспорта"));
    bool ok = false;
    {
        QPdfWriter w(FileName);
        w.setResolution(300);
        w.setCreator(QStringLiteral("Brovix"));
        // With margins the painter's origin would move in from the corner of the paper, while
        // PaintPage expects the page's corner there.
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        // begin opens the first page, so its size must be set before that.
        const TrPreparedPage &first = Pages.Page(O.FromPage);
        w.setPageSize(QPageSize(QSizeF(first.Width, first.Height), QPageSize::Millimeter));
        QPainter p;
        if (!p.begin(&w))
            throw EbvxException(QStringLiteral("Не удалось создать файл \"%1\"").arg(FileName));
        try {
            const double k = w.resolution() / 25.4;
            for (int i = O.FromPage; i <= LastPage(Pages, O); ++i) {
                Step(Progress, i + 1);
                if (i > O.FromPage) {
                    const TrPreparedPage &pg = Pages.Page(i);
                    // A new size applies from the next newPage on, hence this order. It lets
                    // portrait and landscape pages share one document.
                    w.setPageSize(QPageSize(QSizeF(pg.Width, pg.Height), QPageSize::Millimeter));
                    w.newPage();
                }
                PaintPage(p, Pages.Page(i), k);
            }
            ok = p.end();
        } catch (...) {
            // The painter has to let go of the writer before the writer is destroyed at the end of
            // the block.
            p.end();
            QFile::remove(FileName);
            throw;
        }
    }
    if (!ok)
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\"").arg(FileName));
}

namespace {

// Building the list on first call means that a filter registered early still comes after the
// built-in ones. Lookups hand out references into this list, and an append may move its elements,
// so registration has to be finished before such references are held.
QList<TrExportFilter> &Filters()
{
    static QList<TrExportFilter> filters = MakeFilters();
    return filters;
}

} // namespace

const QList<TrExportFilter> &ExportFilters() { return Filters(); }

// Only class names are compared, without regard to case. The first registration wins, so a module
// cannot replace a built-in filter this way.
void RegisterExportFilter(const TrExportFilter &Filter)
{
    for (const TrExportFilter &f : Filters())
        if (f.ClassName.compare(Filter.ClassName, Qt::CaseInsensitive) == 0)
            return;
    Filters().append(Filter);
}

// Unlike the text and CSV files, rows keep their empty cells at the end, so all rows of a page
// have the same length and a column index is valid in each of them.
QList<QStringList> PageTextRows(const TrPreparedPage &Page)
{
    const TrGrid g = GridOf(Page);
    QList<QStringList> rows;
    for (int r = 0; r < int(g.Rows.size()); ++r) {
        QStringList cells;
        for (int c = 0; c < int(g.Cols.size()); ++c) {
            auto it = g.Cells.find({r, c});
            cells << (it == g.Cells.end() ? QString() : it->second);
        }
        rows << cells;
    }
    return rows;
}

int ExportLastPage(const TrPreparedPages &Pages, const TrExportOptions &Options) { return LastPage(Pages, Options); }

// A missing filter is an exception and not a null result, so callers can use the reference at
// once.
const TrExportFilter &ExportFilterByClassName(const QString &ClassName)
{
    for (const TrExportFilter &f : ExportFilters())
        if (f.ClassName.compare(ClassName, Qt::CaseInsensitive) == 0 || f.Aliases.contains(ClassName, Qt::CaseInsensitive))
            return f;
    throw EbvxException(QStringLiteral("Экспорт \"%1\" не поддерживается").arg(ClassName));
}

const TrExportFilter &CreateExportFilterByExt(const QString &Ext)
{
    // The dot is taken off if present and put back for the comparison, so "pdf" and ".PDF" both
    // match ".pdf", and the message shows one dot in either case.
    QString ext = Ext.startsWith(QLatin1Char('.')) ? Ext.mid(1) : Ext;
    for (const TrExportFilter &f : ExportFilters())
        if (f.Extension.compare(QLatin1Char('.') + ext, Qt::CaseInsensitive) == 0)
            return f;
    throw EbvxException(QStringLiteral("Не могу создать фильтр эскорта по расширению \".%1\"").arg(ext));
}
