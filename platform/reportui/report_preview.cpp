/*
 * Shows prepared pages on screen and sends them to a printer or an export filter. TrPreviewWidget
 * owns a copy of the pages; navigation, search, thumbnails and zoom change m_index or m_zoom and
 * go through UpdateView(), which hands TrPageView a pointer to the current page. The print and
 * export commands just call the widget's OnPrint and OnExport, which TrPreviewWindow fills with
 * dialogs and error messages. The window can also ask for other paper or margins, have the report
 * prepared again through OnRefresh, and put the old setup back if that fails.
 */
#include "reportui/report_preview.h"

#include "ground/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>

namespace {

double g_lastZoom = 1;

double ScreenDotsPerMm(const QWidget *W) { return W->logicalDpiX() / 25.4; }

} // namespace

// The range is clamped, not rejected: with 5 pages, From 7 and To 9 become 4 and 4, so the last
// page is printed. No pages at all, or a printer that can't be opened, throws.
void PrintPages(QPrinter &Printer, const TrPreparedPages &Pages, int From, int To, const TrExportProgress &Progress)
{
    if (Pages.Count() == 0)
        throw EbvxException(QStringLiteral("Нет страниц для печати"));
    const int last = To < 0 ? Pages.Count() - 1 : std::min(To, Pages.Count() - 1);
    From = std::clamp(From, 0, last);
    // Page setup has to come before begin(). Full page puts the origin at the paper's corner, and
    // the size of the first printed page serves for the whole job.
    Printer.setFullPage(true);
    const TrPreparedPage &first = Pages.Page(From);
    Printer.setPageSize(QPageSize(QSizeF(first.Width, first.Height), QPageSize::Millimeter));
    Printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&Printer))
        throw EbvxException(QStringLiteral("Принтер недоступен"));
    // Dots per millimetre: at 1200 dpi k is about 47.24, so a 210 mm page is about 9921 dots wide.
    const double k = Printer.resolution() / 25.4;
    // The printer's own copies count repeats the whole range.
    for (int i = From; i <= last; ++i) {
        // The callback gets the page's 1-based number in the document, not in the range. False
        // drops the job and leaves by EAbort, which the window's print command swallows.
        if (Progress && !Progress(TrProgressType::Printing, i + 1)) {
            Printer.abort();
            p.end();
            throw EAbort();
        }
        // begin() has opened the first sheet already; a newPage() before it would print a blank
        // one.
        if (i > From)
            Printer.newPage();
        PaintPage(p, Pages.Page(i), k);
    }
    p.end();
}

// ---- page view ----

TrPageView::TrPageView(QWidget *Parent) : QWidget(Parent) { setObjectName(QStringLiteral("pageView")); }

// Keeps the pointer without owning the page, so the caller must call again before that page goes
// away; null shows an empty background. The explicit resize is needed because the scroll area
// leaves the size of its widget alone.
void TrPageView::SetPage(const TrPreparedPage *Page, double Zoom)
{
    m_page = Page;
    m_zoom = Zoom;
    resize(sizeHint());
    update();
}

QSize TrPageView::sizeHint() const
{
    if (!m_page)
        return QSize(100, 100);
    const double k = ScreenDotsPerMm(this) * m_zoom;
    // The 20 pixels are the 10-pixel border that paintEvent() leaves on both sides. At 96 dpi and
    // zoom 1 a 210 mm width is 793.7, cut to 793, plus 20: 813.
    return QSize(int(m_page->Width * k) + 20, int(m_page->Height * k) + 20);
}

void TrPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    if (!m_page)
        return;
    const double k = ScreenDotsPerMm(this) * m_zoom;
    const QRectF paper(10, 10, m_page->Width * k, m_page->Height * k);
    p.fillRect(paper.translated(3, 3), QColor(0x50, 0x50, 0x50));
    p.fillRect(paper, Qt::white);
    p.translate(paper.topLeft());
    PaintPage(p, *m_page, k);
}

// ---- preview widget ----

TrPreviewWidget::TrPreviewWidget(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frxPreview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("tbPreview"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_bar);

    QAction *print = m_bar->addAction(QStringLiteral("Печать"), this, [this] {
        if (OnPrint)
            OnPrint();
    });
    print->setObjectName(QStringLiteral("acPrint"));
    auto *exportButton = new QToolButton(m_bar);
    exportButton->setObjectName(QStringLiteral("btnExport"));
    exportButton->setText(QStringLiteral("Экспорт"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(exportButton);
    for (const TrExportFilter &f : ExportFilters()) {
        QAction *a = exportMenu->addAction(f.Description + QStringLiteral(" (*") + f.Extension + QLatin1Char(')'));
        a->setObjectName(QStringLiteral("acExport_") + f.ClassName);
        // The action holds a pointer into the list of ExportFilters(), which therefore has to
        // outlive this widget unchanged.
        const TrExportFilter *filter = &f;
        connect(a, &QAction::triggered, this, [this, filter] {
            if (OnExport)
                OnExport(*filter);
        });
    }
    exportButton->setMenu(exportMenu);
    m_bar->addWidget(exportButton);
    m_bar->addSeparator();
    m_bar->addAction(QStringLiteral("|<"), this, [this] { SetPageIndex(0); })->setObjectName(QStringLiteral("acFirst"));
    m_bar->addAction(QStringLiteral("<"), this, [this] { SetPageIndex(m_index - 1); })->setObjectName(QStringLiteral("acPrior"));
    m_pageLabel = new QLabel(m_bar);
    m_pageLabel->setObjectName(QStringLiteral("lbPage"));
    m_bar->addWidget(m_pageLabel);
    m_bar->addAction(QStringLiteral(">"), this, [this] { SetPageIndex(m_index + 1); })->setObjectName(QStringLiteral("acNext"));
    m_bar->addAction(QStringLiteral(">|"), this, [this] { SetPageIndex(m_pages.Count() - 1); })->setObjectName(QStringLiteral("acLast"));
    m_bar->addSeparator();
    m_zoomBox = new QComboBox(m_bar);
    m_zoomBox->setObjectName(QStringLiteral("cbZoom"));
    for (int z : {50, 75, 100, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    // activated comes from the user's choice only, so SetZoom() can move the box without being
    // called back.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { SetZoom(m_zoomBox->itemData(i).toDouble()); });
    m_bar->addWidget(m_zoomBox);
    m_bar->addSeparator();
    m_find = new QLineEdit(m_bar);
    m_find->setObjectName(QStringLiteral("edFind"));
    m_find->setPlaceholderText(QStringLiteral("Найти"));
    m_find->setMaximumWidth(160);
    connect(m_find, &QLineEdit::returnPressed, this, [this] { Find(m_find->text()); });
    m_bar->addWidget(m_find);

    m_bar->addSeparator();
    m_outlineAction = m_bar->addAction(QStringLiteral("Структура"));
    m_outlineAction->setObjectName(QStringLiteral("acOutline"));
    m_outlineAction->setToolTip(QStringLiteral("Показать/скрыть структуру отчёта"));
    m_outlineAction->setCheckable(true);
    m_outlineAction->setChecked(true);
    // Connected after setChecked(true): that call would otherwise run ShowOutline() while
    // m_outline is still null.
    connect(m_outlineAction, &QAction::toggled, this, [this](bool On) { ShowOutline(On); });

    auto *split = new QSplitter(this);
    m_outline = new QTreeWidget(split);
    m_outline->setObjectName(QStringLiteral("tvOutline"));
    m_outline->setHeaderHidden(true);
    m_outline->setMinimumWidth(120);
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *Item) {
        if (Item)
            SetPageIndex(Item->data(0, Qt::UserRole).toInt());
    });
    m_thumbs = new QListWidget(split);
    m_thumbs->setObjectName(QStringLiteral("lbThumbnails"));
    m_thumbs->setViewMode(QListView::IconMode);
    m_thumbs->setFlow(QListView::TopToBottom);
    m_thumbs->setIconSize(QSize(84, 119));
    m_thumbs->setMaximumWidth(130);
    // clear() can report row -1, and UpdateView() selects the row of the page already shown; both
    // are ignored, which stops the two from calling each other in a loop.
    connect(m_thumbs, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != m_index)
            SetPageIndex(row);
    });
    m_scroll = new QScrollArea(split);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new TrPageView;
    m_scroll->setWidget(m_view);
    // Pane 2 is the scroll area: the splitter numbers its children in the order they are created
    // above, and setSizes() follows the same order.
    split->setStretchFactor(2, 1);
    split->setSizes({180, 110, 800});
    layout->addWidget(split, 1);
    m_zoom = 0; // forces the first SetZoom through
    SetZoom(1);
}

// An outline without headings stays hidden while the action keeps its checked state for the next
// pages. setChecked() comes back here through toggled, and the second call finds the states equal
// and stops.
void TrPreviewWidget::ShowOutline(bool Show)
{
    m_outline->setVisible(Show && m_outline->topLevelItemCount() > 0);
    if (m_outlineAction->isChecked() != Show)
        m_outlineAction->setChecked(Show);
}

// Starts over at the first page but leaves the zoom as it was. Thumbnails are rendered here for
// the whole report, so the call takes longer the more pages there are.
void TrPreviewWidget::SetPages(const TrPreparedPages &Pages)
{
    m_pages = Pages;
    m_index = 0;
    // Each heading under the nearest one of a lower level before it.
    m_outline->clear();
    // The open headings from the top down. For levels 0, 1, 1, 0 the third drops the second and
    // joins it under the first; the fourth empties the path and becomes a top item.
    QList<QTreeWidgetItem *> path;
    for (const TrOutlineItem &o : m_pages.Outline()) {
        while (!path.isEmpty() && path.size() > o.Level)
            path.removeLast();
        auto *item = path.isEmpty() ? new QTreeWidgetItem(m_outline) : new QTreeWidgetItem(path.last());
        item->setText(0, o.Text);
        item->setData(0, Qt::UserRole, o.Page);
        path.append(item);
    }
    m_outline->expandAll();
    m_outlineAction->setVisible(m_outline->topLevelItemCount() > 0);
    ShowOutline(m_outlineAction->isChecked());
    m_thumbs->clear();
    for (int i = 0; i < m_pages.Count(); ++i) {
        const QImage img = RenderPage(m_pages.Page(i), 24);
        m_thumbs->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(img)), QString::number(i + 1)));
    }
    UpdateView();
}

void TrPreviewWidget::SetPageIndex(int Index)
{
    // Without pages the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (m_pages.Count() == 0)
        return;
    m_index = std::clamp(Index, 0, m_pages.Count() - 1);
    UpdateView();
}

void TrPreviewWidget::SetZoom(double Zoom)
{
    Zoom = std::clamp(Zoom, 0.1, 8.0);
    if (Zoom == m_zoom)
        return;
    m_zoom = Zoom;
    const int i = m_zoomBox->findData(Zoom);
    if (i >= 0)
        m_zoomBox->setCurrentIndex(i);
    else {
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(qRound(Zoom * 100)), Zoom);
        m_zoomBox->setCurrentIndex(m_zoomBox->count() - 1);
    }
    UpdateView();
    emit ZoomChanged(m_zoom);
}

bool TrPreviewWidget::Find(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    // Starts after the current page so that repeated searches move on, then wraps to the
    // beginning. On index 3 of 5 with a match on 1, the first search looks from 4 and fails, the
    // second finds 1. A match on the current page alone returns true and stays there.
    int i = m_pages.Find(Text, m_index + 1);
    if (i < 0)
        i = m_pages.Find(Text, 0);
    if (i < 0)
        return false;
    SetPageIndex(i);
    return true;
}

void TrPreviewWidget::UpdateView()
{
    const bool any = m_pages.Count() > 0;
    m_view->SetPage(any ? &m_pages.Page(m_index) : nullptr, m_zoom);
    m_pageLabel->setText(any ? QStringLiteral(" %1 из %2 ").arg(m_index + 1).arg(m_pages.Count()) : QString());
    if (any && m_thumbs->currentRow() != m_index)
        m_thumbs->setCurrentRow(m_index);
}

// ---- window ----

double TrPreviewWindow::LastZoom() { return g_lastZoom; }

TrPreviewWindow::TrPreviewWindow(const TrPreparedPages &Pages, const QString &Caption, QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(Caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 760);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new TrPreviewWidget(this);
    layout->addWidget(m_preview);
    m_preview->SetPages(Pages);
    m_preview->SetZoom(g_lastZoom);
    connect(m_preview, &TrPreviewWidget::ZoomChanged, this, [](double z) { g_lastZoom = z; });

    AskFileName = [this](const TrExportFilter &f) {
        QFileDialog dlg(this, QStringLiteral("Экспорт: ") + f.Description);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(f.Extension.mid(1));
        dlg.setNameFilter(f.Description + QStringLiteral(" (*") + f.Extension + QLatin1Char(')'));
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
    };
    AskPrinter = [this](QPrinter &printer) {
        QPrintDialog dlg(&printer, this);
        dlg.setMinMax(1, m_preview->Pages().Count());
        return dlg.exec() == QDialog::Accepted;
    };
    ShowError = [this](const QString &Message) { QMessageBox::warning(this, windowTitle(), Message); };
    AskPageSetup = [this](TrPageSetup &Setup) {
        TrPageSetupDialog dlg(Setup, this);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        Setup = dlg.Setup();
        return true;
    };
    // Until SetPageSetup() is called only the paper size is known, from the first page, or A4 when
    // there is none; the margins keep their defaults.
    m_setup.Width = Pages.Count() ? Pages.Page(0).Width : 210;
    m_setup.Height = Pages.Count() ? Pages.Page(0).Height : 297;
    m_pageSetupAction = m_preview->ToolBar()->addAction(QStringLiteral("Параметры страницы..."), this, [this] { ChangePageSetup(); });
    m_pageSetupAction->setObjectName(QStringLiteral("acPageSetup"));

    m_preview->OnExport = [this](const TrExportFilter &f) {
        const QString file = AskFileName(f);
        if (file.isEmpty())
            return;
        try {
            f.Export(m_preview->Pages(), file, {}, {});
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            ShowError(e.Message());
        }
    };
    m_preview->OnPrint = [this] {
        QPrinter printer(QPrinter::HighResolution);
        if (!AskPrinter(printer))
            return;
        int from = 0, to = -1;
        // The dialog counts from 1 and PrintPages() from 0: pages 2 to 4 become 1 to 3. Otherwise
        // 0 and -1 stand for the whole report.
        if (printer.printRange() == QPrinter::PageRange) {
            from = printer.fromPage() - 1;
            to = printer.toPage() - 1;
        }
        try {
            PrintPages(printer, m_preview->Pages(), from, to);
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            ShowError(e.Message());
        }
    };
}

void TrPreviewWindow::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Decided at showing time because OnRefresh is set after the constructor; setting it on a
    // visible window does not bring the command up.
    m_pageSetupAction->setVisible(bool(OnRefresh));
}

void TrPreviewWindow::ChangePageSetup()
{
    if (!OnRefresh || !AskPageSetup)
        return;
    TrPageSetup s = m_setup;
    if (!AskPageSetup(s) || s == m_setup)
        return;
    const TrPageSetup old = m_setup;
    const bool oldChanged = m_setupChanged;
    // Set before Refresh(): OnRefresh is passed just the pages to fill, so it has to take the new
    // paper from PageSetup().
    m_setup = s;
    m_setupChanged = true;
    try {
        if (Refresh())
            return;
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
    // Not prepared on the new page: the pages shown keep the old one.
    m_setup = old;
    // Back to the earlier value, not to false: a previous change that did succeed still counts.
    m_setupChanged = oldChanged;
}

// ---- page setup ----

namespace {

struct TrPaper
{
    const char *Name;
    double Width, Height; // portrait, mm
};
// Width must be the shorter side, as the dialog compares it with the report's shorter side.
const TrPaper kPapers[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4}};

QDoubleSpinBox *MarginBox(double Value, const char *Name, QWidget *Parent)
{
    auto *b = new QDoubleSpinBox(Parent);
    b->setObjectName(QLatin1String(Name));
    // Range and decimals come before setValue(), which clamps and rounds by them: 12.34 becomes
    // 12.3.
    b->setRange(0, 100);
    b->setDecimals(1);
    b->setSuffix(QStringLiteral(" мм"));
    b->setValue(Value);
    return b;
}

} // namespace

TrPageSetupDialog::TrPageSetupDialog(const TrPageSetup &Setup, QWidget *Parent) : QDialog(Parent), m_own(Setup)
{
    setObjectName(QStringLiteral("frmPageSetup"));
    setWindowTitle(QStringLiteral("Параметры страницы"));
    auto *form = new QFormLayout(this);
    cbPaper = new QComboBox(this);
    cbPaper->setObjectName(QStringLiteral("cbPaper"));
    // Sorted so that orientation doesn't matter: a 297 × 210 report is matched as 210 × 297, A4.
    const double shortSide = std::min(Setup.Width, Setup.Height), longSide = std::max(Setup.Width, Setup.Height);
    int current = -1;
    for (const TrPaper &p : kPapers) {
        cbPaper->addItem(QStringLiteral("%1 (%2 × %3 мм)").arg(QLatin1String(p.Name)).arg(p.Width).arg(p.Height),
                         QSizeF(p.Width, p.Height));
        if (std::abs(p.Width - shortSide) < 0.5 && std::abs(p.Height - longSide) < 0.5)
            current = cbPaper->count() - 1;
    }
    if (current < 0) {
        // The report's own paper stays offered as it is.
        cbPaper->addItem(QStringLiteral("Шаблона (%1 × %2 мм)").arg(shortSide).arg(longSide), QSizeF(shortSide, longSide));
        current = cbPaper->count() - 1;
    }
    cbPaper->setCurrentIndex(current);
    form->addRow(QStringLiteral("Бумага:"), cbPaper);
    cbOrientation = new QComboBox(this);
    cbOrientation->setObjectName(QStringLiteral("cbOrientation"));
    cbOrientation->addItems({QStringLiteral("Книжная"), QStringLiteral("Альбомная")});
    cbOrientation->setCurrentIndex(Setup.Landscape() ? 1 : 0);
    form->addRow(QStringLiteral("Ориентация:"), cbOrientation);
    edLeft = MarginBox(Setup.Left, "edLeft", this);
    edTop = MarginBox(Setup.Top, "edTop", this);
    edRight = MarginBox(Setup.Right, "edRight", this);
    edBottom = MarginBox(Setup.Bottom, "edBottom", this);
    form->addRow(QStringLiteral("Поле слева:"), edLeft);
    form->addRow(QStringLiteral("Поле сверху:"), edTop);
    form->addRow(QStringLiteral("Поле справа:"), edRight);
    form->addRow(QStringLiteral("Поле снизу:"), edBottom);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

TrPageSetup TrPageSetupDialog::Setup() const
{
    TrPageSetup s;
    const QSizeF paper = cbPaper->currentData().toSizeF();
    const bool landscape = cbOrientation->currentIndex() == 1;
    // Combo sizes are portrait, so landscape swaps them: A4 gives 297 × 210. Margins stay with
    // their named sides and don't turn with the paper.
    s.Width = landscape ? paper.height() : paper.width();
    s.Height = landscape ? paper.width() : paper.height();
    s.Left = edLeft->value();
    s.Top = edTop->value();
    s.Right = edRight->value();
    s.Bottom = edBottom->value();
    return s;
}

bool TrPreviewWindow::Refresh()
{
    if (!OnRefresh)
        return false;
    // Filled apart from the shown pages, so a run that returns false or throws leaves the preview
    // untouched. An exception goes on to the caller.
    TrPreparedPages pages;
    if (!OnRefresh(pages))
        return false;
    const int at = m_preview->PageIndex();
    const double zoom = m_preview->Zoom();
    m_preview->SetPages(pages);
    m_preview->SetZoom(zoom);
    // SetPages() went back to page 0; the old index is restored and clamped, so index 9 of a
    // report now 4 pages long becomes 3.
    m_preview->SetPageIndex(at);
    return true;
}
