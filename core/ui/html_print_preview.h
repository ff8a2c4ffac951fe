#pragma once
// Printing program-built HTML, with a preview window first: the document is laid out on the
// printer's pages and shown one or two pages at a time, with zoom, panning, page navigation and a
// change of orientation. Printing always goes through the document, not through the preview.

#include <QDialog>
#include <QPageLayout>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QTextBrowser;
class QTextDocument;
class QAction;
class THtmlPageBox;

enum class THtmlZoomMode { FitPage, FitWidth, TwoPages, Percent };

class TfrmHTMLPrintPreview : public QDialog
{
    Q_OBJECT
public:
    // The document is not owned; it is laid out on the shared printer's page.
    TfrmHTMLPrintPreview(QWidget *AParent, QTextDocument *ADocument);
    ~TfrmHTMLPrintPreview() override;

    // Lays the document out on pages of the printer's paper; the page count. APageEvent gets 0
    // before the layout and then each page number; it may raise to stop (EProgressCancelled).
    int MakePreviewPages(const std::function<void(int)> &APageEvent = {});
    // The preparation under the progress window "Подготовка"; false when cancelled or failed.
    bool PreparePages();
    int PageCount() const { return FPageCount; }
    int CurrentPage() const { return FCurrentPage; }
    double Zoom() const { return FZoom; }
    bool TwoPages() const { return FTwoPages; }
    void SetPage(int APage);
    void SetZoom(THtmlZoomMode AMode, const QString &AText = QString());
    // A click in zoom mode: the left button zooms in, the right one out.
    void ZoomClick(bool ALeft, QPointF AFraction = QPointF(0.5, 0.5));
    void ToggleOrientation();
    // Screen pixels per inch used for the zoom (the screen's unless set).
    void SetScreenDpi(double ADpi) { FScreenDpi = ADpi; }

    QComboBox *ZoomCombo() const { return cbZoom; }
    QAction *NextAction() const { return acNext; }
    QAction *PriorAction() const { return acPrior; }
    QAction *FirstAction() const { return acFirst; }
    QAction *LastAction() const { return acLast; }
    QString PageText() const;
    QString ZoomText() const;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    friend class THtmlPageBox;
    void UpdateActions();
    void ApplyComboZoom();
    void Print();
    QSizeF PaperInches() const;
    double ScreenDpi() const;

    QTextDocument *FDocument;
    std::unique_ptr<QTextDocument> FLayout;
    int FPageCount = 0;
    int FCurrentPage = 0;
    bool FTwoPages = false;
    bool FInZoom = false;
    double FZoom = 1.0;
    double FScreenDpi = 0;
    QScrollArea *scroll;
    QWidget *content;
    THtmlPageBox *page1, *page2;
    QComboBox *cbZoom;
    QLabel *lbPage, *lbZoom;
    QAction *acZoomMode, *acFirst, *acPrior, *acNext, *acLast;
};

// The printer the suite prints HTML on; its orientation stays for later printing.
QPrinter &HtmlPrinter();
// Preview (modal window) or print of a document a window already shows; true when the preview
// was shown or the pages were printed.
bool PrintHtmlViewer(QWidget *AOwner, QTextBrowser *AViewer, bool APreview, bool ALandscape);
bool PrintHtmlText(QWidget *AOwner, const QString &AHtml, bool APreview, bool ALandscape);

// Prints pages AFrom to ATo (1-based; ATo past the end: to the last page) of the document on the
// printer, page by page. APageEvent gets 0 before the layout and each page number after it is
// printed; when it raises, the print job is aborted and the error passed on. The pages printed.
int PrintHtmlPages(QTextDocument *ADocument, QPrinter &APrinter, int AFrom, int ATo,
                   const std::function<void(int)> &APageEvent = {});
// The print dialog with pages AMaxPage at most and "to" page AToPage; true when confirmed, the
// printer then holding the chosen range. Tests replace it.
extern std::function<bool(QWidget *AParent, QPrinter &APrinter, int AMaxPage, int AToPage)> HtmlPrintDialogHook;
