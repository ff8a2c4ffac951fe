#include "ui/listing_pages.h"

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>

namespace {

void DrawListing(const QString &AText, QPagedPaintDevice &ADevice)
{
    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(8);
    doc.setDefaultFont(font);
    doc.setPlainText(AText);
    doc.print(&ADevice);
}

} // namespace

void WriteListingPdf(const QString &AText, const QString &AFileName)
{
    QPdfWriter pdf(AFileName);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("Распечатка звонков"));
    DrawListing(AText, pdf);
}

void PrintListingPages(const QString &AText, QPrinter &APrinter, const QString &ATitle)
{
    APrinter.setDocName(ATitle);
    APrinter.setFullPage(false);
    APrinter.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    DrawListing(AText, APrinter);
}
