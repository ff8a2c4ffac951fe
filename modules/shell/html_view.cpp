// The one-page HTML viewer window (see the header).
#include "shell/html_view.h"

#include "shell/html_pages_viewer.h"

#include "ui/application.h"
#include "ui/html_print_preview.h"
#include "ui/image_list.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolBar>

namespace {

// Ctrl+C in the viewer runs the window's copy, which takes the whole text when nothing is
// selected.
class THTMLViewViewer : public THTMLPageViewer
{
public:
    // ACopy is kept as a plain callback, so this class needs to know nothing of the window that
    // owns it. It must be set, because calling an empty std::function throws.
    THTMLViewViewer(QWidget *Parent, std::function<void()> ACopy) : THTMLPageViewer(Parent), Copy(std::move(ACopy)) {}
    std::function<void()> Copy;

protected:
    // The copy key is caught before the base class can handle it. Accepting the event stops it
    // from travelling on to the parent widgets; other keys go to the base class as usual.
    void keyPressEvent(QKeyEvent *Event) override
    {
        if (Event->matches(QKeySequence::Copy)) {
            Copy();
            Event->accept();
            return;
        }
        THTMLPageViewer::keyPressEvent(Event);
    }
};

} // namespace

// Returns a reference, so a caller installs a hook by assigning to the result. The hook starts
// empty, and ShowHTMLView then falls through to the modal window.
std::function<void(TfrmHTMLView *)> &OnShowHTMLView()
{
    static std::function<void(TfrmHTMLView *)> hook;
    return hook;
}

TfrmHTMLView::TfrmHTMLView(QWidget *AOwner) : TswDataForm(AOwner)
{
    setObjectName(u"frmHTMLView"_qs);
    setWindowTitle(u"Просмотр"_qs);
    resize(720, 520);

    // Builds an action whose parent is the window and whose slot runs inside Guarded. tbxClose is
    // made by hand below because it calls QWidget::close directly and needs neither an icon nor a
    // hint.
    const auto Act = [this](const char *Name, const QString &Caption, const QString &Hint, const char *Icon,
                            void (TfrmHTMLView::*Slot)()) {
        auto *a = new QAction(Icon ? QIcon::fromTheme(QString::fromLatin1(Icon)) : QIcon(), Caption, this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(Hint);
        connect(a, &QAction::triggered, this, Guarded([this, Slot](auto &&...) { (this->*Slot)(); }));
        return a;
    };
    tbxPreview = Act("tbxPreview", u"Предварительный просмотр"_qs, u"Предварительный просмотр"_qs,
                     "document-print-preview", &TfrmHTMLView::acPreviewExecute);
    tbxPrint = Act("tbxPrint", u"Печать"_qs, u"Печать"_qs, "document-print", &TfrmHTMLView::acPrintExecute);
    tbxSave = Act("tbxSave", u"Сохранить в файл"_qs, u"Сохранить в файл"_qs, "document-save",
                  &TfrmHTMLView::acSaveExecute);
    acCopy = Act("acCopy", u"Копировать"_qs, u"Копировать"_qs, "edit-copy", &TfrmHTMLView::acCopyExecute);
    acCopy->setShortcut(QKeySequence::Copy);
    acCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    tbxClose = new QAction(u"Закрыть"_qs, this);
    tbxClose->setObjectName(u"tbxClose"_qs);
    connect(tbxClose, &QAction::triggered, this, &QWidget::close);

    tbxToolbar = addToolBar(u"tbxToolbar"_qs);
    tbxToolbar->setObjectName(u"tbxToolbar"_qs);
    tbxToolbar->setMovable(false);
    tbxToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbxToolbar->addAction(tbxPreview);
    tbxToolbar->addAction(tbxPrint);
    tbxToolbar->addSeparator();
    tbxToolbar->addAction(tbxSave);
    tbxToolbar->addAction(acCopy);
    tbxToolbar->addSeparator();
    tbxToolbar->addAction(tbxClose);

    // The key handler does not go through the action's Guarded connection, so this callback brings
    // its own GuardedCall around the copy.
    htInfo = new THTMLViewViewer(this, [this] { GuardedCall([this] { acCopyExecute(); }); });
    htInfo->setObjectName(u"htInfo"_qs);
    // The window's colour behind the text, pre-formatted parts in a fixed font.
    QPalette pal = htInfo->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    htInfo->setPalette(pal);
    // A document's default style sheet applies only to HTML inserted after it is set, so this must
    // come before LoadText.
    htInfo->document()->setDefaultStyleSheet(u"pre, code, tt { font-family: \"Courier New\", monospace; }"_qs);
    setCentralWidget(htInfo);
    pmInfo = new QMenu(this);
    pmInfo->setObjectName(u"pmInfo"_qs);
    pmInfo->addAction(acCopy);
    htInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(htInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { pmInfo->popup(htInfo->mapToGlobal(P)); });
    // FHTMLText is still empty here, so this first load leaves preview, print, save and copy
    // disabled. It has to come last, because it uses the viewer and the actions made above.
    LoadText();
}

TfrmHTMLView::~TfrmHTMLView() = default;

// The setters only store the text and the image list; they reach the viewer when the window is
// shown, before the base class handles the event.
void TfrmHTMLView::showEvent(QShowEvent *Event)
{
    LoadText();
    TswDataForm::showEvent(Event);
}

// Hands the list over before the text, since the viewer looks up images while it processes the
// HTML. A document title, when there is one, replaces whatever window title was set before;
// without one that title stays.
void TfrmHTMLView::LoadText()
{
    htInfo->ImageList = FImageList;
    htInfo->document()->setDefaultFont(font());
    htInfo->setHtml(FHTMLText);
    if (!htInfo->documentTitle().isEmpty())
        setWindowTitle(htInfo->documentTitle());
    const bool has = !FHTMLText.isEmpty();
    for (QAction *a : {tbxPreview, tbxPrint, tbxSave, acCopy})
        a->setEnabled(has);
}

// The method is public and can be called while its action is disabled, hence its own check for
// empty text. Preview and print differ only in the third argument of PrintHtmlViewer: true here,
// false for printing.
void TfrmHTMLView::acPreviewExecute()
{
    if (FHTMLText.isEmpty())
        return;
    HtmlPrinter().setPageOrientation(QPageLayout::Portrait);
    PrintHtmlViewer(this, htInfo, true, false);
}

void TfrmHTMLView::acPrintExecute()
{
    if (FHTMLText.isEmpty())
        return;
    HtmlPrinter().setPageOrientation(QPageLayout::Portrait);
    PrintHtmlViewer(this, htInfo, false, false);
}

void TfrmHTMLView::acSaveExecute()
{
    if (FHTMLText.isEmpty())
        return;
    QFileDialog dlg(this, u"Сохранение"_qs);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters({u"HTML файлы (*.htm *.html)"_qs, u"Все файлы (*.*)"_qs});
    // A name typed without an extension gets this one: "report" is saved as "report.htm".
    dlg.setDefaultSuffix(u"htm"_qs);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    SaveToFile(dlg.selectedFiles().constFirst());
}

// Saves the text as the caller gave it, not the HTML that the viewer would export. QSaveFile
// writes to a temporary file and replaces the target only on commit, so a failed write leaves an
// existing file intact. The size is compared in bytes, since a Cyrillic letter takes two in UTF-8.
// Failure raises EbvxException.
void TfrmHTMLView::SaveToFile(const QString &FileName)
{
    QSaveFile f(FileName);
    const QByteArray bytes = FHTMLText.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EbvxException(u"Не удалось записать файл %1: %2"_qs.arg(FileName, f.errorString()));
}

// Puts the selection, or the whole text when there is none, on the clipboard as both HTML and
// plain text, so that the receiving program can choose. The clipboard takes ownership of the mime
// object.
void TfrmHTMLView::acCopyExecute()
{
    QTextCursor cursor = htInfo->textCursor();
    if (!cursor.hasSelection()) {
        htInfo->selectAll();
        cursor = htInfo->textCursor();
    }
    const QTextDocumentFragment part = cursor.selection();
    auto *mime = new QMimeData;
    mime->setHtml(part.toHtml());
    mime->setText(part.toPlainText());
    QApplication::clipboard()->setMimeData(mime);
    // textCursor() returns a copy, so the cleared cursor must be set back to take effect. This
    // drops the user's own selection as well as the one made by selectAll.
    cursor.clearSelection();
    htInfo->setTextCursor(cursor);
}

void ShowHTMLView(QWidget *AOwner, const QString &ACaption, const QString &AHTMLText, TbvxImageList *AImageList,
                  int AHelpContext)
{
    auto form = std::make_unique<TfrmHTMLView>(AOwner);
    if (!ACaption.isEmpty())
        form->setWindowTitle(ACaption);
    if (AHelpContext >= 0)
        form->SetHelpContext(AHelpContext);
    form->SetHTMLText(AHTMLText);
    form->SetImageList(AImageList);
    // The busy cursor would hide that the window waits for the user.
    int busy = 0;
    // Override cursors form a stack, so each level is popped and counted: with two nested ones,
    // busy becomes 2 and two are pushed back at the end.
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
        ++busy;
    }
    // The destructor puts the cursors back on each way out, including the early return for the
    // hook and an exception from ShowModal.
    struct TRestore
    {
        int Count;
        ~TRestore()
        {
            for (int i = 0; i < Count; ++i)
                QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    } restore{busy};
    // No show event is certain on this path, so the text is loaded explicitly. The form is
    // destroyed when this function returns, so the hook must not keep the pointer.
    if (OnShowHTMLView()) {
        form->LoadText();
        OnShowHTMLView()(form.get());
        return;
    }
    form->ShowModal();
}
