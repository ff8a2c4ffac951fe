#pragma once
// Painting prepared pages with QPainter and the export filters over them.

#include "report/report_engine.h"

#include <QImage>
#include <QPainter>

// Paints Page with its top left corner at the painter's origin, DotsPerMm device units per mm.
void PaintPage(QPainter &Painter, const TrPreparedPage &Page, double DotsPerMm);
// A chart with its series into R (the designer shows charts as they print).
void PaintChartObject(QPainter &Painter, const QRectF &R, const QList<TrChartSeries> &Series, double DotsPerMm);
// The page as a picture at Dpi dots per inch, white paper.
QImage RenderPage(const TrPreparedPage &Page, int Dpi);

struct TrExportOptions
{
    int FromPage = 0;      // 0-based, inclusive
    int ToPage = -1;       // -1: the last
    int Dpi = 150;         // pictures
    bool SeparateFiles = true; // pictures: one file a page (name_2.png, ...), else the first page only
};

// Calls Progress (Exporting, page) per page; false stops (the file is removed).
using TrExportProgress = std::function<bool(TrProgressType, int Page)>;

struct TrExportFilter
{
    QString ClassName;
    QStringList Aliases;   // class names of the old engine that stored task rows still carry
    QString Description;
    QString Extension;     // ".pdf"
    std::function<void(const TrPreparedPages &, const QString &FileName, const TrExportOptions &,
                       const TrExportProgress &)> Export;
};

// The filters in registration order.
const QList<TrExportFilter> &ExportFilters();
// Adds a module's filter (at start, before any export); a second one of a class changes nothing.
void RegisterExportFilter(const TrExportFilter &Filter);
// The text cells of a page in rows and columns, as the text exports lay them out.
QList<QStringList> PageTextRows(const TrPreparedPage &Page);
// The last page an export of Options writes.
int ExportLastPage(const TrPreparedPages &Pages, const TrExportOptions &Options);
// By class name or alias; a filter the suite does not write is refused by name.
const TrExportFilter &ExportFilterByClassName(const QString &ClassName);
// By extension ("pdf" or ".PDF"), the first registered one.
const TrExportFilter &CreateExportFilterByExt(const QString &Ext);

void ExportPdf(const TrPreparedPages &Pages, const QString &FileName, const TrExportOptions &Options = {},
               const TrExportProgress &Progress = {});
