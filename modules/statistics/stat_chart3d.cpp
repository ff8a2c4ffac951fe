// The chart drawn with depth (see the header).
#include "stat_chart3d.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kPalette[] = {QColor(0xd9, 0x3a, 0x3a), QColor(0x3a, 0x6e, 0xd9), QColor(0xe8, 0xb8, 0x2a),
                           QColor(0x3a, 0xa8, 0x5a), QColor(0x9a, 0x4a, 0xc8), QColor(0xe0, 0x7a, 0x2a),
                           QColor(0x2a, 0xa8, 0xb8), QColor(0xa8, 0x6a, 0x3a), QColor(0x7a, 0x8a, 0x2a),
                           QColor(0xc8, 0x4a, 0x8a), QColor(0x5a, 0x5a, 0x9a), QColor(0x8a, 0x8a, 0x8a)};
constexpr int kPaletteSize = int(sizeof(kPalette) / sizeof(kPalette[0]));

// Height in pixels of the strip kept for the title. Layout places the plot or the disc below it
// and Paint writes the title into it, so both must use the same constant.
constexpr double kTitle = 28;

// A value as the marks show it: at most four decimals, no trailing zeros.
QString MarkText(double V)
{
    QString s = QString::number(V, 'f', 4);
    // The test for the point ends the trimming at the whole part: "12.5000" becomes "12.5", while
    // "100.0000" loses its decimals and the point but stays "100" instead of shrinking to "1".
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    return s == u"-0" ? QStringLiteral("0") : s;
}

QPolygonF Quad(QPointF A, QPointF B, QPointF C, QPointF D) { return QPolygonF({A, B, C, D}); }

} // namespace

TChart3DView::TChart3DView(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("chart3DView"));
    setAutoFillBackground(true);
    setMinimumSize(200, 150);
}

void TChart3DView::SetChart(const QList<TChartPoint> &APoints, int AKind, const QString &ATitle, bool AMarks,
                            bool ARotateLabels, bool ALegend)
{
    QStringList categories;
    TChartTimeSeries one;
    for (const TChartPoint &p : APoints) {
        categories << p.Caption;
        one.Values << p.Value;
    }
    // The legend entry is the title up to " по полю": "Сумма по полю «Отдел»" gives "Сумма". A
    // title without those words is taken whole.
    one.Caption = ATitle.section(QStringLiteral(" по полю"), 0, 0);
    SetSeries(categories, {one}, AKind, ATitle, AMarks, ARotateLabels, ALegend ? QStringList{one.Caption} : QStringList());
}

// Layout and Paint read these fields on each call and keep no computed geometry, so storing them
// and asking for a repaint is enough. A series may be shorter than the categories: its missing
// values are read as 0.
void TChart3DView::SetSeries(const QStringList &ACategories, const QList<TChartTimeSeries> &ASeries, int AKind,
                             const QString &ATitle, bool AMarks, bool ARotateLabels, const QStringList &ALegend)
{
    FCategories = ACategories;
    FSeries = ASeries;
    FKind = AKind;
    FTitle = ATitle;
    FMarks = AMarks;
    FRotate = ARotateLabels;
    FLegend = ALegend;
    update();
}

// Gives one point for each category even when there is no series, with 0 as the value. Paint
// relies on this to use one index for these points and for the pie's slices.
QList<TChartPoint> TChart3DView::FirstPoints() const
{
    QList<TChartPoint> out;
    for (int i = 0; i < FCategories.size(); ++i)
        out << TChartPoint{FCategories[i], FSeries.isEmpty() ? 0.0 : FSeries[0].Values.value(i)};
    return out;
}

// Slices take the palette from its first entry and wrap around after twelve, so slice 12 looks
// like slice 0. In the other kinds the points share the colour of the first series. The index must
// not be negative.
QColor TChart3DView::PointColor(int AIndex, int AKind)
{
    return AKind == TframeGraph::gkPie ? kPalette[AIndex % kPaletteSize] : SeriesColor(0);
}

QColor TChart3DView::SeriesColor(int AIndex) { return kPalette[(1 + AIndex) % kPaletteSize]; }

// Computes geometry and draws nothing. Paint calls it with its own size, so the parts are drawn
// where a caller reads them here. A pie fills Disc, Rim and Slices and returns early; the other
// kinds fill the axes, the faces and the points.
TChart3DLayout TChart3DView::Layout(const QSizeF &ASize) const
{
    TChart3DLayout l;
    const QRectF r = QRectF(QPointF(0, 0), ASize).adjusted(6, 6, -6, -6);
    const int n = std::max<int>(FCategories.size(), 1);
    const QList<TChartPoint> first = FirstPoints();
    if (FKind == TframeGraph::gkPie) {
        // The legend's column takes 35 % of the width, but at most 220 pixels. A picture 600 wide
        // has 588 inside its margins: 205.8 go to the legend and 372.2 are left for the disc.
        const double legend = std::min(r.width() * 0.35, 220.0);
        const QRectF a(r.left(), r.top() + kTitle, r.width() - legend - 10, r.height() - kTitle);
        // Seen from above at a slant: the disc is a little over half as high as wide.
        const double w = std::max(10.0, std::min(a.width(), a.height() / (0.55 + 0.1)));
        l.Rim = w * 0.1;
        l.Disc = QRectF(a.center().x() - w / 2, a.top() + (a.height() - w * 0.55 - l.Rim) / 2, w, w * 0.55);
        double total = 0;
        for (const TChartPoint &p : first)
            total += std::max(0.0, p.Value);
        // Clockwise from the top, as a pie is read.
        double start = 90;
        for (const TChartPoint &p : first) {
            // Qt counts angles counter-clockwise, so a clockwise slice has a negative span: values
            // 1 and 3 give (90, -90) and (0, -270). A negative value counts as 0 and still gets
            // its empty slice, which keeps the slices parallel to the points.
            const double span = total > 0 ? -360.0 * std::max(0.0, p.Value) / total : 0;
            l.Slices << qMakePair(start, span);
            start += span;
        }
        return l;
    }
    // Both ends start at 0, so zero lies on the axis whatever the data, and the blocks have their
    // base inside the plot.
    double lo = 0, hi = 0;
    for (const TChartTimeSeries &s : FSeries)
        for (double v : s.Values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // The value axis ends on a round step (1, 2 or 5 times a power of ten), five or so of them.
    if (hi - lo <= 0)
        hi = lo + 1;
    // The span must be positive here, as the logarithm of 0 is not finite. For 0 to 37, raw is 7.4
    // and mag 1, so the step becomes 10; for -3 to 12, raw is 3 and the step 5.
    const double raw = (hi - lo) / 5, mag = std::pow(10.0, std::floor(std::log10(raw)));
    l.Step = raw / mag <= 1 ? mag : raw / mag <= 2 ? 2 * mag : raw / mag <= 5 ? 5 * mag : 10 * mag;
    // Widens both ends to whole steps: -3 to 12 by 5 becomes -5 to 15. The small term keeps an end
    // that misses its step only by rounding error from gaining one more empty step.
    hi = std::ceil(hi / l.Step - 1e-9) * l.Step;
    lo = std::floor(lo / l.Step + 1e-9) * l.Step;
    l.Top = hi;
    l.Bottom = lo;
    const bool horizontal = FKind == TframeGraph::gkHorizontalBar;
    QFontMetricsF fm(font());
    double longest = 0;
    for (const QString &c : FCategories)
        longest = std::max(longest, fm.horizontalAdvance(c));
    const double captions = std::min(longest + 8, (horizontal ? r.width() : r.height()) / 3);
    // The 56 pixels hold the value labels and must agree with the box in which Paint draws them
    // left of the axis.
    const double left = horizontal ? captions : 56, bottom = horizontal || !FRotate ? fm.height() + 8 : captions;
    // The depth of a row follows the room of one point, within a few pixels and a block's gap;
    // all the rows together take at most a third of the picture's height.
    const int rows = std::max<int>(FSeries.size(), 1);
    const double axis = horizontal ? r.height() - kTitle - bottom : r.width() - left;
    // On an axis of 500 pixels, 25 points have 20 each and get a depth of 8; with 5 points the
    // computed 40 is cut to 18.
    double d = std::clamp(axis / n * 0.4, 4.0, 18.0);
    if (rows > 1)
        d = std::max(3.0, std::min(d * 1.5, (r.height() - kTitle - bottom) / 3 / rows));
    // Leads equally far to the right and up; y is negative because it grows downwards on the
    // screen. Depth and Block are multiples of this vector.
    l.Row = QPointF(d * M_SQRT1_2, -d * M_SQRT1_2);
    l.Depth = l.Row * rows;
    // One series fills its row; rows of several keep a gap between them.
    l.Block = rows > 1 ? l.Row * 0.7 : l.Row;
    // Marks over the tallest block need a line of their own under the title.
    const double head = kTitle + (FMarks && !horizontal ? fm.height() + 4 : 0);
    // Since Depth.y() is negative, the front plane moves down to leave room for the back wall
    // above it, and the height shrinks by as much, so the foot stays where the captions need it.
    // The width gives up Depth.x() for the same reason.
    l.Plot = QRectF(r.left() + left, r.top() + head - l.Depth.y(), r.width() - left - l.Depth.x() - 8,
                    r.height() - head + l.Depth.y() - bottom);
    const QRectF &p = l.Plot;
    // Turns a value into x for horizontal bars and into y otherwise. On an axis from -5 to 15 the
    // value 5 falls in the middle.
    const auto pos = [&](double V) {
        return horizontal ? p.left() + (V - lo) / (hi - lo) * p.width() : p.bottom() - (V - lo) / (hi - lo) * p.height();
    };
    const double slot = (horizontal ? p.height() : p.width()) / n;
    for (int k = 0; k < FSeries.size(); ++k) {
        const QPointF shift = l.Row * k;
        QList<QRectF> faces;
        QList<QPointF> points;
        for (int i = 0; i < FCategories.size(); ++i) {
            // A face reaches from zero to the value, so a negative value hangs below the zero
            // line. For a vertical bar b is the upper edge and the height is a - b; a horizontal
            // bar runs from a on the left to b on the right.
            const double v = FSeries[k].Values.value(i), a = pos(std::min(v, 0.0)), b = pos(std::max(v, 0.0));
            if (FKind == TframeGraph::gkBar)
                faces << QRectF(p.left() + i * slot + slot * 0.2, b, slot * 0.6, a - b).translated(shift);
            else if (horizontal)
                faces << QRectF(a, p.top() + i * slot + slot * 0.2, b - a, slot * 0.6).translated(shift);
            else
                points << QPointF(p.left() + (i + 0.5) * slot, pos(v)) + shift;
        }
        // Both lists are added for each series, though one of them is empty, because Paint indexes
        // both by the series' number.
        l.SeriesFaces << faces;
        l.SeriesPoints << points;
    }
    if (!l.SeriesFaces.isEmpty()) {
        l.Faces = l.SeriesFaces.front();
        l.Points = l.SeriesPoints.front();
    }
    return l;
}

void TChart3DView::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    Paint(g, QSizeF(size()));
}

void TChart3DView::Paint(QPainter &APainter, const QSizeF &ASize) const
{
    const double width = ASize.width(), height = ASize.height();
    // Pairs with the restore at the end and with the one before the pie's early return, so the
    // caller's painter gets its own font, pen and brush back.
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.fillRect(QRectF(QPointF(0, 0), ASize), Qt::white);
    const TChart3DLayout l = Layout(ASize);
    // Sized in pixels of the picture, so that a page scaled from it keeps the proportions.
    QFont base = font();
    // QFontInfo gives a pixel size even for a font set in points, for which QFont::pixelSize()
    // returns -1.
    base.setPixelSize(std::max(1, QFontInfo(font()).pixelSize()));
    QFont bold = base;
    bold.setBold(true);
    APainter.setFont(bold);
    APainter.setPen(Qt::black);
    APainter.drawText(QRectF(0, 4, width, kTitle), Qt::AlignHCenter | Qt::AlignTop, FTitle);
    APainter.setFont(base);
    const QFontMetricsF fm(font());
    const QList<TChartPoint> first = FirstPoints();

    if (FKind == TframeGraph::gkPie) {
        // The rim first, layer by layer from its foot up, then the top over it.
        for (int k = qCeil(l.Rim); k >= 1; --k)
            for (int i = 0; i < l.Slices.size(); ++i) {
                const QColor c = PointColor(i, FKind).darker(150);
                APainter.setPen(c);
                APainter.setBrush(c);
                // drawPie counts in sixteenths of a degree: a span of -90 is passed as -1440. The
                // copies lie one pixel apart, so together they look like a solid rim.
                APainter.drawPie(l.Disc.translated(0, k), qRound(l.Slices[i].first * 16), qRound(l.Slices[i].second * 16));
            }
        double total = 0;
        for (const TChartPoint &p : first)
            total += std::max(0.0, p.Value);
        APainter.setPen(QPen(Qt::white, 1));
        for (int i = 0; i < l.Slices.size(); ++i) {
            APainter.setBrush(PointColor(i, FKind));
            APainter.drawPie(l.Disc, qRound(l.Slices[i].first * 16), qRound(l.Slices[i].second * 16));
        }
        if (FMarks) {
            APainter.setPen(Qt::black);
            for (int i = 0; i < l.Slices.size(); ++i) {
                if (l.Slices[i].second == 0)
                    continue;
                // The mark sits at the slice's middle angle, 0.7 of the way from the centre to the
                // edge: start 90 with span -90 gives 45 degrees. The sine is subtracted because y
                // grows downwards.
                const double a = qDegreesToRadians(l.Slices[i].first + l.Slices[i].second / 2);
                const QPointF at(l.Disc.center().x() + l.Disc.width() / 2 * 0.7 * std::cos(a),
                                 l.Disc.center().y() - l.Disc.height() / 2 * 0.7 * std::sin(a));
                const QString t = MarkText(first[i].Value);
                const QRectF box(at.x() - fm.horizontalAdvance(t) / 2 - 2, at.y() - fm.height() / 2, fm.horizontalAdvance(t) + 4,
                                 fm.height());
                APainter.fillRect(box, QColor(0xff, 0xff, 0xcc));
                APainter.drawText(box, Qt::AlignCenter, t);
            }
        }
        // The legend: each slice's caption with its share.
        double y = l.Disc.top();
        const double x = l.Disc.right() + 20;
        for (int i = 0; i < first.size(); ++i, y += fm.height() + 2) {
            APainter.fillRect(QRectF(x, y + 2, 15, fm.height() - 4), PointColor(i, FKind));
            const double share = total > 0 ? std::max(0.0, first[i].Value) * 100 / total : 0;
            APainter.setPen(Qt::black);
            APainter.drawText(QRectF(x + 20, y, width - x - 26, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       first[i].Caption + QStringLiteral("  ") + QString::number(share, 'f', 1).replace(QStringLiteral(".0"), QString())
                           + QStringLiteral(" %"));
        }
        APainter.restore();
        return;
    }

    const QRectF &p = l.Plot;
    const QPointF d = l.Depth, b = l.Block;
    const bool horizontal = FKind == TframeGraph::gkHorizontalBar;
    // The walls: the back one with the grid, the floor and the side wall in front of the axis.
    QLinearGradient wall(p.bottomLeft(), p.topLeft());
    wall.setColorAt(0, QColor(0xd2, 0xe6, 0xff));
    wall.setColorAt(1, Qt::white);
    APainter.setPen(QColor(0xc0, 0xc0, 0xc0));
    APainter.setBrush(wall);
    APainter.drawRect(p.translated(d));
    APainter.setBrush(QColor(0xe8, 0xe8, 0xe8));
    APainter.drawPolygon(Quad(p.bottomLeft(), p.bottomRight(), p.bottomRight() + d, p.bottomLeft() + d));
    APainter.drawPolygon(Quad(p.topLeft(), p.bottomLeft(), p.bottomLeft() + d, p.topLeft() + d));
    const double lo = l.Bottom, hi = l.Top;
    // Takes as many decimals as the step needs: the logarithm of 0.5 is about -0.3, rounded down
    // to -1, hence one decimal; a step of 20 needs none. The small term keeps rounding error in
    // the logarithm from adding a digit.
    const int decimals = std::max(0, -int(std::floor(std::log10(l.Step) + 1e-9)));
    // The ends are whole steps apart, so rounding removes just the floating-point error: -5 to 15
    // by 5 gives 4 steps and five labels. The result is at least 1, which the divisions by steps
    // below need.
    const int steps = int(std::lround((hi - lo) / l.Step));
    for (int k = 0; k <= steps; ++k) {
        const double v = lo + l.Step * k;
        const QString t = QString::number(v, 'f', decimals);
        if (horizontal) {
            const double x = p.left() + p.width() * k / steps;
            APainter.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1, Qt::DotLine));
            APainter.drawLine(QPointF(x, p.bottom()) + d, QPointF(x, p.top()) + d);
            APainter.setPen(Qt::black);
            APainter.drawText(QRectF(x - 40, p.bottom() + 4, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, t);
        } else {
            const double y = p.bottom() - p.height() * k / steps;
            APainter.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1, Qt::DotLine));
            APainter.drawLine(QPointF(p.left(), y) + d, QPointF(p.right(), y) + d);
            APainter.setPen(Qt::black);
            APainter.drawText(QRectF(p.left() - 56, y - fm.height() / 2, 52, fm.height()), Qt::AlignRight | Qt::AlignVCenter, t);
        }
    }
    const int n = std::max<int>(FCategories.size(), 1);
    // Must be computed as in Layout, or the captions would no longer stand at the middle of their
    // blocks and points.
    const double slot = (horizontal ? p.height() : p.width()) / n;
    // The rows from the back one to the front, so that a nearer row covers the one behind it.
    for (int k = int(FSeries.size()) - 1; k >= 0; --k) {
        const QColor c = SeriesColor(k);
        const QList<QRectF> &faces = l.SeriesFaces[k];
        const QList<QPointF> &points = l.SeriesPoints[k];
        const double floor = p.bottom() + (l.Row * k).y();
        APainter.setPen(QPen(c.darker(200), 1));
        if (FKind == TframeGraph::gkBar || horizontal) {
            // Each block: its top and its side behind the front face.
            for (int i = 0; i < faces.size(); ++i) {
                const QRectF &f = faces[i];
                // A row behind another shows the days it has something on, not a flat lid.
                if (FSeries.size() > 1 && FSeries[k].Values.value(i) == 0)
                    continue;
                // The lid is lighter and the side darker than the front, which is painted last so
                // that its outline covers the edges they share.
                APainter.setBrush(c.lighter(135));
                APainter.drawPolygon(Quad(f.topLeft(), f.topRight(), f.topRight() + b, f.topLeft() + b));
                APainter.setBrush(c.darker(140));
                APainter.drawPolygon(Quad(f.topRight(), f.bottomRight(), f.bottomRight() + b, f.topRight() + b));
                APainter.setBrush(c);
                APainter.drawRect(f);
            }
        } else if (!points.isEmpty()) {
            // The ribbon along the line; an area fills its front down to the floor.
            for (int i = 0; i + 1 < points.size(); ++i) {
                APainter.setBrush(c.lighter(135));
                APainter.drawPolygon(Quad(points[i], points[i + 1], points[i + 1] + b, points[i] + b));
            }
            if (FKind == TframeGraph::gkArea) {
                QPolygonF front;
                front << QPointF(points.front().x(), floor) << points << QPointF(points.back().x(), floor);
                APainter.setBrush(c);
                APainter.drawPolygon(front);
                APainter.setBrush(c.darker(140));
                APainter.drawPolygon(Quad(points.back(), QPointF(points.back().x(), floor), QPointF(points.back().x(), floor) + b,
                                   points.back() + b));
            } else {
                APainter.setPen(QPen(c.darker(160), 2));
                APainter.drawPolyline(QPolygonF(points));
            }
        }
        // Marks over each point of the row (rows of several mark what they have).
        if (!FMarks)
            continue;
        // Marks are painted together with their row, before the nearer rows, so a block in front
        // can cover a mark behind it.
        APainter.setPen(Qt::black);
        for (int i = 0; i < FCategories.size(); ++i) {
            const double v = FSeries[k].Values.value(i);
            if (FSeries.size() > 1 && v == 0)
                continue;
            const QString t = MarkText(v);
            const double w = fm.horizontalAdvance(t) + 4;
            QPointF at;
            if (FKind == TframeGraph::gkBar || horizontal) {
                const QRectF &f = faces[i];
                // Centres the mark so that its box starts 2 pixels to the right of a horizontal
                // block's back edge, or ends 2 pixels above the back edge of a vertical block's
                // lid.
                at = horizontal ? QPointF(f.right() + b.x() + w / 2 + 2, f.center().y() + b.y() / 2)
                                : QPointF(f.center().x() + b.x() / 2, f.top() + b.y() - fm.height() / 2 - 2);
            } else {
                at = points[i] + b / 2 - QPointF(0, fm.height());
            }
            const QRectF box(at.x() - w / 2, at.y() - fm.height() / 2, w, fm.height());
            APainter.fillRect(box, QColor(0xff, 0xff, 0xcc));
            APainter.drawText(box, Qt::AlignCenter, t);
        }
    }
    // The captions along the category axis.
    APainter.setPen(Qt::black);
    for (int i = 0; i < FCategories.size(); ++i) {
        const double mid = (horizontal ? p.top() : p.left()) + (i + 0.5) * slot;
        const QString &cap = FCategories[i];
        if (horizontal) {
            APainter.drawText(QRectF(6, mid - fm.height() / 2, p.left() - 10, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       fm.elidedText(cap, Qt::ElideRight, p.left() - 10));
        } else if (FRotate) {
            APainter.save();
            APainter.translate(mid, p.bottom() + 4);
            APainter.rotate(-90);
            // After the turn by -90 degrees the negative x axis points down the picture. A box
            // from -room to 0, aligned right, thus ends the caption at the axis, and its far end
            // stays 6 pixels above the picture's foot.
            const double room = height - p.bottom() - 10;
            APainter.drawText(QRectF(-room, -fm.height() / 2, room, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       fm.elidedText(cap, Qt::ElideRight, room));
            APainter.restore();
        } else {
            APainter.drawText(QRectF(mid - slot / 2, p.bottom() + 4, slot, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(cap, Qt::ElideRight, slot));
        }
    }
    if (!FLegend.isEmpty()) {
        // One entry per series with its colour, in the top right corner.
        double widest = 0;
        for (const QString &t : FLegend)
            widest = std::max(widest, fm.horizontalAdvance(t));
        const double line = fm.height() + 2;
        // The text starts 24 pixels in, after the colour sample, and 6 remain to its right. The
        // box is painted last and lies over whatever part of the plot it meets.
        const QRectF box(width - widest - 40, 6 + kTitle / 2, widest + 30, line * FLegend.size() + 4);
        APainter.setPen(QColor(0xa0, 0xa0, 0xa0));
        APainter.setBrush(Qt::white);
        APainter.drawRect(box);
        for (int i = 0; i < FLegend.size(); ++i) {
            const QRectF row(box.left(), box.top() + 2 + line * i, box.width(), line);
            // Entry i takes the colour of series i, so the legend must be in the order of the
            // series.
            APainter.fillRect(QRectF(row.left() + 4, row.top() + 3, 15, row.height() - 6), SeriesColor(i));
            APainter.setPen(Qt::black);
            APainter.drawText(row.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, FLegend[i]);
        }
    }
    APainter.restore();
}
