#pragma once
// The preview of prepared pages: an embeddable widget (page view, zoom, navigation, find,
// thumbnails) and a window around it with print and export; printing through QPrinter.

#include "report/report_render.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QScrollArea;
class QToolBar;

// Prints pages From..To (0-based, inclusive; -1 = last) Copies times onto Printer.
void PrintPages(QPrinter &Printer, const TrPreparedPages &Pages, int From = 0, int To = -1,
                const TrExportProgress &Progress = {});

class TrPageView : public QWidget
{
    Q_OBJECT
public:
    explicit TrPageView(QWidget *Parent = nullptr);
    void SetPage(const TrPreparedPage *Page, double Zoom);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const TrPreparedPage *m_page = nullptr;
    double m_zoom = 1;
};

class TrPreviewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TrPreviewWidget(QWidget *Parent = nullptr);

    // The widget keeps its own copy of the pages.
    void SetPages(const TrPreparedPages &Pages);
    const TrPreparedPages &Pages() const { return m_pages; }

    int PageIndex() const { return m_index; }
    void SetPageIndex(int Index);
    double Zoom() const { return m_zoom; }   // 1 = 100 %
    void SetZoom(double Zoom);
    // Shows the next page holding Text; false when none.
    bool Find(const QString &Text);

    QToolBar *ToolBar() const { return m_bar; }
    QListWidget *Thumbnails() const { return m_thumbs; }
    // The outline of the pages (hidden when they have none); a click goes to its page.
    class QTreeWidget *Outline() const { return m_outline; }
    void ShowOutline(bool Show);

    // Seams of the print and export commands (the window sets them; tests replace them).
    std::function<void()> OnPrint;
    std::function<void(const TrExportFilter &)> OnExport;

signals:
    void ZoomChanged(double Zoom);

private:
    void UpdateView();
    TrPreparedPages m_pages;
    int m_index = 0;
    double m_zoom = 1;
    QToolBar *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    TrPageView *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_find = nullptr;
    QListWidget *m_thumbs = nullptr;
    class QTreeWidget *m_outline = nullptr;
    class QAction *m_outlineAction = nullptr;
};

class TrPreviewWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TrPreviewWindow(const TrPreparedPages &Pages, const QString &Caption, QWidget *Parent = nullptr);
    TrPreviewWidget *Preview() const { return m_preview; }

    // The file a filter writes to; empty = cancelled. Default: a non-native save dialog.
    std::function<QString(const TrExportFilter &)> AskFileName;
    // Sets up the printer (range, copies); false = cancelled. Default: QPrintDialog.
    std::function<bool(QPrinter &)> AskPrinter;
    // Messages of failed exports; default: a message box.
    std::function<void(const QString &)> ShowError;

    // Prepares the report again into the shown preview, on the page it showed; false (and the
    // pages kept) when there is no way to prepare it or the run stopped.
    bool Refresh();
    // How the report is prepared again (the report module sets it).
    std::function<bool(TrPreparedPages &)> OnRefresh;

    // The zoom the next preview opens with (kept for the program's run).
    static double LastZoom();

    // "Параметры страницы...": the report's page (set by the caller), and whether the user
    // changed it; a change prepares the report again on the new page through OnRefresh.
    void SetPageSetup(const TrPageSetup &Setup) { m_setup = Setup; }
    const TrPageSetup &PageSetup() const { return m_setup; }
    bool PageSetupChanged() const { return m_setupChanged; }
    // Asks the new page; false = cancelled. Default: TrPageSetupDialog.
    std::function<bool(TrPageSetup &)> AskPageSetup;
    // The page setup command (hidden while there is no way to prepare the report again).
    void ChangePageSetup();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TrPreviewWidget *m_preview;
    TrPageSetup m_setup;
    bool m_setupChanged = false;
    QAction *m_pageSetupAction = nullptr;
};

// Paper (A3, A4, A5, Letter or the report's own), orientation and margins.
class TrPageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TrPageSetupDialog(const TrPageSetup &Setup, QWidget *Parent = nullptr);
    TrPageSetup Setup() const;

    QComboBox *cbPaper, *cbOrientation;
    class QDoubleSpinBox *edLeft, *edTop, *edRight, *edBottom;

private:
    TrPageSetup m_own;
};
