/*
 * Shows HTML pages in tabs and lets the user print, save or copy the current one. CreatePage
 * builds a tab with its own viewer and records page, viewer, title and source text in a tag held
 * by FTags; CurrentPage finds the tag of the visible tab, and the actions work through it. If
 * CreateRootPage was called first, new pages go into a tab control nested inside the root tab.
 * Printing takes the viewer, while saving and copying take the source text.
 */
#include "shell/html_pages_viewer.h"

#include "ui/image_module.h"

#include "ui/application.h"
#include "ui/html_helper.h"
#include "ui/html_print_preview.h"
#include "ui/image_list.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Printing, saving and copying go through the shared HTML services: the preview window with its
// progress, the chosen page range and the printer's kept orientation.
void PrintHTMLViewer(QTextBrowser *Viewer, QWidget *Parent, bool Preview)
{
    PrintHtmlViewer(Parent, Viewer, Preview, false);
}

void SaveHTMLText(const QString &FileName, const QString &Text)
{
    THtmlHelper::SaveToFile(Text, FileName);
}

void CopyHTMLToClipboard(const QString &Html)
{
    THtmlHelper::CopyToClipboard(Html);
}

} // namespace

THTMLPageViewer::THTMLPageViewer(QWidget *Parent) : QTextBrowser(Parent)
{
    // A clicked link must not replace the page: the viewer would no longer match the text kept in
    // its tag.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
}

QVariant THTMLPageViewer::loadResource(int Type, const QUrl &Name)
{
    if (Type != QTextDocument::ImageResource)
        return QVariant();
    // Without a list of its own the viewer takes the program's pictures.
    if (!ImageList) {
        const QImage image = TDI::Instance() ? TDI::Instance()->OnHtmlViewerImageRequest(Name.toString()) : QImage();
        return image.isNull() ? QVariant() : QVariant(image);
    }
    bool ok = false;
    // With a list, the image address is a decimal index into it: with 5 pictures, src="3" gives
    // the fourth one at 16x16, while "5", "-1" and "logo" give nothing.
    const int index = Name.toString().toInt(&ok);
    if (!ok || index < 0 || index >= ImageList->Count())
        return QVariant();
    const QIcon icon = ImageList->Icon(index);
    return icon.isNull() ? QVariant() : QVariant(icon.pixmap(16, 16).toImage());
}

void THTMLPageViewer::keyPressEvent(QKeyEvent *Event)
{
    // The key is accepted even with nothing selected, so it does not travel on to the parent
    // window.
    if (Event->matches(QKeySequence::Copy)) {
        const QString sel = textCursor().selectedText();
        if (!sel.isEmpty())
            copy();
        Event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(Event);
}

TfrmHTMLViewPaged::TfrmHTMLViewPaged(QWidget *AOwner) : TswDataForm(AOwner)
{
    setObjectName(QStringLiteral("frmHTMLViewPaged"));
    setWindowTitle(QStringLiteral("Просмотр"));
    resize(760, 560);

    // Builds an action whose trigger calls the given member function on this window. The parameter
    // pack swallows the checked flag that triggered() passes.
    const auto Act = [this](const char *Name, const QString &Caption, const QString &Hint, const char *Icon,
                            void (TfrmHTMLViewPaged::*Slot)()) {
        auto *a = new QAction(QIcon::fromTheme(QString::fromLatin1(Icon)), Caption, this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(Hint);
        a->setStatusTip(Hint);
        connect(a, &QAction::triggered, this, Guarded([this, Slot](auto &&...) { (this->*Slot)(); }));
        return a;
    };
    acPreview = Act("acPreview", QStringLiteral("Предварительный просмотр"), QStringLiteral("Предварительный просмотр"),
                    "document-print-preview", &TfrmHTMLViewPaged::acPreviewExecute);
    acPrint = Act("acPrint", QStringLiteral("Печать"), QStringLiteral("Печать"), "document-print",
                  &TfrmHTMLViewPaged::acPrintExecute);
    acSave = Act("acSave", QStringLiteral("Сохранить в файл"), QStringLiteral("Сохранить в файл"), "document-save",
                 &TfrmHTMLViewPaged::acSaveExecute);
    acCopy = Act("acCopy", QStringLiteral("Копировать"), QStringLiteral("Копировать"), "edit-copy",
                 &TfrmHTMLViewPaged::acCopyExecute);
    acCopyAsText = Act("acCopyAsText", QStringLiteral("Копировать как текст"),
                       QStringLiteral("Копировать выделенный фрагмент как текст"), "edit-select-text",
                       &TfrmHTMLViewPaged::acCopyAsTextExecute);
    acClose = new QAction(QIcon::fromTheme(QStringLiteral("window-close")), QStringLiteral("Закрыть"), this);
    acClose->setObjectName(QStringLiteral("acClose"));
    acClose->setToolTip(QStringLiteral("Закрыть"));
    connect(acClose, &QAction::triggered, this, &QWidget::close);

    TBXToolbar1 = addToolBar(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setMovable(false);
    TBXPopupMenu1 = new QMenu(this);
    TBXPopupMenu1->setObjectName(QStringLiteral("TBXPopupMenu1"));
    // The toolbar and the menu share the same action objects, so a change of state in
    // UpdateActions shows in both. Separators are made anew for each target, which owns them.
    for (auto *target : {static_cast<QWidget *>(TBXToolbar1), static_cast<QWidget *>(TBXPopupMenu1)}) {
        target->addAction(acPreview);
        target->addAction(acPrint);
        auto *sep1 = new QAction(target);
        sep1->setSeparator(true);
        target->addAction(sep1);
        target->addAction(acSave);
        target->addAction(acCopy);
        target->addAction(acCopyAsText);
        auto *sep2 = new QAction(target);
        sep2->setSeparator(true);
        target->addAction(sep2);
        target->addAction(acClose);
    }

    pc1 = new QTabWidget(this);
    pc1->setObjectName(QStringLiteral("pc1"));
    pc1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pc1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { TBXPopupMenu1->popup(pc1->mapToGlobal(P)); });
    connect(pc1, &QTabWidget::currentChanged, this, Guarded([this](auto &&...) { pc1Change(); }));
    setCentralWidget(pc1);

    auto *status = new TbvxStatusBar(this);
    status->setObjectName(QStringLiteral("TntStatusBar1"));
    setStatusBar(status);

    // The actions follow the current page, as the idle update of the action list does.
    auto *timer = new QTimer(this);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] { UpdateActions(); });
    timer->start();
    UpdateActions();
}

TfrmHTMLViewPaged::~TfrmHTMLViewPaged() = default;

void TfrmHTMLViewPaged::CreateRootPage(const QString &Caption)
{
    // Pages created from now on go to the nested control; those already on pc1 stay there. The
    // root tab itself has no tag, so while it is in front without a nested page CurrentPage
    // returns null.
    FRootPage = new QWidget(pc1);
    FRootPage->setObjectName(QStringLiteral("tsRoot"));
    auto *L = new QVBoxLayout(FRootPage);
    L->setContentsMargins(0, 0, 0, 0);
    auto *nested = new QTabWidget(FRootPage);
    nested->setObjectName(QStringLiteral("pcRoot"));
    L->addWidget(nested);
    connect(nested, &QTabWidget::currentChanged, this, Guarded([this](auto &&...) { pc1Change(); }));
    pc1->addTab(FRootPage, Caption);
}

void TfrmHTMLViewPaged::CreatePage(const QString &ATitle, const QString &ABody)
{
    QTabWidget *owner = pc1;
    if (FRootPage)
        if (auto *nested = FRootPage->findChild<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly))
            owner = nested;
    auto *sheet = new QWidget(owner);
    auto *L = new QVBoxLayout(sheet);
    L->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QFrame(sheet);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto *PL = new QVBoxLayout(panel);
    PL->setContentsMargins(1, 1, 1, 1);
    auto *viewer = new THTMLPageViewer(panel);
    viewer->ImageList = FImageList;
    QPalette pal = viewer->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    viewer->setPalette(pal);
    // Font and pictures are set before setHtml below, so that the first layout already uses them.
    viewer->document()->setDefaultFont(font());
    PL->addWidget(viewer);
    L->addWidget(panel);

    auto tag = std::make_unique<THTMLTag>();
    tag->Page = sheet;
    tag->Viewer = viewer;
    tag->Title = ATitle;
    tag->Text = ABody;
    // The tag must be in FTags before addTab: the first tab of a control emits currentChanged at
    // once, and pc1Change looks the page up there.
    FTags.push_back(std::move(tag));
    viewer->setHtml(ABody);

    // An untitled page takes the title of its HTML, which is known just after setHtml has parsed
    // it.
    QString caption = ATitle;
    if (caption.isEmpty())
        caption = viewer->documentTitle();
    owner->addTab(sheet, caption);
    // With a root page as its one tab, pc1 still counts 1, so this runs for later nested pages as
    // well. pc1Change goes by the current page, so the window title does not jump to the new one.
    if (pc1->count() == 1) {
        if (owner == pc1)
            pc1->setCurrentWidget(sheet);
        pc1Change();
    }
}

THTMLTag *TfrmHTMLViewPaged::CurrentPage() const
{
    QWidget *active = pc1->currentWidget();
    QTabWidget *nestedOnActive = active ? active->findChild<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    for (const auto &tag : FTags) {
        // addTab moves a page into the tab control's internal stacked widget, so the control is
        // the page's grandparent, not its parent.
        auto *owner = qobject_cast<QTabWidget *>(tag->Page->parentWidget() ? tag->Page->parentWidget()->parentWidget()
                                                                           : nullptr);
        if (!owner || owner->currentWidget() != tag->Page)
            continue;
        // A nested control keeps its current page even while another tab of pc1 is in front, so
        // the page counts just if its control is pc1 or lies on the active tab.
        if (owner == pc1 || owner == nestedOnActive)
            return tag.get();
    }
    return nullptr;
}

void TfrmHTMLViewPaged::pc1Change()
{
    THTMLTag *tag = CurrentPage();
    if (!tag)
        return;
    // The given title wins over the document's; with neither, the window keeps the title it had.
    if (!tag->Title.isEmpty())
        setWindowTitle(tag->Title);
    else if (!tag->Viewer->documentTitle().isEmpty())
        setWindowTitle(tag->Viewer->documentTitle());
    UpdateActions();
}

void TfrmHTMLViewPaged::UpdateActions()
{
    const THTMLTag *tag = CurrentPage();
    // An empty body disables the four actions below. acCopyAsText stays enabled, as it depends on
    // the selection and checks that itself.
    const bool has = tag && !tag->Text.isEmpty();
    acPreview->setEnabled(has);
    acPrint->setEnabled(has);
    acSave->setEnabled(has);
    acCopy->setEnabled(has);
}

void TfrmHTMLViewPaged::acPreviewExecute()
{
    // Tests the page again, because the action state is refreshed by a timer and by tab changes
    // and may lag behind.
    if (THTMLTag *tag = CurrentPage(); tag && !tag->Text.isEmpty())
        PrintHTMLViewer(tag->Viewer, this, true);
}

void TfrmHTMLViewPaged::acPrintExecute()
{
    if (THTMLTag *tag = CurrentPage(); tag && !tag->Text.isEmpty())
        PrintHTMLViewer(tag->Viewer, this, false);
}

void TfrmHTMLViewPaged::acSaveExecute()
{
    THTMLTag *tag = CurrentPage();
    if (!tag || tag->Text.isEmpty())
        return;
    QFileDialog dlg(this, QStringLiteral("Сохранение"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters({QStringLiteral("HTML файлы (*.htm *.html)"), QStringLiteral("Все файлы (*.*)")});
    // Added when the user types no extension: "report" becomes "report.htm".
    dlg.setDefaultSuffix(QStringLiteral("htm"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    SaveCurrentPage(dlg.selectedFiles().constFirst());
}

void TfrmHTMLViewPaged::SaveCurrentPage(const QString &FileName)
{
    // Writes the source text given to CreatePage, not HTML regenerated by the viewer.
    if (THTMLTag *tag = CurrentPage(); tag && !tag->Text.isEmpty())
        SaveHTMLText(FileName, tag->Text);
}

void TfrmHTMLViewPaged::acCopyExecute()
{
    // Copies the whole page as HTML, whatever is selected; a selection goes out through
    // acCopyAsText.
    if (THTMLTag *tag = CurrentPage(); tag && !tag->Text.isEmpty())
        CopyHTMLToClipboard(tag->Text);
}

void TfrmHTMLViewPaged::acCopyAsTextExecute()
{
    THTMLTag *tag = CurrentPage();
    if (!tag)
        return;
    // Going through the fragment gives ordinary line breaks; selectedText() would put U+2029
    // between paragraphs.
    const QString sel = tag->Viewer->textCursor().selection().toPlainText();
    if (!sel.isEmpty())
        QApplication::clipboard()->setText(sel);
}
