/*
 * Lays out a text document in pages, shows them in a zoomable preview dialog and prints them.
 * Preview and print each work on a clone of the document: the preview's is measured at 96 units
 * per inch, the print's in printer pixels, so the source document keeps its own layout. Both take
 * paper and orientation from the one printer of HtmlPrinter. Long runs report page events to a
 * progress window, and cancelling raises out of such an event. MakePreviewPages has to fill the
 * layout before a page box has anything to draw; SetPage and SetZoom then decide which page shows
 * and how large.
 */
#include "ui/html_print_preview.h"

#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "ui/progress_form.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

// Layout units of the preview: 96 per inch; print margins of half an inch.
constexpr double LayoutDpi = 96.0;
constexpr double MarginInches = 0.5;
const QStringList ZoomItems{QStringLiteral("Страница целиком"), QStringLiteral("По ширине страницы"),
                            QStringLiteral("Две страницы"), QStringLiteral("25%"), QStringLiteral("50%"),
                            QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("125%"),
                            QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("300%")};

// The progress window's side of a page event: the position, a cancel check (which raises) and the
// page in the status line.
void ReportPage(TfrmProgress *AForm, int APage)
{
    AForm->CheckCanceled(APage + 1);
    AForm->SetStatus(APage == 0 ? QStringLiteral("Форматирование...") : QStringLiteral("Страница %1").arg(APage));
}

// The range the print dialog left in the printer: 1-based, "to" INT_MAX for every page.
void PrinterRange(const QPrinter &APrinter, int &AFrom, int &ATo)
{
    // A first page of 0 means that no range was set, so it counts as the whole document, like
    // every choice other than a page range. INT_MAX is cut to the real page count in
    // PrintHtmlPages.
    if (APrinter.printRange() == QPrinter::PageRange && APrinter.fromPage() > 0) {
        AFrom = APrinter.fromPage();
        ATo = APrinter.toPage() > 0 ? APrinter.toPage() : INT_MAX;
    } else {
        AFrom = 1;
        ATo = INT_MAX;
    }
}

// "Печать" under its progress window; true when every chosen page was printed.
bool PrintWithProgress(QWidget *AOwner, QTextDocument *ADocument, int AFrom, int ATo, int APageCount)
{
    const qint32 result = ExecuteWithProgress(AOwner, QStringLiteral("Печать"), [&](TfrmProgress *Form, qint32 &Result) {
        // Result becomes positive only after the pages have run through uncancelled, and the
        // return value tests just that.
        Result = -1;
        Form->SetMaxPos(qMax(0, qMin(ATo, APageCount) - AFrom));
        PrintHtmlPages(ADocument, HtmlPrinter(), AFrom, ATo, [Form](int APage) { ReportPage(Form, APage); });
        if (!Form->Canceled)
            Result = 1;
    });
    return result > 0;
}

} // namespace

// Asks for the print settings and leaves the choice, page range included, in the printer;
// PrinterRange reads it from there. It is a variable so that another function can take the
// dialog's place, which must then also return true to go on printing.
std::function<bool(QWidget *, QPrinter &, int, int)> HtmlPrintDialogHook = [](QWidget *AParent, QPrinter &APrinter,
                                                                              int AMaxPage, int AToPage) {
    QPrintDialog dlg(&APrinter, AParent);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setMinMax(1, AMaxPage);
    dlg.setFromTo(1, AToPage);
    return dlg.exec() == QDialog::Accepted;
};

// Prints pages AFrom to ATo, counted from 1, and returns how many were printed. A range past the
// end is cut to the document: 3 to INT_MAX of a 5-page document prints pages 3, 4 and 5 and
// returns 3.
int PrintHtmlPages(QTextDocument *ADocument, QPrinter &APrinter, int AFrom, int ATo,
                   const std::function<void(int)> &APageEvent)
{
    // Event 0 comes before the painter starts, so a cancel at this point has no print job to
    // abort.
    if (APageEvent)
        APageEvent(0);
    // Paint device and page size are changed below, and the document may be on show in a viewer,
    // so a clone takes the changes.
    std::unique_ptr<QTextDocument> doc(ADocument->clone());
    QPainter p;
    if (!p.begin(&APrinter))
        throw EbvxException(QStringLiteral("Принтер не готов к печати"));
    int printed = 0;
    try {
        // The layout must know the printer's resolution before pages are counted, because the page
        // size that follows is in printer pixels.
        doc->documentLayout()->setPaintDevice(p.device());
        const QRectF body = APrinter.pageLayout().paintRectPixels(APrinter.resolution());
        doc->setPageSize(body.size());
        const int last = qMin(ATo, doc->pageCount());
        for (int page = qMax(1, AFrom); page <= last; ++page) {
            // Tests the printed count, not the page number: a range that starts at page 3 must not
            // begin with an empty sheet.
            if (printed > 0)
                APrinter.newPage();
            p.save();
            // The layout is one tall strip with a page every body.height() units. With a height of
            // 3000, page 3 covers 6000 to 9000, and the painter is moved up by 6000 to bring it
            // onto the sheet. The clip is set after the move, so it is in strip coordinates and
            // keeps neighbouring pages out.
            const QRectF clip(0, (page - 1) * body.height(), body.width(), body.height());
            p.translate(0, -clip.top());
            p.setClipRect(clip);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = clip;
            ctx.palette.setColor(QPalette::Text, Qt::black);
            doc->documentLayout()->draw(&p, ctx);
            p.restore();
            ++printed;
            if (APageEvent)
                APageEvent(page);
        }
    } catch (...) {
        // A stopped job prints nothing of what was laid out so far.
        APrinter.abort();
        p.end();
        throw;
    }
    p.end();
    return printed;
}

// One sheet of the preview. Offset 0 shows the form's current page and offset 1 the page after it.
// The box holds no page content itself: it paints from the form's layout and turns mouse input
// into zooming or scrolling of the form.
class THtmlPageBox : public QWidget
{
public:
    THtmlPageBox(TfrmHTMLPrintPreview *AForm, int AOffset, QWidget *AParent)
        : QWidget(AParent), FForm(AForm), FOffset(AOffset)
    {
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::gray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const int page = FForm->FCurrentPage + FOffset;
        // The sheet stays blank white when there is no layout yet or, with two pages on view, when
        // the second lies past the end.
        if (!FForm->FLayout || page >= FForm->FPageCount)
            return;
        const QSizeF paper = FForm->PaperInches();
        // The scale follows from the box width that SetZoom gave: paper 8.5 inches wide is 816
        // layout units, so a box of 408 pixels draws at 0.5.
        const double scale = width() / (paper.width() * LayoutDpi);
        p.scale(scale, scale);
        const QSizeF body = FForm->FLayout->pageSize();
        // Works in layout units, as the scale is already set. Pages count from 0 here, unlike in
        // PrintHtmlPages: on 11-inch paper the body is 960 units high, so page 2 is shifted by 48
        // - 1920.
        p.translate(MarginInches * LayoutDpi, MarginInches * LayoutDpi - page * body.height());
        const QRectF clip(0, page * body.height(), body.width(), body.height());
        p.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        FForm->FLayout->documentLayout()->draw(&p, ctx);
    }
    void mousePressEvent(QMouseEvent *AEvent) override
    {
        if (FForm->acZoomMode->isChecked()) {
            // The click is passed on as a fraction of the sheet, which still names the same spot
            // after the zoom has resized the box. The lower bound of 1 avoids dividing by zero.
            const QPointF f(AEvent->position().x() / qMax(1, width()), AEvent->position().y() / qMax(1, height()));
            FForm->ZoomClick(AEvent->button() == Qt::LeftButton, f);
        } else {
            // Global coordinates are needed because scrolling moves this box under the mouse,
            // which would distort positions relative to it.
            FDown = AEvent->globalPosition().toPoint();
            FStart = QPoint(FForm->scroll->horizontalScrollBar()->value(), FForm->scroll->verticalScrollBar()->value());
            FDragging = true;
        }
    }
    void mouseMoveEvent(QMouseEvent *AEvent) override
    {
        if (!FDragging)
            return;
        const QPoint d = AEvent->globalPosition().toPoint() - FDown;
        // The bars move against the mouse, so the paper follows it: dragging 30 pixels to the
        // right lowers the horizontal value by 30. The distance is measured from the press, so
        // steps do not add up errors.
        FForm->scroll->horizontalScrollBar()->setValue(FStart.x() - d.x());
        FForm->scroll->verticalScrollBar()->setValue(FStart.y() - d.y());
    }
    void mouseReleaseEvent(QMouseEvent *) override { FDragging = false; }

private:
    TfrmHTMLPrintPreview *FForm;
    int FOffset;
    QPoint FDown, FStart;
    bool FDragging = false;
};

// The one printer shared by preview, print dialog and printing, so paper and orientation chosen in
// one place hold in the others and in later calls. It is built at the first call, which must come
// after the application object exists.
QPrinter &HtmlPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

// The document is borrowed: the caller keeps it and must let it outlive the dialog. Pages are not
// laid out here but in PreparePages or, failing that, at the first show.
TfrmHTMLPrintPreview::TfrmHTMLPrintPreview(QWidget *AParent, QTextDocument *ADocument)
    : QDialog(AParent), FDocument(ADocument)
{
    setWindowTitle(QStringLiteral("Просмотр"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    QAction *acPrint = bar->addAction(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Печать..."));
    acPrint->setIconText(QStringLiteral("Печать"));
    acZoomMode = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-in")), QStringLiteral("Режим увеличения"));
    acZoomMode->setCheckable(true);
    // Set before the toggled signal is connected, so the starting cross cursor comes from the page
    // boxes' own constructor.
    acZoomMode->setChecked(true);
    QAction *acOrientation =
        bar->addAction(QIcon::fromTheme(QStringLiteral("object-rotate-right")), QStringLiteral("Ориентация страницы"));
    cbZoom = new QComboBox(bar);
    cbZoom->setEditable(true);
    cbZoom->addItems(ZoomItems);
    cbZoom->setToolTip(QStringLiteral("Масштаб"));
    cbZoom->setMinimumContentsLength(16);
    bar->addWidget(cbZoom);
    acFirst = bar->addAction(QIcon::fromTheme(QStringLiteral("go-first")), QStringLiteral("Первая страница"));
    acPrior = bar->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("Предыдущая страница"));
    acNext = bar->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("Следующая страница"));
    acLast = bar->addAction(QIcon::fromTheme(QStringLiteral("go-last")), QStringLiteral("Последняя страница"));
    // Short texts where the theme has no icons.
    acFirst->setIconText(QStringLiteral("|<"));
    acPrior->setIconText(QStringLiteral("<"));
    acNext->setIconText(QStringLiteral(">"));
    acLast->setIconText(QStringLiteral(">|"));
    QAction *acClose = bar->addAction(QIcon::fromTheme(QStringLiteral("window-close")), QStringLiteral("Закрыть"));
    acClose->setToolTip(QStringLiteral("Закрыть окно"));

    scroll = new QScrollArea(this);
    scroll->setBackgroundRole(QPalette::Dark);
    // SetZoom sizes the content and places the sheets itself; a resizable content would be
    // stretched by the scroll area instead.
    scroll->setWidgetResizable(false);
    content = new QWidget;
    page1 = new THtmlPageBox(this, 0, content);
    page2 = new THtmlPageBox(this, 1, content);
    // The scroll area takes ownership of the content, and with it of both page boxes.
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    auto *status = new QStatusBar(this);
    lbPage = new QLabel(status);
    lbZoom = new QLabel(status);
    lbZoom->setMinimumWidth(60);
    status->addWidget(lbPage, 1);
    status->addWidget(lbZoom);
    layout->addWidget(status);

    connect(acPrint, &QAction::triggered, this, &TfrmHTMLPrintPreview::Print);
    connect(acZoomMode, &QAction::toggled, this, [this](bool zoom) {
        const Qt::CursorShape c = zoom ? Qt::CrossCursor : Qt::OpenHandCursor;
        page1->setCursor(c);
        page2->setCursor(c);
    });
    connect(acOrientation, &QAction::triggered, this, &TfrmHTMLPrintPreview::ToggleOrientation);
    connect(acFirst, &QAction::triggered, this, [this] { SetPage(0); });
    connect(acPrior, &QAction::triggered, this, [this] { SetPage(FCurrentPage - 1); });
    connect(acNext, &QAction::triggered, this, [this] { SetPage(FCurrentPage + 1); });
    connect(acLast, &QAction::triggered, this, [this] { SetPage(FPageCount - 1); });
    connect(acClose, &QAction::triggered, this, &QDialog::accept);
    connect(cbZoom, &QComboBox::activated, this, [this] { ApplyComboZoom(); });
    // Fires on Enter and also when the edit loses the focus, so a typed percentage is applied
    // either way.
    connect(cbZoom->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        SetZoom(THtmlZoomMode::Percent, cbZoom->currentText());
    });
    resize(800, 700);
}

TfrmHTMLPrintPreview::~TfrmHTMLPrintPreview()
{
    // The zoom's line edit finishes its editing when it loses the focus as the children go, and
    // this is a preview no more by then.
    if (QLineEdit *e = cbZoom->lineEdit())
        disconnect(e, nullptr, this, nullptr);
}

double TfrmHTMLPrintPreview::ScreenDpi() const
{
    // A positive FScreenDpi takes precedence over the real screen.
    if (FScreenDpi > 0)
        return FScreenDpi;
    return screen() ? screen()->logicalDotsPerInch() : 96.0;
}

// The full sheet with its margins, in the printer's current orientation, so a turn of the page
// swaps width and height here.
QSizeF TfrmHTMLPrintPreview::PaperInches() const
{
    return HtmlPrinter().pageLayout().fullRect(QPageLayout::Inch).size();
}

int TfrmHTMLPrintPreview::MakePreviewPages(const std::function<void(int)> &APageEvent)
{
    TWaitCursorGuard wait;
    // The old layout goes first. If an event then raises, the form is left with no layout and a
    // count of 0, and the page boxes draw blank sheets rather than outdated pages.
    FLayout.reset();
    FPageCount = 0;
    if (APageEvent)
        APageEvent(0);
    auto layout = std::unique_ptr<QTextDocument>(FDocument->clone());
    const QSizeF paper = PaperInches();
    // The body is the paper less a margin on each side: 8.5 by 11 inches leave 7.5 by 10, which is
    // 720 by 960 units.
    layout->setPageSize(QSizeF((paper.width() - 2 * MarginInches) * LayoutDpi, (paper.height() - 2 * MarginInches) * LayoutDpi));
    const int count = layout->pageCount();
    // Pages are drawn when shown; the events let a long preparation be stopped.
    for (int page = 1; APageEvent && page <= count; ++page)
        APageEvent(page);
    // Handed to the form only after the last event, so a stopped preparation never leaves a
    // half-accepted layout.
    FLayout = std::move(layout);
    FPageCount = count;
    return FPageCount;
}

bool TfrmHTMLPrintPreview::PreparePages()
{
    // Before the dialog is on screen its parent has to own the progress window.
    const qint32 result = ExecuteWithProgress(isVisible() ? this : parentWidget(), QStringLiteral("Подготовка"),
                                              [this](TfrmProgress *Form, qint32 &Result) {
                                                  Result = -1;
                                                  Form->SetMaxPos(0);
                                                  MakePreviewPages([Form](int APage) { ReportPage(Form, APage); });
                                                  if (!Form->Canceled && FPageCount > 0)
                                                      Result = 1;
                                              });
    return result > 0;
}

void TfrmHTMLPrintPreview::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    if (!FDocument->metaInformation(QTextDocument::DocumentTitle).isEmpty())
        setWindowTitle(FDocument->metaInformation(QTextDocument::DocumentTitle));
    // PreparePages may already have made the pages; a dialog shown without it gets them here,
    // without progress or a way to cancel.
    if (!FLayout)
        MakePreviewPages();
    // Setting the index from code does not emit activated, so the fitting zoom is applied
    // explicitly below.
    cbZoom->setCurrentIndex(0);
    SetPage(0);
    SetZoom(THtmlZoomMode::FitPage);
}

void TfrmHTMLPrintPreview::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    // Sizes that arrive before there is a layout are ignored; showEvent sets the zoom later.
    if (FLayout)
        ApplyComboZoom();
}

void TfrmHTMLPrintPreview::ApplyComboZoom()
{
    // The cases go by position in ZoomItems, so its first three entries must keep this order.
    // Every other choice is read as a number from the text.
    switch (cbZoom->currentIndex()) {
    case 0: SetZoom(THtmlZoomMode::FitPage); break;
    case 1: SetZoom(THtmlZoomMode::FitWidth); break;
    case 2: SetZoom(THtmlZoomMode::TwoPages); break;
    default: SetZoom(THtmlZoomMode::Percent, cbZoom->currentText());
    }
}

QString TfrmHTMLPrintPreview::PageText() const
{
    return lbPage->text();
}

QString TfrmHTMLPrintPreview::ZoomText() const
{
    return lbZoom->text();
}

void TfrmHTMLPrintPreview::SetPage(int APage)
{
    // The upper bound is tested first, so that an empty document, where it gives -1, still ends at
    // 0. With 5 pages, a request for page index 5 gives 4.
    if (APage >= FPageCount)
        APage = FPageCount - 1;
    if (APage < 0)
        APage = 0;
    FCurrentPage = APage;
    lbPage->setText(QStringLiteral("Страница %1 из %2").arg(APage + 1).arg(FPageCount));
    page1->update();
    page2->update();
    UpdateActions();
}

void TfrmHTMLPrintPreview::UpdateActions()
{
    acNext->setEnabled(FCurrentPage + 1 < FPageCount);
    acLast->setEnabled(FCurrentPage + 1 < FPageCount);
    acPrior->setEnabled(FCurrentPage > 0);
    acFirst->setEnabled(FCurrentPage > 0);
}

// Works out the zoom factor, where 1.0 is paper at its real size by the screen's resolution, then
// sizes and places the sheets by hand. Nested calls return at once through FInZoom, and so does
// paper without an area.
void TfrmHTMLPrintPreview::SetZoom(THtmlZoomMode AMode, const QString &AText)
{
    const QSizeF paper = PaperInches();
    if (FInZoom || paper.isEmpty())
        return;
    FInZoom = true;
    const double P = ScreenDpi();
    const QSize client = scroll->viewport()->size();
    FTwoPages = AMode == THtmlZoomMode::TwoPages;
    double factor = FZoom;
    switch (AMode) {
    case THtmlZoomMode::FitPage:
    case THtmlZoomMode::TwoPages:
        // The 20 pixels are the gaps of 10 above and below the sheet. A view 548 pixels high at 96
        // dpi with 11-inch paper gives 528 / 96 / 11 = 0.5.
        factor = (client.height() - 20) / P / paper.height();
        break;
    case THtmlZoomMode::FitWidth:
        factor = (client.width() - 20) / P / paper.width();
        break;
    case THtmlZoomMode::Percent: {
        // Takes the leading number and accepts a comma or a point: "125%" gives 1.25 and "12,5"
        // gives 0.125. Text that does not start with a number keeps the current factor.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)")).match(AText);
        if (m.hasMatch())
            factor = QString(m.captured(1)).replace(u',', u'.').toDouble() / 100.0;
        break;
    }
    }
    // Holds the factor between 10% and 600%, whatever was typed or clicked.
    factor = qBound(0.1, factor, 6.0);
    const QSize box(int(P * factor * paper.width()), int(P * factor * paper.height()));
    page1->resize(box);
    page2->resize(box);
    page2->setVisible(FTwoPages);
    const int pagesWidth = box.width() * (FTwoPages ? 2 : 1) + (FTwoPages ? 20 : 0);
    const int w = qMax(client.width() - 1, pagesWidth + 20);
    const int h = qMax(client.height() - 1, box.height() + 20);
    content->resize(w, h);
    // Sheets that fit are centred, others start 10 pixels from the edge. In a view 800 wide, a box
    // of 500 gets x = (799 - 500) / 2 = 149; two such boxes need 1040, so they stand at 10 and
    // 530.
    const int x = pagesWidth + 20 <= client.width() ? (w - pagesWidth) / 2 : 10;
    const int y = box.height() + 20 <= client.height() ? (h - box.height()) / 2 : 10;
    page1->move(x, y);
    page2->move(x + box.width() + 20, y);
    FZoom = factor;
    // The small addition guards against truncation: 0.29 * 100 comes out just below 29 in floating
    // point and would show as 28%.
    const QString text = QStringLiteral("%1%").arg(int(factor * 100 + 1e-9));
    lbZoom->setText(text);
    // The fitting modes leave the combo text alone, so it goes on naming the mode.
    if (AMode == THtmlZoomMode::Percent)
        cbZoom->setEditText(text);
    page1->update();
    page2->update();
    FInZoom = false;
}

void TfrmHTMLPrintPreview::ZoomClick(bool ALeft, QPointF AFraction)
{
    double z = FZoom;
    if (ALeft && z < 6)
        z *= 1.5;
    else if (!ALeft && z > 0.1)
        z /= 1.5;
    // Goes through the same text path as a typed value, with four decimals to keep the steps
    // accurate. A left click at 500% asks for 750% and is held at 600%.
    SetZoom(THtmlZoomMode::Percent, QString::number(z * 100, 'f', 4));
    // The clicked point comes to the middle of the view.
    const QPoint at = page1->pos() + QPoint(int(AFraction.x() * page1->width()), int(AFraction.y() * page1->height()));
    scroll->horizontalScrollBar()->setValue(at.x() - scroll->viewport()->width() / 2);
    scroll->verticalScrollBar()->setValue(at.y() - scroll->viewport()->height() / 2);
}

void TfrmHTMLPrintPreview::ToggleOrientation()
{
    QPrinter &p = HtmlPrinter();
    p.setPageOrientation(p.pageLayout().orientation() == QPageLayout::Landscape ? QPageLayout::Portrait
                                                                               : QPageLayout::Landscape);
    // The new orientation changes the body size, so pages have to be laid out again. The page
    // count may differ afterwards, hence the return to the first page, and the zoom is recomputed
    // for the new paper shape.
    PreparePages();
    SetPage(0);
    ApplyComboZoom();
}

// Prints from the source document, not from the preview's layout, so pages are broken anew in
// printer pixels. The preview's page count serves the dialog's limits and the progress only.
void TfrmHTMLPrintPreview::Print()
{
    QPrinter &printer = HtmlPrinter();
    if (!HtmlPrintDialogHook(this, printer, qMax(1, FPageCount), qMax(1, FPageCount)))
        return;
    int from = 1, to = INT_MAX;
    PrinterRange(printer, from, to);
    PrintWithProgress(this, FDocument, from, to, FPageCount);
}

bool PrintHtmlViewer(QWidget *AOwner, QTextBrowser *AViewer, bool APreview, bool ALandscape)
{
    // False leaves the orientation as it is, because the shared printer keeps it from earlier
    // calls.
    if (ALandscape)
        HtmlPrinter().setPageOrientation(QPageLayout::Landscape);
    QPageLayout layout = HtmlPrinter().pageLayout();
    layout.setMargins(QMarginsF(MarginInches, MarginInches, MarginInches, MarginInches));
    layout.setUnits(QPageLayout::Inch);
    HtmlPrinter().setPageLayout(layout);
    if (APreview) {
        TfrmHTMLPrintPreview form(AOwner, AViewer->document());
        // The dialog opens only when there are pages to show and the preparation was not
        // cancelled. True then means that the preview was shown, not that anything was printed.
        if (!form.PreparePages())
            return false;
        form.exec();
        return true;
    }
    // No page count for this paper is known yet, so 9999 is just an upper limit; PrintHtmlPages
    // stops at the real last page.
    if (!HtmlPrintDialogHook(AOwner, HtmlPrinter(), 9999, 1))
        return false;
    int from = 1, to = INT_MAX;
    PrinterRange(HtmlPrinter(), from, to);
    return PrintWithProgress(AOwner, AViewer->document(), from, to, 9999);
}

bool PrintHtmlText(QWidget *AOwner, const QString &AHtml, bool APreview, bool ALandscape)
{
    // The viewer only carries the document and can live on the stack, because preview and printing
    // are finished when PrintHtmlViewer returns.
    QTextBrowser viewer(AOwner);
    viewer.hide();
    {
        // The inner block ends the wait cursor before a dialog opens.
        TWaitCursorGuard wait;
        viewer.setHtml(AHtml);
    }
    return PrintHtmlViewer(AOwner, &viewer, APreview, ALandscape);
}
