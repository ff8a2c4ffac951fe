// The text editor of document templates (see the header).
#include "clientcard/client_templates_editor.h"
#include "base/wait_cursor.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/codepage.h"
#include "ui/application.h"
#include "ui/font_text.h"
#include "ui/form_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStringDecoder>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows a plain text in an editor window and hands it back through Text and the FOnSave handler.
// The constructor builds the widgets and actions, and the first show fills them from Text,
// FActions and the stored font, so the owner sets these beforehand. Edits raise FModified, a
// successful save lowers it, and DoClose reads it to decide whether to ask about saving. Reading a
// file notes its encoding in FLoadedEncoding, which writing a file can use again. UpdateActions
// recomputes what is enabled from the current state after edits, selection changes and clipboard
// changes.
const QStringList kOpenFilters{u"Текстовые файлы (*.txt)"_qs, u"Текстовые файлы UTF8 (*.txt)"_qs, u"Все файлы (*.*)"_qs};
// The position in this list is what counts, not the wording: acSaveToFileExecute switches on the
// index and FSaveFilterIndex holds one. Reordering the list means changing both.
const QStringList kSaveFilters{u"Текстовые файлы ANSI (*.txt)"_qs, u"Текстовые файлы UNICODE (*.txt)"_qs,
                               u"Текстовые файлы UTF8 (*.txt)"_qs, u"Все файлы (*.*)"_qs};

// FilterIndex goes in as the filter to preselect and comes out as the one the user took. On cancel
// it keeps its value and the result is an empty path.
QString RunFileDialog(QWidget *Parent, bool Save, const QString &Title, const QStringList &Filters, int &FilterIndex)
{
    QFileDialog dlg(Parent, Title);
    dlg.setNameFilters(Filters);
    // value() yields an empty string for an index outside the list, where at() would assert.
    dlg.selectNameFilter(Filters.value(FilterIndex));
    dlg.setDefaultSuffix(u"txt"_qs);
    dlg.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    // indexOf gives -1 for a filter that is not in the list; max turns that into 0, so callers get
    // an index they can switch on.
    FilterIndex = std::max(0, int(Filters.indexOf(dlg.selectedNameFilter())));
    return dlg.selectedFiles().constFirst();
}

// The standard text loading: a byte-order mark chooses UTF-8 or UTF-16, else the ANSI page.
QString DecodeStandard(const QByteArray &Bytes, QByteArray &Encoding)
{
    // The three mark bytes are cut off before decoding: EF BB BF 41 gives "A" and the encoding
    // UTF-8.
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        Encoding = "UTF-8";
        return QString::fromUtf8(Bytes.mid(3));
    }
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        Encoding = Bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
        // The byte order comes from the mark, which is then skipped: FF FE 41 00 is decoded as
        // little-endian from its third byte and gives "A".
        QStringDecoder d(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return d.decode(Bytes.mid(2));
    }
    // Encoding is the caller's remembered value. Without the clearing, an ANSI file read after a
    // UTF-16 one would still pass for UTF-16 when saved.
    Encoding.clear();
    return FromAnsi(Bytes);
}

QString WithCrLf(const QString &Text)
{
    QString t = Text;
    // Pairs are first reduced to single line feeds, then expanded again. Expanding at once would
    // turn an existing "\r\n" into "\r\r\n".
    t.replace(u"\r\n"_qs, u"\n"_qs);
    t.replace(u'\n', u"\r\n"_qs);
    return t;
}

} // namespace

TfrmDocTemplateEditorW::TfrmDocTemplateEditorW(QWidget *AOwner) : TswDataForm(AOwner)
{
    setObjectName(QStringLiteral("frmDocTemplateEditorW"));
    GetOpenFile = [this](const QString &Title, const QStringList &Filters, int &Index) {
        return RunFileDialog(this, false, Title, Filters, Index);
    };
    GetSaveFile = [this](const QString &Title, const QStringList &Filters, int &Index) {
        return RunFileDialog(this, true, Title, Filters, Index);
    };
    // Font is both the starting choice and the result; it is overwritten only when the user
    // confirms.
    ChooseFont = [this](QFont &Font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, Font, this, u"Шрифт"_qs, QFontDialog::MonospacedFonts);
        if (ok)
            Font = chosen;
        return ok;
    };
    Beep = [] { QApplication::beep(); };
    BuildUi();
}

TfrmDocTemplateEditorW::~TfrmDocTemplateEditorW() = default;

void TfrmDocTemplateEditorW::BuildUi()
{
    mmEditor = new QPlainTextEdit(this);
    mmEditor->setObjectName(u"mmEditor"_qs);
    mmEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab types a tab character into the template instead of moving to the next control.
    mmEditor->setTabChangesFocus(false);
    mmEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mmEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mmEditor->setFrameShape(QFrame::StyledPanel);
    {
        // The selection stays visible when the editor loses the focus.
        QPalette p = mmEditor->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        mmEditor->setPalette(p);
    }
    setCentralWidget(mmEditor);

    // A is a reference to the member pointer, so the call fills acSave and the others in place.
    // The form is the parent and deletes the action.
    auto make = [this](TbvxAction *&A, const char *Name, const QString &Caption, const QString &Hint,
                       const QKeySequence &Key, std::function<void()> Run) {
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        if (!Hint.isEmpty())
            A->setToolTip(Hint);
        if (!Key.isEmpty())
            A->setShortcut(Key);
        A->setShortcutContext(Qt::WindowShortcut);
        // The action runs its handler once when triggered (only while enabled).
        A->OnExecute = [Run](TbvxAction *) { GuardedCall(Run); };
        // A shortcut works only for an action attached to a widget. Adding it to the form keeps
        // the keys alive for actions that have no toolbar button.
        addAction(A);
    };
    make(acSave, "acSave", u"Сохранить"_qs, QString(), QKeySequence(u"Ctrl+S"_qs), [this] { acSaveExecute(); });
    make(acSaveAndExit, "acSaveAndExit", u"Сохранить и закрыть"_qs, u"Сохранить изменения и закрыть редактор"_qs,
         QKeySequence(u"Ctrl+Shift+S"_qs), [this] { acSaveAndExitExecute(); });
    // DoClose looks at FModified and not at this result, so cancelling an edited text still leads
    // to its question.
    make(acCancelEdit, "acCancelEdit", u"Отмена"_qs, u"Отменить изменения и выйти из редактора"_qs, QKeySequence(),
         [this] { SetModalResult(mrCancel); close(); });
    make(acUndo, "acUndo", u"&Отменить"_qs, QString(), QKeySequence(u"Ctrl+Z"_qs), [this] { mmEditor->undo(); });
    make(acCut, "acCut", u"&Вырезать"_qs, QString(), QKeySequence(u"Ctrl+X"_qs), [this] { mmEditor->cut(); });
    make(acCopy, "acCopy", u"&Копировать"_qs, QString(), QKeySequence(u"Ctrl+C"_qs), [this] { mmEditor->copy(); });
    make(acPaste, "acPaste", u"Вст&авить"_qs, QString(), QKeySequence(u"Ctrl+V"_qs), [this] { mmEditor->paste(); });
    // textCursor() returns a copy, but removing through it changes the shared document. Without a
    // selection nothing is removed.
    make(acDelete, "acDelete", u"О&чистить"_qs, QString(), QKeySequence(Qt::Key_Delete),
         [this] { mmEditor->textCursor().removeSelectedText(); });
    make(acSelectAll, "acSelectAll", u"В&ыделить все"_qs, QString(), QKeySequence(u"Ctrl+A"_qs),
         [this] { mmEditor->selectAll(); });
    make(acLoadFromFile, "acLoadFromFile", u"Загрузить из файла"_qs, QString(), QKeySequence(),
         [this] { acLoadFromFileExecute(); });
    make(acSaveToFile, "acSaveToFile", u"Сохранить в файл"_qs, QString(), QKeySequence(), [this] { acSaveToFileExecute(); });
    make(acSearch, "acSearch", u"&Найти"_qs, u"Найти"_qs, QKeySequence(u"Ctrl+F"_qs), [this] { acSearchExecute(); });
    make(acSearchNext, "acSearchNext", QString(), u"Найти дальше"_qs, QKeySequence(Qt::Key_F3),
         [this] { acSearchNextExecute(); });
    acSearchNext->setText(u"Найти дальше"_qs);
    make(acFont, "acFont", u"Шрифт"_qs, u"Изменить шрифт редактора"_qs, QKeySequence(), [this] { acFontExecute(); });
    // The editor's own keys would take Del and the clipboard keys before the window's actions.
    for (TbvxAction *a : {acUndo, acCut, acCopy, acPaste, acDelete, acSelectAll})
        a->setShortcutContext(Qt::WidgetShortcut);

    tbMain = addToolBar(u"Редактор"_qs);
    tbMain->setObjectName(u"tbMain"_qs);
    tbMain->setMovable(false);
    btnSave = new QToolButton(tbMain);
    btnSave->setObjectName(u"btnSave"_qs);
    // The button takes its text, hint and enabled state from acSave and triggers it on a click;
    // the arrow beside it opens the menu set below.
    btnSave->setDefaultAction(acSave);
    btnSave->setPopupMode(QToolButton::MenuButtonPopup);
    // setMenu does not take ownership, so the button is made the parent here to have the menu
    // deleted with it.
    auto *saveMenu = new QMenu(btnSave);
    saveMenu->addAction(acSave);
    saveMenu->addAction(acSaveAndExit);
    btnSave->setMenu(saveMenu);
    btnSave->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbMain->addWidget(btnSave);
    tbMain->addAction(acCancelEdit);
    tbMain->addSeparator();
    tbMain->addAction(acLoadFromFile);
    tbMain->addAction(acSaveToFile);
    tbMain->addSeparator();
    for (TbvxAction *a : {acCut, acCopy, acPaste, acUndo})
        tbMain->addAction(a);
    tbMain->addSeparator();
    tbMain->addAction(acSearch);
    tbMain->addAction(acSearchNext);
    tbMain->addAction(acFont);

    mnEditor = new QMenu(mmEditor);
    mnEditor->setObjectName(u"mnEditor"_qs);
    for (TbvxAction *a : {acUndo, acCut, acCopy, acPaste, acDelete, acSelectAll})
        mnEditor->addAction(a);
    // This policy replaces the editor's built-in menu with the signal handled below, which opens
    // mnEditor.
    mmEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mmEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        UpdateActions();
        mnEditor->popup(mmEditor->mapToGlobal(P));
    });
    // With the widget shortcut context set above, the keys answer only while a widget holding the
    // action has the focus, so the editor must hold these actions itself.
    for (TbvxAction *a : {acUndo, acCut, acCopy, acPaste, acDelete, acSelectAll})
        mmEditor->addAction(a);

    // Connected after the actions exist, because UpdateActions dereferences them. Text set by code
    // fires this signal too, so showEvent has to reset FModified after filling the editor.
    connect(mmEditor, &QPlainTextEdit::textChanged, this, [this] {
        FModified = true;
        UpdateActions();
    });
    connect(mmEditor, &QPlainTextEdit::selectionChanged, this, [this] { UpdateActions(); });
    connect(mmEditor, &QPlainTextEdit::undoAvailable, this, [this](bool) { UpdateActions(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
    BuildFindDialog();
    resize(880, 520);
}

void TfrmDocTemplateEditorW::BuildFindDialog()
{
    dlgFind = new QDialog(this);
    dlgFind->setObjectName(u"dlgFind"_qs);
    dlgFind->setWindowTitle(u"Найти"_qs);
    // The dialog is not modal, so the text can be edited between two searches while it stays open.
    dlgFind->setModal(false);
    edFind = new QLineEdit(dlgFind);
    edFind->setObjectName(u"edFind"_qs);
    chkMatchCase = new QCheckBox(u"С учётом регистра"_qs, dlgFind);
    chkMatchCase->setObjectName(u"chkMatchCase"_qs);
    auto *btnFind = new QPushButton(u"Найти далее"_qs, dlgFind);
    btnFind->setObjectName(u"btnFindNext"_qs);
    btnFind->setDefault(true);
    auto *v = new QVBoxLayout(dlgFind);
    auto *h = new QHBoxLayout;
    h->addWidget(edFind, 1);
    h->addWidget(btnFind);
    v->addLayout(h);
    v->addWidget(chkMatchCase);
    connect(btnFind, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            // FindNext reads the two members and not the widgets, so they are copied first.
            // UpdateActions comes last because acSearchNext depends on FFindText.
            FFindText = edFind->text();
            FMatchCase = chkMatchCase->isChecked();
            FindNext();
            UpdateActions();
        });
    });
}

void TfrmDocTemplateEditorW::AddAction(const QString &ACaption, TOnMenuAction OnAction, int Data)
{
    // Items are held by pointer so that their addresses stay valid when the vector grows; the menu
    // handlers made in showEvent keep such raw addresses.
    auto a = std::make_unique<TbuMenuAction>();
    a->Caption = ACaption;
    a->OnAction = std::move(OnAction);
    a->Data = Data;
    FActions.push_back(std::move(a));
}

void TfrmDocTemplateEditorW::UpdateActions()
{
    const bool hasSel = mmEditor->textCursor().hasSelection();
    const bool hasLines = !mmEditor->document()->isEmpty();
    acSaveAndExit->setEnabled(bool(FOnSave));
    acUndo->setEnabled(mmEditor->document()->isUndoAvailable());
    acCut->setEnabled(hasSel);
    acCopy->setEnabled(hasSel);
    acDelete->setEnabled(hasSel);
    // The clipboard may have no data object at all, hence the null test before hasText.
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    acPaste->setEnabled(mime && mime->hasText());
    acSelectAll->setEnabled(hasLines);
    acSaveToFile->setEnabled(hasLines);
    acSearch->setEnabled(hasLines);
    acSearchNext->setEnabled(!FFindText.isEmpty());
}

void TfrmDocTemplateEditorW::showEvent(QShowEvent *Event)
{
    TswDataForm::showEvent(Event);
    if (FShown)
        return;
    // Set before the work starts, so a later show does not overwrite the user's text or add the
    // owner's menu items a second time.
    FShown = true;
    GuardedCall([this] {
        if (TGlobalConfig *cfg = GlobalConfig()) {
            const QString stored = cfg->ReadString(objectName(), u"font"_qs, QString());
            if (!stored.isEmpty()) {
                TbvxFont font;
                StringToFont(stored, font);
                mmEditor->setFont(font.Font);
            }
        }
        // The order matters: filling the editor raises FModified through textChanged, so the flag
        // is lowered afterwards. With the undo stacks cleared, Undo cannot go back past the
        // owner's text.
        mmEditor->setPlainText(Text);
        mmEditor->document()->clearUndoRedoStacks();
        FModified = false;
        if (!FActions.empty()) {
            mnEditor->addSeparator();
            for (const auto &a : FActions) {
                TbuMenuAction *item = a.get();
                QAction *q = mnEditor->addAction(item->Caption);
                // item points into FActions, so entries must not be removed from it while the menu
                // can still trigger them.
                connect(q, &QAction::triggered, this, [this, item] {
                    GuardedCall([this, item] {
                        if (item->OnAction)
                            item->OnAction(mmEditor, item->Data);
                    });
                });
            }
        }
        UpdateActions();
    });
}

void TfrmDocTemplateEditorW::acSaveExecute()
{
    if (!FOnSave)
        return;
    // Text is updated before the handler runs, so the handler sees the same content in its
    // argument and in the field. FModified falls only after the handler returns; an exception
    // leaves the text marked as changed.
    Text = mmEditor->toPlainText();
    FOnSave(this, Text);
    FModified = false;
}

void TfrmDocTemplateEditorW::acSaveAndExitExecute()
{
    if (!FOnSave)
        return;
    {
        // The wait cursor is limited to the save and is gone before the window closes. If the save
        // throws, the two lines after the block are skipped and the window stays open.
        TWaitCursorGuard wait;
        acSaveExecute();
    }
    SetModalResult(mrOk);
    close();
}

void TfrmDocTemplateEditorW::DoClose(TCloseAction &Action)
{
    // The base class decides first; if it refuses the close, the user is not asked.
    TswDataForm::DoClose(Action);
    if (Action == caNone || !FModified)
        return;
    switch (QuestionYesNoCancel(u"Сохранить изменения"_qs, u"Сохранение"_qs)) {
    case IDYES:
        GuardedCall([this] {
            if (FOnSave) {
                Text = mmEditor->toPlainText();
                FOnSave(this, Text);
            }
            // Reached only when the handler did not throw, so after the guarded call the flag
            // doubles as the sign of success.
            FModified = false;
            // The result becomes mrOk even if closing began with a cancel, so the code that showed
            // the window learns that the text was saved.
            SetModalResultRaw(mrOk);
        });
        if (FModified)
            Action = caNone; // the save failed: the text stays open
        break;
    // The close goes on and Text keeps what it held after the last save, or the owner's text if
    // there was none.
    case IDNO:
        break;
    default:
        // Cancel keeps the window open and also wipes the modal result, so a result set before the
        // close does not linger.
        Action = caNone;
        SetModalResultRaw(mrNone);
        break;
    }
}

void TfrmDocTemplateEditorW::acLoadFromFileExecute()
{
    // Index 1 in kOpenFilters preselects UTF8. That choice skips the byte-order test below and
    // reads the bytes as UTF-8 even without a mark.
    int filter = 1;
    const QString path = GetOpenFile ? GetOpenFile(u"Открыть"_qs, kOpenFilters, filter) : QString();
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Не удалось открыть файл %1").arg(path).toStdString());
    const QByteArray bytes = f.readAll();
    if (filter == 1) {
        mmEditor->setPlainText(QString::fromUtf8(bytes));
        FLoadedEncoding = "UTF-8";
        // Index 2 is UTF8 in kSaveFilters, so the save dialog offers the encoding just read. The
        // other branch leaves the earlier preselection.
        FSaveFilterIndex = 2;
    } else {
        mmEditor->setPlainText(DecodeStandard(bytes, FLoadedEncoding));
    }
    // A loaded file counts as an unsaved change of the template, so closing asks about it.
    FModified = true;
    UpdateActions();
}

void TfrmDocTemplateEditorW::acSaveToFileExecute()
{
    // A copy is passed, so the filter picked in the dialog holds for this save only. FModified is
    // not touched either: writing a file does not save the template.
    int filter = FSaveFilterIndex;
    const QString path = GetSaveFile ? GetSaveFile(u"Сохранить"_qs, kSaveFilters, filter) : QString();
    if (path.isEmpty())
        return;
    // The editor separates lines with a single line feed, while the file gets carriage return and
    // line feed.
    const QString text = WithCrLf(mmEditor->toPlainText());
    QByteArray bytes;
    switch (filter) {
    case 0:
        bytes = ToAnsi(text);
        break;
    case 1:
        // The standard saving: in the encoding the text was loaded with, else the ANSI page.
        if (FLoadedEncoding == "UTF-8")
            bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        else if (FLoadedEncoding.startsWith("UTF-16")) {
            const bool le = FLoadedEncoding == "UTF-16LE";
            // The encoder writes no byte-order mark by default, so it is put in front by hand.
            // DecodeStandard needs it to recognise the file later.
            QStringEncoder e(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
            bytes = QByteArray(le ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(e.encode(text));
        } else
            bytes = ToAnsi(text);
        break;
    // No mark is written here, so such a file is read back as UTF-8 through the UTF8 open filter;
    // the other filters take a file without a mark as ANSI.
    case 2:
    default:
        // "Все файлы" too: UTF-8 keeps every character of the template.
        bytes = text.toUtf8();
        break;
    }
    QFile f(path);
    // A short write counts as a failure just as a failed open does; write returns the number of
    // bytes taken, or -1.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("Не удалось записать файл %1").arg(path).toStdString());
}

bool TfrmDocTemplateEditorW::FindNext()
{
    if (FFindText.isEmpty())
        return false;
    // Offsets in this string equal cursor positions because a line break is one character in both.
    // A text with "\r\n" would shift the selection by one for each line above it.
    const QString all = mmEditor->toPlainText();
    QTextCursor cur = mmEditor->textCursor();
    // Forward only, from after the selection; no wrapping round.
    const int from = cur.selectionStart() + (cur.selectionEnd() - cur.selectionStart());
    // In "abcabc" a search for "abc" with the first match selected starts at 3 and finds the
    // second. Matches do not overlap: in "aaa" the search for "aa" finds 0, then starts at 2 and
    // fails.
    const int at = all.indexOf(FFindText, from, FMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (at < 0) {
        if (Beep)
            Beep();
        return false;
    }
    // The first call drops the selection and sets the anchor, the second extends to the end of the
    // match. The next search then starts behind it.
    cur.setPosition(at);
    cur.setPosition(at + int(FFindText.size()), QTextCursor::KeepAnchor);
    // The cursor was a copy, so the editor changes its selection, and scrolls to it, only now.
    mmEditor->setTextCursor(cur);
    return true;
}

void TfrmDocTemplateEditorW::acSearchExecute()
{
    dlgFind->show();
    dlgFind->raise();
    // With an earlier search text the command also jumps to the next match at once; the first time
    // it just opens the dialog.
    if (!FFindText.isEmpty()) {
        edFind->setText(FFindText);
        FindNext();
    }
}

void TfrmDocTemplateEditorW::acSearchNextExecute()
{
    if (FFindText.isEmpty()) {
        acSearchExecute();
        return;
    }
    FindNext();
}

void TfrmDocTemplateEditorW::acFontExecute()
{
    QFont font = mmEditor->font();
    if (!ChooseFont || !ChooseFont(font))
        return;
    mmEditor->setFont(font);
    TbvxFont stored;
    stored.Font = font;
    // The font is stored at once under the key showEvent reads, whether or not the template is
    // saved. Without a configuration it lasts as long as this window.
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteString(objectName(), u"font"_qs, FontToString(stored));
}
