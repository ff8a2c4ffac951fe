// The chart drawn with depth (see the header).
#include "stat_chart3d.h"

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

constexpr double kTitle = 28;

// A value as the marks show it: at most four decimals, no trailing zeros.
QString MarkText(double V)
{
    QString s = QString::number(V, 'f', 4);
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
    FPoints = APoints;
    FKind = AKind;
    FTitle = ATitle;
    FMarks = AMarks;
    FRotate = ARotateLabels;
    FLegend = ALegend;
    update();
}

QColor TChart3DView::PointColor(int AIndex, int AKind)
{
    return AKind == TframeGraph::gkPie ? kPalette[AIndex % kPaletteSize] : kPalette[1];
}

TChart3DLayout TChart3DView::Layout() const
{
    TChart3DLayout l;
    const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
    const int n = std::max<int>(FPoints.size(), 1);
    if (FKind == TframeGraph::gkPie) {
        const double legend = std::min(r.width() * 0.35, 220.0);
        const QRectF a(r.left(), r.top() + kTitle, r.width() - legend - 10, r.height() - kTitle);
        // Seen from above at a slant: the disc is a little over half as high as wide.
        const double w = std::max(10.0, std::min(a.width(), a.height() / (0.55 + 0.1)));
        l.Rim = w * 0.1;
        l.Disc = QRectF(a.center().x() - w / 2, a.top() + (a.height() - w * 0.55 - l.Rim) / 2, w, w * 0.55);
        double total = 0;
        for (const TChartPoint &p : FPoints)
            total += std::max(0.0, p.Value);
        // Clockwise from the top, as a pie is read.
        double start = 90;
        for (const TChartPoint &p : FPoints) {
            const double span = total > 0 ? -360.0 * std::max(0.0, p.Value) / total : 0;
            l.Slices << qMakePair(start, span);
            start += span;
        }
        return l;
    }
    double lo = 0, hi = 0;
    for (const TChartPoint &p : FPoints) {
        lo = std::min(lo, p.Value);
        hi = std::max(hi, p.Value);
    }
    // The value axis ends on a round step (1, 2 or 5 times a power of ten), five or so of them.
    if (hi - lo <= 0)
        hi = lo + 1;
    const double raw = (hi - lo) / 5, mag = std::pow(10.0, std::floor(std::log10(raw)));
    l.Step = raw / mag <= 1 ? mag : raw / mag <= 2 ? 2 * mag : raw / mag <= 5 ? 5 * mag : 10 * mag;
    hi = std::ceil(hi / l.Step - 1e-9) * l.Step;
    lo = std::floor(lo / l.Step + 1e-9) * l.Step;
    l.Top = hi;
    l.Bottom = lo;
    const bool horizontal = FKind == TframeGraph::gkHorizontalBar;
    QFontMetricsF fm(font());
    double longest = 0;
    for (const TChartPoint &p : FPoints)
        longest = std::max(longest, fm.horizontalAdvance(p.Caption));
    const double captions = std::min(longest + 8, (horizontal ? r.width() : r.height()) / 3);
    const double left = horizontal ? captions : 56, bottom = horizontal || !FRotate ? fm.height() + 8 : captions;
    // The depth follows the room of one point, within a few pixels and a block's gap.
    const double axis = horizontal ? r.height() - kTitle - bottom : r.width() - left;
    const double d = std::clamp(axis / n * 0.4, 4.0, 18.0);
    l.Depth = QPointF(d * M_SQRT1_2, -d * M_SQRT1_2);
    // Marks over the tallest block need a line of their own under the title.
    const double head = kTitle + (FMarks && !horizontal ? fm.height() + 4 : 0);
    l.Plot = QRectF(r.left() + left, r.top() + head - l.Depth.y(), r.width() - left - l.Depth.x() - 8,
                    r.height() - head + l.Depth.y() - bottom);
    const QRectF &p = l.Plot;
    const auto pos = [&](double V) {
        return horizontal ? p.left() + (V - lo) / (hi - lo) * p.width() : p.bottom() - (V - lo) / (hi - lo) * p.height();
    };
    const double slot = (horizontal ? p.height() : p.width()) / n;
    for (int i = 0; i < FPoints.size(); ++i) {
        const double v = FPoints[i].Value, a = pos(std::min(v, 0.0)), b = pos(std::max(v, 0.0));
        if (FKind == TframeGraph::gkBar)
            l.Faces << QRectF(p.left() + i * slot + slot * 0.2, b, slot * 0.6, a - b);
        else if (horizontal)
            l.Faces << QRectF(a, p.top() + i * slot + slot * 0.2, b - a, slot * 0.6);
        else
            l.Points << QPointF(p.left() + (i + 0.5) * slot, pos(v));
    }
    l.Top = hi;
    return l;
}

void TChart3DView::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    g.fillRect(rect(), Qt::white);
    const TChart3DLayout l = Layout();
    QFont bold = font();
    bold.setBold(true);
    g.setFont(bold);
    g.setPen(Qt::black);
    g.drawText(QRectF(0, 4, width(), kTitle), Qt::AlignHCenter | Qt::AlignTop, FTitle);
    g.setFont(font());
    const QFontMetricsF fm(font());

    if (FKind == TframeGraph::gkPie) {
        // The rim first, layer by layer from its foot up, then the top over it.
        for (int k = qCeil(l.Rim); k >= 1; --k)
            for (int i = 0; i < l.Slices.size(); ++i) {
                const QColor c = PointColor(i, FKind).darker(150);
                g.setPen(c);
                g.setBrush(c);
                g.drawPie(l.Disc.translated(0, k), qRound(l.Slices[i].first * 16), qRound(l.Slices[i].second * 16));
            }
        double total = 0;
        for (const TChartPoint &p : FPoints)
            total += std::max(0.0, p.Value);
        g.setPen(QPen(Qt::white, 1));
        for (int i = 0; i < l.Slices.size(); ++i) {
            g.setBrush(PointColor(i, FKind));
            g.drawPie(l.Disc, qRound(l.Slices[i].first * 16), qRound(l.Slices[i].second * 16));
        }
        if (FMarks) {
            g.setPen(Qt::black);
            for (int i = 0; i < l.Slices.size(); ++i) {
                if (l.Slices[i].second == 0)
                    continue;
                const double a = qDegreesToRadians(l.Slices[i].first + l.Slices[i].second / 2);
                const QPointF at(l.Disc.center().x() + l.Disc.width() / 2 * 0.7 * std::cos(a),
                                 l.Disc.center().y() - l.Disc.height() / 2 * 0.7 * std::sin(a));
                const QString t = MarkText(FPoints[i].Value);
                const QRectF box(at.x() - fm.horizontalAdvance(t) / 2 - 2, at.y() - fm.height() / 2, fm.horizontalAdvance(t) + 4,
                                 fm.height());
                g.fillRect(box, QColor(0xff, 0xff, 0xcc));
                g.drawText(box, Qt::AlignCenter, t);
            }
        }
        // The legend: each slice's caption with its share.
        double y = l.Disc.top();
        const double x = l.Disc.right() + 20;
        for (int i = 0; i < FPoints.size(); ++i, y += fm.height() + 2) {
            g.fillRect(QRectF(x, y + 2, 15, fm.height() - 4), PointColor(i, FKind));
            const double share = total > 0 ? std::max(0.0, FPoints[i].Value) * 100 / total : 0;
            g.setPen(Qt::black);
            g.drawText(QRectF(x + 20, y, width() - x - 26, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       FPoints[i].Caption + QStringLiteral("  ") + QString::number(share, 'f', 1).replace(QStringLiteral(".0"), QString())
                           + QStringLiteral(" %"));
        }
        return;
    }

    const QRectF &p = l.Plot;
    const QPointF d = l.Depth;
    const bool horizontal = FKind == TframeGraph::gkHorizontalBar;
    // The walls: the back one with the grid, the floor and the side wall in front of the axis.
    QLinearGradient wall(p.bottomLeft(), p.topLeft());
    wall.setColorAt(0, QColor(0xd2, 0xe6, 0xff));
    wall.setColorAt(1, Qt::white);
    g.setPen(QColor(0xc0, 0xc0, 0xc0));
    g.setBrush(wall);
    g.drawRect(p.translated(d));
    g.setBrush(QColor(0xe8, 0xe8, 0xe8));
    g.drawPolygon(Quad(p.bottomLeft(), p.bottomRight(), p.bottomRight() + d, p.bottomLeft() + d));
    g.drawPolygon(Quad(p.topLeft(), p.bottomLeft(), p.bottomLeft() + d, p.topLeft() + d));
    const double lo = l.Bottom, hi = l.Top;
    const int decimals = std::max(0, -int(std::floor(std::log10(l.Step) + 1e-9)));
    const int steps = int(std::lround((hi - lo) / l.Step));
    for (int k = 0; k <= steps; ++k) {
        const double v = lo + l.Step * k;
        const QString t = QString::number(v, 'f', decimals);
        if (horizontal) {
            const double x = p.left() + p.width() * k / steps;
            g.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1, Qt::DotLine));
            g.drawLine(QPointF(x, p.bottom()) + d, QPointF(x, p.top()) + d);
            g.setPen(Qt::black);
            g.drawText(QRectF(x - 40, p.bottom() + 4, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, t);
        } else {
            const double y = p.bottom() - p.height() * k / steps;
            g.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1, Qt::DotLine));
            g.drawLine(QPointF(p.left(), y) + d, QPointF(p.right(), y) + d);
            g.setPen(Qt::black);
            g.drawText(QRectF(p.left() - 56, y - fm.height() / 2, 52, fm.height()), Qt::AlignRight | Qt::AlignVCenter, t);
        }
    }
    const int n = std::max<int>(FPoints.size(), 1);
    const double slot = (horizontal ? p.height() : p.width()) / n;
    const QColor c = PointColor(0, FKind);
    g.setPen(QPen(c.darker(200), 1));
    if (FKind == TframeGraph::gkBar || horizontal) {
        // Each block: its top and its side behind the front face.
        for (const QRectF &f : l.Faces) {
            g.setBrush(c.lighter(135));
            g.drawPolygon(Quad(f.topLeft(), f.topRight(), f.topRight() + d, f.topLeft() + d));
            g.setBrush(c.darker(140));
            g.drawPolygon(Quad(f.topRight(), f.bottomRight(), f.bottomRight() + d, f.topRight() + d));
            g.setBrush(c);
            g.drawRect(f);
        }
    } else if (!l.Points.isEmpty()) {
        // The ribbon along the line; an area fills its front down to the floor.
        for (int i = 0; i + 1 < l.Points.size(); ++i) {
            g.setBrush(c.lighter(135));
            g.drawPolygon(Quad(l.Points[i], l.Points[i + 1], l.Points[i + 1] + d, l.Points[i] + d));
        }
        if (FKind == TframeGraph::gkArea) {
            QPolygonF front;
            front << QPointF(l.Points.front().x(), p.bottom()) << l.Points << QPointF(l.Points.back().x(), p.bottom());
            g.setBrush(c);
            g.drawPolygon(front);
            g.setBrush(c.darker(140));
            g.drawPolygon(Quad(l.Points.back(), QPointF(l.Points.back().x(), p.bottom()),
                               QPointF(l.Points.back().x(), p.bottom()) + d, l.Points.back() + d));
        } else {
            g.setPen(QPen(c.darker(160), 2));
            g.drawPolyline(QPolygonF(l.Points));
        }
    }
    // Marks over each point, and the captions along the category axis.
    g.setPen(Qt::black);
    for (int i = 0; i < FPoints.size(); ++i) {
        const double mid = (horizontal ? p.top() : p.left()) + (i + 0.5) * slot;
        if (FMarks) {
            const QString t = MarkText(FPoints[i].Value);
            const double w = fm.horizontalAdvance(t) + 4;
            QPointF at;
            if (FKind == TframeGraph::gkBar || horizontal) {
                const QRectF &f = l.Faces[i];
                at = horizontal ? QPointF(f.right() + d.x() + w / 2 + 2, f.center().y() + d.y() / 2)
                                : QPointF(f.center().x() + d.x() / 2, f.top() + d.y() - fm.height() / 2 - 2);
            } else {
                at = l.Points[i] + d / 2 - QPointF(0, fm.height());
            }
            const QRectF box(at.x() - w / 2, at.y() - fm.height() / 2, w, fm.height());
            g.fillRect(box, QColor(0xff, 0xff, 0xcc));
            g.drawText(box, Qt::AlignCenter, t);
        }
        const QString &cap = FPoints[i].Caption;
        if (horizontal) {
            g.drawText(QRectF(6, mid - fm.height() / 2, p.left() - 10, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       fm.elidedText(cap, Qt::ElideRight, p.left() - 10));
        } else if (FRotate) {
            g.save();
            g.translate(mid, p.bottom() + 4);
            g.rotate(-90);
            const double room = height() - p.bottom() - 10;
            g.drawText(QRectF(-room, -fm.height() / 2, room, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       fm.elidedText(cap, Qt::ElideRight, room));
            g.restore();
        } else {
            g.drawText(QRectF(mid - slot / 2, p.bottom() + 4, slot, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(cap, Qt::ElideRight, slot));
        }
    }
    if (FLegend) {
        const QString t = FTitle.section(QStringLiteral(" по полю"), 0, 0);
        const QRectF box(width() - fm.horizontalAdvance(t) - 40, 6 + kTitle / 2, fm.horizontalAdvance(t) + 30, fm.height() + 4);
        g.setPen(QColor(0xa0, 0xa0, 0xa0));
        g.setBrush(Qt::white);
        g.drawRect(box);
        g.fillRect(QRectF(box.left() + 4, box.top() + 4, 15, box.height() - 8), c);
        g.setPen(Qt::black);
        g.drawText(box.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, t);
    }
}
