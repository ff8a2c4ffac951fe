// The chart sheet's page: print preview, PDF and the legend entries (see stat_chart.h).
#include "stat_chart.h"
#include "stat_chart3d.h"

#include "base/message_sink.h"

#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolButton>

namespace {

// The picture's own size for a page: as wide as the sheet's view (at least a usual width), as
// high as the page's shape asks, so that the chart fills the page.
QSize PictureSize(const QWidget *AView, const QRectF &APage)
{
    const int w = std::max(AView->width(), 900);
    // A view 1000 pixels wide and a page of 2400 by 1600 give a picture of 1000 by 666. The lower
    // bound of 1 on the page's width prevents a division by zero.
    return QSize(w, std::max(200, int(w * APage.height() / std::max(1.0, APage.width()))));
}

} // namespace

void TframeGraph::AddPrintTools(QLayout *ATop)
{
    const auto tool = [&](const QString &ACaption, const char *AName, const QString &AHint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(AName));
        b->setText(ACaption);
        b->setToolTip(AHint);
        ATop->addWidget(b);
        return b;
    };
    btnPrint = tool(QStringLiteral("Печать"), "btnPrint", QStringLiteral("Предварительный просмотр и печать графика"));
    btnPdf = tool(QStringLiteral("PDF"), "btnPdf", QStringLiteral("Сохранить график в файл PDF"));
    connect(btnPrint, &QToolButton::clicked, this, [this] {
        if (QPrintPreviewDialog *d = ShowPrintPreview())
            d->setModal(true);
    });
    connect(btnPdf, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить график"), QStringLiteral("график.pdf"),
                                                          QStringLiteral("PDF (*.pdf)"));
        // The name is empty when the user cancels the dialog.
        if (file.isEmpty())
            return;
        QString error;
        if (!WritePdf(file, &error))
            MsgError(this, error);
    });
}

void TframeGraph::PaintPage(QPainter &APainter, const QRectF &APage) const
{
    APainter.save();
    // isHidden() asks for the widget's own state, so the view with depth still counts as chosen
    // while the window around it is not on the screen.
    if (!F3D->isHidden()) {
        // Drawn anew at the page's shape.
        const QSize size = PictureSize(F3D, APage);
        // The smaller ratio makes the whole picture fit the page. The shift comes before the
        // scaling because it is measured in the page's units; it centres the picture across the
        // page and leaves it at the top.
        const double k = std::min(APage.width() / size.width(), APage.height() / size.height());
        APainter.translate(APage.topLeft() + QPointF((APage.width() - size.width() * k) / 2, 0));
        APainter.scale(k, k);
        F3D->Paint(APainter, QSizeF(size));
    } else {
        // The flat chart as laid out on the screen, scaled to the page's width.
        const QSizeF size = FView->viewport()->size();
        const double k = std::min(APage.width() / std::max(1.0, size.width()), APage.height() / std::max(1.0, size.height()));
        FView->render(&APainter, QRectF(APage.topLeft(), size * k), FView->viewport()->rect());
    }
    APainter.restore();
}

bool TframeGraph::WritePdf(const QString &AFileName, QString *AError) const
{
    QPdfWriter pdf(AFileName);
    // The layout and the resolution are set before the painter begins, as the rectangle handed to
    // PaintPage follows from both. A4 across without its margins is 267 by 180 mm, about 3150 by
    // 2130 dots at 300 per inch.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(15, 15, 15, 15)));
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("График"));
    QPainter p;
    if (!p.begin(&pdf)) {
        if (AError)
            *AError = QStringLiteral("Не удалось записать файл «%1»").arg(AFileName);
        return false;
    }
    // The painter's origin is already the corner inside the margins, so the rectangle is moved to
    // (0, 0); otherwise the margins would be counted twice.
    PaintPage(p, QRectF(pdf.pageLayout().paintRectPixels(pdf.resolution())).translated(
                     -QPointF(pdf.pageLayout().paintRectPixels(pdf.resolution()).topLeft())));
    return p.end();
}

// Shows the dialog and returns at once; the page is painted later, when the dialog asks for it.
// The dialog deletes itself on closing, so a caller must not keep the pointer beyond that.
QPrintPreviewDialog *TframeGraph::ShowPrintPreview()
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    printer->setDocName(QStringLiteral("График"));
    auto *d = new QPrintPreviewDialog(printer, this);
    d->setObjectName(QStringLiteral("frmGraphPreview"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // The printer lives as long as its preview.
    connect(d, &QObject::destroyed, this, [printer] { delete printer; });
    // The request can come again, for instance after a change of the page's setup, so the size is
    // read anew from the printer's layout. The painter ends with the handler, which completes the
    // page.
    connect(d, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *P) {
        QPainter painter(P);
        PaintPage(painter, QRectF(QPointF(0, 0), P->pageLayout().paintRectPixels(P->resolution()).size()));
    });
    d->show();
    return d;
}

QStringList TframeGraph::LegendEntries(const QList<TChartTimeSeries> &ASeries) const
{
    // With nothing selected the style falls back to lsAuto, which yields plain captions.
    const int style = cbLegend->currentIndex() >= 0 ? cbLegend->currentData().toInt() : int(lsAuto);
    QStringList out;
    for (const TChartTimeSeries &s : ASeries) {
        if (style != lsValues && style != lsLastValues) {
            out << s.Caption;
            continue;
        }
        double total = 0;
        for (double v : s.Values)
            total += v;
        // For the values 2, 3 and 5 the entry ends in "10.00" with lsValues and in "5.00" with
        // lsLastValues; a series without values shows "0.00".
        const double shown = style == lsValues ? total : (s.Values.isEmpty() ? 0 : s.Values.back());
        out << s.Caption + QStringLiteral(": ") + QString::number(shown, 'f', 2);
    }
    return out;
}
