/*
 * Shows text files in a tabbed editor window, converts them between bytes and text, and searches,
 * saves and prints them. Each tab has a wrap record holding its source, file type flags and search
 * position, and FCurrent follows the selected tab. Contents load on the first show, so tabs added
 * earlier are only recorded until then. Loading runs bytes through TextFromBytes, which passes RTF
 * on to RtfToText, and saving goes back through TextToBytes, so characters survive but formatting
 * does not. Printing lays out a copy of the document for the printer and draws it line by line.
 */
#include "shell/text_viewer.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/codepage.h"
#include "ui/application.h"
#include "ui/font_text.h"
#include "ui/form_layout.h"
#include "ui/status_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>

namespace {

// Both the stored font and the form layout live under this section, so renaming it makes users
// lose their saved settings.
const QString kSection = QStringLiteral("txtview2");
const QString kFontKey = QStringLiteral("font");

// The order is part of the contract: position plus one is the FilterIndex that ApplyFileType
// interprets, so entry 1 is type 2, plain text. Reordering or inserting entries changes how files
// are decoded.
const QStringList &OpenFilters()
{
    static const QStringList f = {QStringLiteral("RTF документы (*.rtf)"), QStringLiteral("Текстовые документы (*.txt)"),
                                  QStringLiteral("Текстовые документы MS-DOS (*.txt)"),
                                  QStringLiteral("Все файлы (*.*)")};
    return f;
}

// Must keep the same order as OpenFilters, because one FilterIndex is remembered per tab and used
// to preselect an entry in both dialogs.
const QStringList &SaveFilters()
{
    static const QStringList f = {QStringLiteral("RTF документы (*.rtf)"), QStringLiteral("Текстовые документы (*.txt)"),
                                  QStringLiteral("Текстовые документы MS-DOS (*.txt)"),
                                  QStringLiteral("Все файлы (*.*)")};
    return f;
}

// The file type of a filter: 2 plain text, 3 MS-DOS plain text, anything else RTF.
void ApplyFileType(TRichWrap &W, int FilterIndex)
{
    // Remembered so that the next open or save dialog for this tab starts on the same filter.
    W.FilterIndex = FilterIndex;
    W.PlainText = FilterIndex == TRichWrap::ftText || FilterIndex == TRichWrap::ftDosText;
    W.DosEncoding = FilterIndex == TRichWrap::ftDosText;
}

QString FileNameOnly(const QString &Path) { return QFileInfo(Path).fileName(); }

// Splits header or footer text into its left and right halves at the first bar. "a|b|c" gives "a"
// and "b|c"; text without a bar goes wholly to the left half.
std::pair<QString, QString> SplitBar(const QString &Text)
{
    const qsizetype bar = Text.indexOf(u'|');
    if (bar < 0)
        return {Text, QString()};
    return {Text.left(bar), Text.mid(bar + 1)};
}

// A QTextDocument has one block even when empty, so the empty case is singled out to report 0
// instead of 1. UpdateControls and UpdateEditMenu rely on that 0 to disable actions.
int LineCount(const QTextEdit *E)
{
    return E->document()->isEmpty() ? 0 : E->document()->blockCount();
}

// Shows a progress text and the wait cursor for the length of a scope. The destructor undoes both,
// so they are also cleared when loading, saving or printing throws. The status bar must outlive
// the object.
class TStatusText
{
public:
    TStatusText(TbvxStatusBar *Bar, const QString &Text) : FBar(Bar)
    {
        FBar->Panel(2)->SetCaption(Text);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TStatusText()
    {
        // Override cursors form a stack in Qt, so each one set needs exactly one restore.
        QApplication::restoreOverrideCursor();
        FBar->Panel(2)->SetCaption(QString());
    }

private:
    TbvxStatusBar *FBar;
};

} // namespace

// The find and replace dialog: search downwards, no direction choice.
class TTextFindDialog : public QDialog
{
public:
    // The viewer is both the parent and the target of every search call. The dialog keeps no
    // search state of its own: the position lives in the viewer's current wrap, so the search
    // continues on whichever tab is current.
    TTextFindDialog(TfrmTextFilesViewer *Viewer, bool Replace) : QDialog(Viewer), FViewer(Viewer)
    {
        setObjectName(Replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
        setWindowTitle(Replace ? QStringLiteral("Заменить") : QStringLiteral("Найти"));
        auto *G = new QGridLayout(this);
        G->addWidget(new QLabel(QStringLiteral("Образец:"), this), 0, 0);
        edFind = new QLineEdit(this);
        edFind->setObjectName(QStringLiteral("edFind"));
        G->addWidget(edFind, 0, 1);
        // edReplace stays null in the find variant. Only the two replace buttons read it, and they
        // are created under the same condition.
        if (Replace) {
            G->addWidget(new QLabel(QStringLiteral("Заменить на:"), this), 1, 0);
            edReplace = new QLineEdit(this);
            edReplace->setObjectName(QStringLiteral("edReplace"));
            G->addWidget(edReplace, 1, 1);
        }
        chbWholeWord = new QCheckBox(QStringLiteral("Только слово целиком"), this);
        chbMatchCase = new QCheckBox(QStringLiteral("С учётом регистра"), this);
        G->addWidget(chbWholeWord, 2, 0, 1, 2);
        G->addWidget(chbMatchCase, 3, 0, 1, 2);
        auto *btnFind = new QPushButton(QStringLiteral("Найти далее"), this);
        btnFind->setDefault(true);
        G->addWidget(btnFind, 0, 2);
        connect(btnFind, &QPushButton::clicked, this, Guarded([this](auto &&...) {
                    FViewer->FindNextText(edFind->text(), chbMatchCase->isChecked(), chbWholeWord->isChecked());
                }));
        // Next free row in the button column. Cancel lands in row 1 of the find dialog and in row
        // 3 below the two replace buttons.
        int row = 1;
        if (Replace) {
            auto *btnReplace = new QPushButton(QStringLiteral("Заменить"), this);
            auto *btnReplaceAll = new QPushButton(QStringLiteral("Заменить все"), this);
            G->addWidget(btnReplace, row++, 2);
            G->addWidget(btnReplaceAll, row++, 2);
            connect(btnReplace, &QPushButton::clicked, this,
                    Guarded([this](auto &&...) { FViewer->ReplaceSelection(edReplace->text()); }));
            connect(btnReplaceAll, &QPushButton::clicked, this, Guarded([this](auto &&...) {
                        FViewer->ReplaceAll(edFind->text(), edReplace->text(), chbMatchCase->isChecked(),
                                            chbWholeWord->isChecked());
                    }));
        }
        auto *btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
        G->addWidget(btnCancel, row, 2);
        // Rejecting also deletes the dialog, because OpenFindDialog sets WA_DeleteOnClose on it.
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    QLineEdit *edFind = nullptr, *edReplace = nullptr;
    QCheckBox *chbWholeWord = nullptr, *chbMatchCase = nullptr;

private:
    TfrmTextFilesViewer *FViewer;
};

// ---- code pages and RTF ----

QString TextFromBytes(const QByteArray &Bytes, bool PlainText, bool DosEncoding)
{
    // The signature is checked as well as the type, so a file opened under the RTF or all-files
    // filter that does not start with it, leading whitespace aside, is still read as plain text.
    // With PlainText set, RTF source is shown as it stands.
    if (!PlainText && Bytes.trimmed().startsWith("{\\rtf"))
        return RtfToText(Bytes);
    // A UTF-8 byte order mark overrides the code page choice, even for the MS-DOS type. Its three
    // bytes are dropped so that they do not appear as a character.
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString text = FromCodePage(Bytes, DosEncoding ? TCodePage::Cp866 : TCodePage::Cp1251);
    // CR LF pairs must go first. If lone CRs were converted before them, "a\\r\\nb" would become
    // two line breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QByteArray TextToBytes(const QString &Text, bool PlainText, bool DosEncoding)
{
    // Expects line breaks as a single LF, which is what toPlainText returns. Text that already
    // held CR LF would come out with a doubled CR.
    if (PlainText) {
        QString t = Text;
        t.replace(u'\n', QStringLiteral("\r\n"));
        return ToCodePage(t, DosEncoding ? TCodePage::Cp866 : TCodePage::Cp1251);
    }
    // The space that ends this prologue is the delimiter of \\fs20 and not part of the text.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\\f0\\fs20 ";
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        // The raw CR LF after \\par only keeps the RTF source readable, since readers ignore it.
        // The space after \\tab is a delimiter, so a tab followed by a space is written with two
        // spaces and the second one survives.
        if (u == u'\n')
            rtf += "\\par\r\n";
        else if (u == u'\t')
            rtf += "\\tab ";
        else if (u == u'\\' || u == u'{' || u == u'}') {
            // These three characters are RTF syntax and would open a group, close one or start a
            // control word if written bare.
            rtf += '\\';
            rtf += char(u);
        } else if (u < 0x80)
            rtf += char(u);
        else
            rtf += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
    rtf += "}";
    return rtf;
}

// Extracts the text in a single pass over the bytes. Braces push and pop a group state, control
// words either emit a character, change the state or are dropped, and other bytes collect in
// pendingBytes until something forces them to be decoded.
QString RtfToText(const QByteArray &Rtf)
{
    // Groups whose content is not text: their whole group is skipped.
    static const QList<QByteArray> skipped = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                              "header", "footer", "headerl", "headerr", "footerl", "footerr",
                                              "listtable", "listoverridetable", "rsidtbl", "generator", "themedata",
                                              "datastore", "latentstyles", "xmlnstbl", "filetbl"};
    struct TState
    {
        bool Skip = false;
        int UnicodeSkip = 1;
    };
    // The bottom entry stands for the space outside all groups and is never removed, so
    // stack.last() is valid even with surplus closing braces.
    QList<TState> stack{TState{}};
    TCodePage cp = TCodePage::Cp1251;
    QString out;
    QByteArray pendingBytes; // \'hh bytes, decoded together
    int toSkip = 0;          // characters after \uN that stand in for it
    // Has to run before the group stack changes, because the bytes belong to the group they were
    // read in and its Skip flag decides whether they are kept. Bytes of a skipped group are
    // cleared too, or they would leak into the next one.
    const auto flush = [&] {
        if (!pendingBytes.isEmpty()) {
            if (!stack.last().Skip)
                out += FromCodePage(pendingBytes, cp);
            pendingBytes.clear();
        }
    };
    const auto emitText = [&](const QString &T) {
        // Bytes read earlier must be output before T, otherwise the characters would change order.
        flush();
        if (!stack.last().Skip)
            out += T;
    };
    qsizetype i = 0;
    bool groupStart = false;
    while (i < Rtf.size()) {
        const char ch = Rtf[i];
        if (ch == '{') {
            flush();
            // The copy hands the outer group's settings to the new one. groupStart then marks that
            // the next token may name a destination.
            stack.append(stack.last());
            groupStart = true;
            ++i;
            continue;
        }
        if (ch == '}') {
            flush();
            // Keeps the bottom state when the braces are unbalanced.
            if (stack.size() > 1)
                stack.removeLast();
            groupStart = false;
            ++i;
            continue;
        }
        // A backslash that is the very last byte has nothing to escape and falls through to the
        // plain character code below.
        if (ch == '\\' && i + 1 < Rtf.size()) {
            const char next = Rtf[i + 1];
            // Hex escape of one byte: \\'cf adds 0xCF, which is П in code page 1251. All four
            // source characters are consumed even if the digits are invalid, in which case nothing
            // is added.
            if (next == '\'' && i + 3 < Rtf.size()) {
                bool ok = false;
                const int b = Rtf.mid(i + 2, 2).toInt(&ok, 16);
                i += 4;
                if (toSkip > 0) {
                    --toSkip;
                    continue;
                }
                if (ok)
                    pendingBytes += char(b);
                groupStart = false;
                continue;
            }
            // Control symbols: a backslash and a single non-letter, with no number and no
            // delimiting space. Those not handled here, such as the optional hyphen, produce no
            // text.
            if (!QChar::isLetter(uchar(next))) {
                i += 2;
                groupStart = false;
                // Marks an optional destination, which a reader may ignore if it does not know it.
                // All of them are ignored here, up to the end of their group.
                if (next == '*') {
                    stack.last().Skip = true;
                    continue;
                }
                if (toSkip > 0) {
                    --toSkip;
                    continue;
                }
                if (next == '\\' || next == '{' || next == '}')
                    emitText(QString(QChar(next)));
                else if (next == '~')
                    emitText(QString(QChar(0xA0)));
                else if (next == '\n' || next == '\r')
                    emitText(QStringLiteral("\n"));
                continue;
            }
            // A control word is a run of letters, an optional signed number and at most one
            // delimiting space. In "\\fs20 text" the word is fs, the number is 20 and the space is
            // swallowed, so the text starts at "text".
            qsizetype j = i + 1;
            while (j < Rtf.size() && QChar::isLetter(uchar(Rtf[j])))
                ++j;
            const QByteArray word = Rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < Rtf.size() && (Rtf[k] == '-' || QChar::isDigit(uchar(Rtf[k]))))
                ++k;
            while (k < Rtf.size() && QChar::isDigit(uchar(Rtf[k])))
                ++k;
            const QByteArray numText = Rtf.mid(j, k - j);
            const bool hasNum = !numText.isEmpty();
            const int num = numText.toInt();
            // Only one space is the delimiter; a second one belongs to the text.
            if (k < Rtf.size() && Rtf[k] == ' ')
                ++k;
            i = k;
            // Taken before the flag is cleared, since a word names a destination only as the first
            // token of its group. The same word later in a group does not hide any text.
            const bool atGroupStart = groupStart;
            groupStart = false;
            if (atGroupStart && skipped.contains(word)) {
                stack.last().Skip = true;
                continue;
            }
            // Words without a branch here are formatting and are dropped, while the text around
            // them is kept.
            if (word == "par" || word == "line" || word == "sect" || word == "page")
                emitText(QStringLiteral("\n"));
            else if (word == "tab")
                emitText(QStringLiteral("\t"));
            else if (word == "uc" && hasNum)
                stack.last().UnicodeSkip = num;
            else if (word == "u" && hasNum) {
                emitText(QString(QChar(char16_t(num < 0 ? num + 65536 : num))));
                toSkip = stack.last().UnicodeSkip;
            } else if (word == "ansicpg" && hasNum)
                cp = num == 866 ? TCodePage::Cp866 : TCodePage::Cp1251;
            else if (word == "emdash")
                emitText(QString(QChar(0x2014)));
            else if (word == "endash")
                emitText(QString(QChar(0x2013)));
            else if (word == "bullet")
                emitText(QString(QChar(0x2022)));
            continue;
        }
        groupStart = false;
        ++i;
        // Line ends in the source are layout of the RTF file itself. They come before the toSkip
        // test so that they do not use up a substitute character.
        if (ch == '\r' || ch == '\n')
            continue;
        if (toSkip > 0) {
            --toSkip;
            continue;
        }
        // Plain characters share the buffer with hex escapes, so a run mixing both is decoded in
        // one go and stays in order.
        pendingBytes += ch;
    }
    // Text after the last brace or control word, or in a file cut short, is still waiting in the
    // buffer.
    flush();
    // The last paragraph mark ends the text rather than opening an empty line.
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

// ---- the window ----

TfrmTextFilesViewer::TfrmTextFilesViewer(QWidget *AOwner) : TBaseForm(AOwner)
{
    // Builds the window in dependency order. The default font is set before the stored one may
    // replace it, and UpdateControls comes last because it touches the actions, the tab widget and
    // the status bar.
    setObjectName(QStringLiteral("frmTextView2"));
    setWindowTitle(QStringLiteral("Файл"));
    resize(800, 600);
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
    FPrinter->setFullPage(true);
    FFont = QFont(QStringLiteral("Courier New"), 10);
    // Asks for a fixed-pitch substitute where the named family is not installed.
    FFont.setStyleHint(QFont::TypeWriter);

    // Adds a menu action and binds it to a member function. With a null Slot the action is left
    // unconnected and the caller must connect it.
    const auto Act = [this](QMenu *Menu, const QString &Text, const char *Name, const QKeySequence &Key,
                            void (TfrmTextFilesViewer::*Slot)()) {
        auto *a = Menu->addAction(Text);
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            a->setShortcut(Key);
        if (Slot)
            connect(a, &QAction::triggered, this, Guarded([this, Slot](auto &&...) { (this->*Slot)(); }));
        return a;
    };
    mnuFile = menuBar()->addMenu(QStringLiteral("&Файл"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    acOpen = Act(mnuFile, QStringLiteral("&Открыть..."), "acOpen", QKeySequence(Qt::CTRL | Qt::Key_O),
                 &TfrmTextFilesViewer::acOpenExecute);
    acSave = Act(mnuFile, QStringLiteral("&Сохранить"), "acSave", QKeySequence(Qt::CTRL | Qt::Key_S),
                 &TfrmTextFilesViewer::acSaveExecute);
    acSaveAs = Act(mnuFile, QStringLiteral("Сохранить &как..."), "acSaveAs", {}, &TfrmTextFilesViewer::acSaveAsExecute);
    mnuFile->addSeparator();
    acPageSetup = Act(mnuFile, QStringLiteral("Пара&метры страницы..."), "acPageSetup", {},
                      &TfrmTextFilesViewer::acPageSetupExecute);
    acPrinterSetup = Act(mnuFile, QStringLiteral("&Настройка принтера..."), "acPrinterSetup", {},
                         &TfrmTextFilesViewer::acPrinterSetupExecute);
    acPrint = Act(mnuFile, QStringLiteral("&Печать..."), "acPrint", QKeySequence(Qt::CTRL | Qt::Key_P),
                  &TfrmTextFilesViewer::acPrintExecute);
    acPrintAll = Act(mnuFile, QStringLiteral("П&ечать всех..."), "acPrintAll", {}, &TfrmTextFilesViewer::acPrintAllExecute);
    mnuFile->addSeparator();
    acExit = Act(mnuFile, QStringLiteral("В&ыход"), "acExit", {}, nullptr);
    connect(acExit, &QAction::triggered, this, &QWidget::close);

    mnuEdit = menuBar()->addMenu(QStringLiteral("&Правка"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    acUndo = Act(mnuEdit, QStringLiteral("&Отменить"), "acUndo", QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr);
    mnuEdit->addSeparator();
    acCut = Act(mnuEdit, QStringLiteral("&Вырезать"), "acCut", QKeySequence(Qt::CTRL | Qt::Key_X), nullptr);
    acCopy = Act(mnuEdit, QStringLiteral("&Копировать"), "acCopy", QKeySequence(Qt::CTRL | Qt::Key_C), nullptr);
    acPaste = Act(mnuEdit, QStringLiteral("Вст&авить"), "acPaste", QKeySequence(Qt::CTRL | Qt::Key_V),
                  &TfrmTextFilesViewer::acPasteExecute);
    acDelete = Act(mnuEdit, QStringLiteral("&Удалить"), "acDelete", {}, nullptr);
    mnuEdit->addSeparator();
    acFind = Act(mnuEdit, QStringLiteral("&Найти..."), "acFind", QKeySequence(Qt::CTRL | Qt::Key_F),
                 &TfrmTextFilesViewer::acFindExecute);
    acReplace = Act(mnuEdit, QStringLiteral("&Заменить..."), "acReplace", QKeySequence(Qt::CTRL | Qt::Key_H),
                    &TfrmTextFilesViewer::acReplaceExecute);
    mnuEdit->addSeparator();
    acSelectAll = Act(mnuEdit, QStringLiteral("В&ыделить все"), "acSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A),
                      nullptr);
    // The editing commands go straight to the current editor. Each checks FCurrent, which is null
    // while there are no tabs.
    connect(acUndo, &QAction::triggered, this, [this] { if (FCurrent) FCurrent->Rich->undo(); });
    connect(acCut, &QAction::triggered, this, [this] { if (FCurrent) FCurrent->Rich->cut(); });
    connect(acCopy, &QAction::triggered, this, [this] { if (FCurrent) FCurrent->Rich->copy(); });
    // textCursor returns a copy, but removing text through it edits the shared document, so the
    // cursor need not be set back.
    connect(acDelete, &QAction::triggered, this, [this] { if (FCurrent) FCurrent->Rich->textCursor().removeSelectedText(); });
    connect(acSelectAll, &QAction::triggered, this, [this] { if (FCurrent) FCurrent->Rich->selectAll(); });
    // Selection, clipboard and undo state are examined when the menu opens rather than tracked on
    // every change.
    connect(mnuEdit, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });

    mnuView = menuBar()->addMenu(QStringLiteral("&Вид"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    acToolbar = Act(mnuView, QStringLiteral("&Панель инструментов"), "acToolbar", {}, nullptr);
    acStatusBar = Act(mnuView, QStringLiteral("&Строка состояния"), "acStatusBar", {}, nullptr);
    acWordWrap = Act(mnuView, QStringLiteral("П&ереносить по словам"), "acWordWrap", {}, nullptr);
    acFont = Act(mnuView, QStringLiteral("&Шрифт..."), "acFont", {}, &TfrmTextFilesViewer::acFontExecute);
    for (QAction *a : {acToolbar, acStatusBar, acWordWrap})
        a->setCheckable(true);
    acToolbar->setChecked(true);
    acStatusBar->setChecked(true);
    // triggered fires for user actions only and not for setChecked. That lets TabChange and
    // SetWordWrap set the check mark without coming back here.
    connect(acWordWrap, &QAction::triggered, this, [this](bool On) { SetWordWrap(On); });

    tbMain = addToolBar(QStringLiteral("tbMain"));
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    // Toolbar buttons are actions of their own, with a separate hint and icon. A click is
    // forwarded to the menu action, and each change of that action copies its enabled state to the
    // button, so only the menu action needs updating.
    const auto Button = [this](QAction *A, const QString &Hint, const char *Icon) {
        auto *b = tbMain->addAction(QIcon::fromTheme(QString::fromLatin1(Icon)), Hint);
        b->setToolTip(Hint);
        connect(b, &QAction::triggered, A, &QAction::trigger);
        connect(A, &QAction::changed, b, [A, b] { b->setEnabled(A->isEnabled()); });
        return b;
    };
    Button(acOpen, QStringLiteral("Открыть файл"), "document-open");
    Button(acSave, QStringLiteral("Сохранить в файл"), "document-save");
    tbMain->addSeparator();
    Button(acPrint, QStringLiteral("Печать текущего документа"), "document-print");
    Button(acPrintAll, QStringLiteral("Печать всех документов"), "document-print-preview");
    tbMain->addSeparator();
    Button(acFind, QStringLiteral("Поиск"), "edit-find");
    connect(acToolbar, &QAction::triggered, tbMain, &QWidget::setVisible);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    setCentralWidget(pcMain);
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { TabChange(); });

    sbMain = new TbvxStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    // The order fixes the panel numbers used elsewhere: 0 shows the line count, 1 the cursor
    // position and 2 the progress text of TStatusText.
    sbMain->AddPanel(100);
    sbMain->AddPanel(80);
    sbMain->AddPanel(50);
    setStatusBar(sbMain);
    connect(acStatusBar, &QAction::triggered, sbMain, &QWidget::setVisible);

    // Without a configuration the built-in font and size stay in force. The same holds for the
    // font when none is stored or the stored string cannot be parsed.
    if (TGlobalConfig *config = GlobalConfig()) {
        TbvxFont font{FFont};
        const QString stored = config->ReadString(kSection, kFontKey, QString());
        if (!stored.isEmpty() && StringToFont(stored, font))
            FFont = font.Font;
        LoadFormLayout(kSection, this);
    }
    UpdateControls();
}

TfrmTextFilesViewer::~TfrmTextFilesViewer()
{
    if (TGlobalConfig *config = GlobalConfig()) {
        // FFont is the last font given to ApplyFont, so a font chosen for just a selection also
        // becomes the default of the next session.
        config->WriteString(kSection, kFontKey, FontToString(TbvxFont{FFont}));
        SaveFormLayout(kSection, this);
    }
}

// Adds a tab and its wrap. Before the window is first shown the source is only recorded, so a
// Stream must stay alive until then; afterwards it is read at once.
void TfrmTextFilesViewer::AddEditor(const QString &Caption, const QString &FileName, const QString &PrintTitle,
                              QIODevice *Stream)
{
    auto wrap = std::make_unique<TRichWrap>();
    auto *page = new QWidget(pcMain);
    auto *L = new QVBoxLayout(page);
    L->setContentsMargins(0, 0, 0, 0);
    auto *rich = new QTextEdit(page);
    rich->setObjectName(QStringLiteral("Rich%1").arg(FWraps.size() + 1));
    // Keeps pasted formatting out, in line with saving, which takes only the plain text.
    rich->setAcceptRichText(false);
    rich->setLineWrapMode(QTextEdit::NoWrap);
    rich->setTabChangesFocus(false);
    rich->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rich->setFont(FFont);
    // Set on the document as well as on the widget, because PrintRichEdit takes its font from the
    // document.
    rich->document()->setDefaultFont(FFont);
    L->addWidget(rich);
    wrap->FileName = FileName;
    wrap->PrintTitle = PrintTitle;
    wrap->Stream = Stream;
    wrap->Rich = rich;
    // Taken before the move, which empties the unique_ptr. The object itself stays where it is, so
    // the lambda below can keep the pointer.
    TRichWrap *w = wrap.get();
    // Must precede addTab: the first page makes the tab widget emit currentChanged, and TabChange
    // then looks up the wrap by tab index. Pages and wraps are appended together so that their
    // indexes agree.
    FWraps.push_back(std::move(wrap));
    connect(rich, &QTextEdit::textChanged, this, [this] { UpdateControls(); });
    connect(rich, &QTextEdit::cursorPositionChanged, this, [this, w] {
        // Editors on other tabs may move their cursor too, for example while loading, and must not
        // overwrite the position shown.
        if (w == FCurrent)
            UpdateCursorPos();
    });
    pcMain->addTab(page, Caption);
    if (FWraps.size() == 1)
        TabChange();
    if (FLoaded)
        LoadWrap(*w);
}

// Fills the editor from the stream if there is one, otherwise from the file. Failures raised here
// do not reach the caller; their message is shown as the editor's text. A wrap with neither source
// is left untouched.
void TfrmTextFilesViewer::LoadWrap(TRichWrap &W)
{
    if (W.FileName.isEmpty() && !W.Stream)
        return;
    W.Rich->setUpdatesEnabled(false);
    W.Rich->setFont(FFont);
    W.Rich->document()->setDefaultFont(FFont);
    try {
        QByteArray bytes;
        // The stream is read from its current position to the end and takes precedence over
        // FileName.
        if (W.Stream) {
            if (!W.Stream->isOpen() && !W.Stream->open(QIODevice::ReadOnly))
                throw EbvxException(W.Stream->errorString());
            bytes = W.Stream->readAll();
        } else {
            QFile f(W.FileName);
            if (!f.open(QIODevice::ReadOnly))
                throw EbvxException(QStringLiteral("Не удалось открыть файл %1: %2").arg(W.FileName, f.errorString()));
            bytes = f.readAll();
            // A title supplied by the caller is kept; the file name only fills an empty one.
            if (W.PrintTitle.isEmpty())
                W.PrintTitle = FileNameOnly(W.FileName);
        }
        W.Rich->setPlainText(TextFromBytes(bytes, W.PlainText, W.DosEncoding));
    } catch (const Exception &e) {
        W.Rich->setPlainText(QStringLiteral("Ошибка загрузки файла %1\n%2").arg(W.FileName, e.Message()));
    }
    // Filling the editor is not an edit by the user, so the document starts out unmodified.
    W.Rich->document()->setModified(false);
    W.Rich->setUpdatesEnabled(true);
}

void TfrmTextFilesViewer::showEvent(QShowEvent *Event)
{
    TBaseForm::showEvent(Event);
    // Show events repeat, for instance after the window was hidden, and loading again would
    // discard edits.
    if (FLoaded)
        return;
    FLoaded = true;
    TStatusText status(sbMain, QStringLiteral("Загрузка..."));
    for (auto &w : FWraps)
        LoadWrap(*w);
    // Loading may have filled in an empty PrintTitle, so the window caption is set again.
    TabChange();
}

void TfrmTextFilesViewer::TabChange()
{
    const int index = pcMain->currentIndex();
    // The index is -1 when there are no tabs, which leaves FCurrent null. Methods that use
    // FCurrent test for that.
    FCurrent = index >= 0 && index < TabCount() ? Wrap(index) : nullptr;
    if (FCurrent) {
        setWindowTitle(FCurrent->PrintTitle.isEmpty() ? QStringLiteral("Файл ") : FCurrent->PrintTitle);
        // Wrapping is a property of each editor, so the menu check mark has to follow the selected
        // tab.
        acWordWrap->setChecked(FCurrent->Rich->lineWrapMode() != QTextEdit::NoWrap);
    }
    UpdateControls();
    UpdateCursorPos();
}

// Runs on every text change and tab switch. An empty document counts zero lines, so saving,
// printing and searching are unavailable for it, while printing all tabs needs only that a tab
// exists.
void TfrmTextFilesViewer::UpdateControls()
{
    const bool hasLines = FCurrent && LineCount(FCurrent->Rich) > 0;
    for (QAction *a : {acSaveAs, acPrint, acFind, acReplace, acSave})
        a->setEnabled(hasLines);
    acPrintAll->setEnabled(TabCount() > 0);
    sbMain->Panel(0)->SetCaption(
        QStringLiteral("Строк: %1").arg(FCurrent ? LineCount(FCurrent->Rich) : 0, 4));
}

void TfrmTextFilesViewer::UpdateCursorPos()
{
    if (!FCurrent) {
        sbMain->Panel(1)->SetCaption(QString());
        return;
    }
    const QTextCursor c = FCurrent->Rich->textCursor();
    // Qt counts blocks and positions from zero and the display from one, so the start of the text
    // shows as 1:1, padded to widths 5 and 3. Lines here are paragraphs; wrapped rows are not
    // counted.
    sbMain->Panel(1)->SetCaption(
        QStringLiteral("%1:%2").arg(c.blockNumber() + 1, 5).arg(c.positionInBlock() + 1, 3));
}

void TfrmTextFilesViewer::UpdateEditMenu()
{
    const bool cur = FCurrent != nullptr;
    const bool sel = cur && FCurrent->Rich->textCursor().hasSelection();
    const bool lines = cur && LineCount(FCurrent->Rich) > 0;
    acUndo->setEnabled(cur && FCurrent->Rich->document()->isUndoAvailable());
    const QClipboard *clip = QApplication::clipboard();
    acPaste->setEnabled(cur && clip && !clip->text().isEmpty());
    acCut->setEnabled(sel);
    acCopy->setEnabled(sel);
    acDelete->setEnabled(sel);
    acFind->setEnabled(lines);
    acReplace->setEnabled(lines);
}

// ---- files ----

void TfrmTextFilesViewer::OpenFile(const QString &AFileName, int AFilterIndex)
{
    if (!FCurrent)
        return;
    // Replaces the contents of the current tab instead of adding one. The type flags have to be
    // set before LoadWrap, which decodes with them.
    ApplyFileType(*FCurrent, AFilterIndex);
    TStatusText status(sbMain, QStringLiteral("Загрузка..."));
    FCurrent->FileName = AFileName;
    // LoadWrap prefers a stream, so a leftover one would be read instead of the chosen file.
    FCurrent->Stream = nullptr;
    FCurrent->PrintTitle = FileNameOnly(AFileName);
    LoadWrap(*FCurrent);
    // The old search offset refers to the previous text.
    FCurrent->LastPos = 0;
    setWindowTitle(QStringLiteral("Файл ") + FCurrent->PrintTitle);
    UpdateControls();
}

void TfrmTextFilesViewer::SaveFileAs(const QString &AFileName, int AFilterIndex)
{
    if (!FCurrent)
        return;
    ApplyFileType(*FCurrent, AFilterIndex);
    TStatusText status(sbMain, QStringLiteral("Сохранение..."));
    // SaveCurrent writes to FCurrent->FileName, so the new name must be in place first. If it
    // throws, the titles below are not changed.
    FCurrent->FileName = AFileName;
    FCurrent->Stream = nullptr;
    SaveCurrent();
    FCurrent->PrintTitle = FileNameOnly(AFileName);
    setWindowTitle(QStringLiteral("Файл ") + FCurrent->PrintTitle);
}

void TfrmTextFilesViewer::SaveCurrent()
{
    if (!FCurrent || FCurrent->FileName.isEmpty())
        return;
    // Only characters are written. Fonts applied to a selection are not saved, even for the RTF
    // type.
    const QByteArray bytes = TextToBytes(FCurrent->Rich->toPlainText(), FCurrent->PlainText, FCurrent->DosEncoding);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
    // the existing file as it was.
    QSaveFile f(FCurrent->FileName);
    // Evaluated left to right and stopped at the first failure: a short write prevents the commit.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл %1: %2").arg(FCurrent->FileName, f.errorString()));
    FCurrent->Rich->document()->setModified(false);
}

void TfrmTextFilesViewer::acOpenExecute()
{
    if (!FCurrent)
        return;
    QFileDialog dlg(this, QStringLiteral("Открытие файла"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters(OpenFilters());
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    // Converts the one-based FilterIndex to a list position; value() yields an empty string when
    // it is out of range.
    dlg.selectNameFilter(OpenFilters().value(FCurrent->FilterIndex - 1));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // Back to one-based: choosing list entry 2 gives type 3, MS-DOS text. A filter not found gives
    // -1 + 1 = 0, which ApplyFileType treats as RTF.
    OpenFile(dlg.selectedFiles().constFirst(), int(OpenFilters().indexOf(dlg.selectedNameFilter())) + 1);
}

void TfrmTextFilesViewer::acSaveExecute()
{
    if (!FCurrent)
        return;
    // A tab without a file name has to ask for one. This comes before the status object so that
    // the dialog does not run under the wait cursor.
    if (FCurrent->FileName.isEmpty()) {
        acSaveAsExecute();
        return;
    }
    TStatusText status(sbMain, QStringLiteral("Сохранение..."));
    SaveCurrent();
}

void TfrmTextFilesViewer::acSaveAsExecute()
{
    if (!FCurrent)
        return;
    QFileDialog dlg(this, QStringLiteral("Сохранение файла"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(SaveFilters());
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    dlg.selectNameFilter(SaveFilters().value(FCurrent->FilterIndex - 1));
    if (!FCurrent->FileName.isEmpty())
        dlg.selectFile(FCurrent->FileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    SaveFileAs(dlg.selectedFiles().constFirst(), int(SaveFilters().indexOf(dlg.selectedNameFilter())) + 1);
}

// ---- editing ----

void TfrmTextFilesViewer::acPasteExecute()
{
    if (!FCurrent)
        return;
    FCurrent->Rich->setUpdatesEnabled(false);
    // Inserts the clipboard as plain text, replacing any selection.
    FCurrent->Rich->insertPlainText(QApplication::clipboard()->text());
    FCurrent->Rich->setUpdatesEnabled(true);
}

void TfrmTextFilesViewer::OpenFindDialog(bool Replace)
{
    if (!FCurrent)
        return;
    // Each new dialog searches from the top of the text and not from the cursor. The selection is
    // cleared so that the replace button cannot change something selected before the dialog
    // opened.
    FCurrent->LastPos = 0;
    QTextCursor c = FCurrent->Rich->textCursor();
    c.clearSelection();
    FCurrent->Rich->setTextCursor(c);
    // At most one find dialog is kept. The old one is deleted from the event loop, after any of
    // its own events still in progress.
    if (FFindDialog)
        FFindDialog->deleteLater();
    FFindDialog = new TTextFindDialog(this, Replace);
    FFindDialog->setAttribute(Qt::WA_DeleteOnClose);
    FFindDialog->show();
}

void TfrmTextFilesViewer::acFindExecute() { OpenFindDialog(false); }
void TfrmTextFilesViewer::acReplaceExecute() { OpenFindDialog(true); }

// Selects the next match at or after LastPos and reports whether there was one. After a miss the
// position returns to the top, so the following call starts over.
bool TfrmTextFilesViewer::FindNextText(const QString &AText, bool MatchCase, bool WholeWord)
{
    if (!FCurrent || AText.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (WholeWord)
        flags |= QTextDocument::FindWholeWords;
    const QTextCursor hit = FCurrent->Rich->document()->find(AText, FCurrent->LastPos, flags);
    if (hit.isNull()) {
        MsgBox(this, QStringLiteral("Текст не найден"), QStringLiteral("Поиск"), MB_OK | MB_ICONINFORMATION);
        FCurrent->LastPos = 0;
        return false;
    }
    FCurrent->Rich->setTextCursor(hit);
    // Advances one character past the start of the match and not past its end, so overlapping
    // matches are found: "aa" in "aaa" is hit at 0 and then at 1.
    FCurrent->LastPos = hit.selectionStart() + 1;
    return true;
}

void TfrmTextFilesViewer::ReplaceSelection(const QString &AReplacement)
{
    if (!FCurrent)
        return;
    // Replaces whatever is selected, without comparing it to the search text, and does not move on
    // to the next match.
    QTextCursor c = FCurrent->Rich->textCursor();
    if (c.hasSelection()) {
        c.insertText(AReplacement);
        FCurrent->Rich->setTextCursor(c);
    }
}

// Replaces every match in the whole document, regardless of cursor and LastPos, and returns how
// many there were.
int TfrmTextFilesViewer::ReplaceAll(const QString &AText, const QString &AReplacement, bool MatchCase, bool WholeWord)
{
    if (!FCurrent || AText.isEmpty())
        return 0;
    QTextDocument::FindFlags flags;
    if (MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (WholeWord)
        flags |= QTextDocument::FindWholeWords;
    QTextDocument *doc = FCurrent->Rich->document();
    QTextCursor edit(doc);
    // Groups all replacements into one undo step. The block belongs to the document, so edits made
    // through the separate hit cursors are included.
    edit.beginEditBlock();
    int count = 0;
    int from = 0;
    for (;;) {
        QTextCursor hit = doc->find(AText, from, flags);
        if (hit.isNull())
            break;
        // Afterwards the cursor stands behind the inserted text. Replacing "a" by "aa" in "aba"
        // gives "aaba" with from = 2, then "aabaa" with from = 5, and ends with a count of 2.
        hit.insertText(AReplacement);
        // Go on after the inserted text, so that a replacement containing the pattern ends.
        from = hit.position();
        ++count;
    }
    edit.endEditBlock();
    // The replacements have shifted the text, so the old offset no longer means anything.
    FCurrent->LastPos = 0;
    return count;
}

void TfrmTextFilesViewer::ApplyFont(const QFont &AFont)
{
    // Kept even without a tab: editors added later, PrintStream and the saved settings all use it.
    FFont = AFont;
    if (!FCurrent)
        return;
    TStatusText status(sbMain, QStringLiteral("Замена шрифта..."));
    QTextCursor c = FCurrent->Rich->textCursor();
    // With a selection only those characters change; otherwise the whole editor takes the font,
    // including the document default that printing reads.
    if (c.hasSelection()) {
        QTextCharFormat f;
        f.setFont(AFont);
        c.mergeCharFormat(f);
    } else {
        FCurrent->Rich->setFont(AFont);
        FCurrent->Rich->document()->setDefaultFont(AFont);
    }
}

void TfrmTextFilesViewer::acFontExecute()
{
    bool ok = false;
    const QFont start = FCurrent ? FCurrent->Rich->font() : FFont;
    QFont chosen = QFontDialog::getFont(&ok, start, this);
    if (!ok)
        return;
    // pointSize is -1 for a font sized in pixels, and 10 is used then. Other sizes are held within
    // 2 to 100, so 200 becomes 100.
    chosen.setPointSize(qBound(2, chosen.pointSize() > 0 ? chosen.pointSize() : 10, 100));
    ApplyFont(chosen);
}

void TfrmTextFilesViewer::SetWordWrap(bool Value)
{
    // Keeps the menu in step when called from code. Only the current tab's wrapping changes.
    acWordWrap->setChecked(Value);
    if (FCurrent)
        FCurrent->Rich->setLineWrapMode(Value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

// ---- printing ----

void TfrmTextFilesViewer::SetPageRect()
{
    // The printer cannot print nearer the edge than its own margins.
    QMarginsF m = FMargins;
    // Works on a copy, so FMargins keeps what the user asked for and applies again in full on a
    // printer with smaller minimums.
    const QMarginsF minimum = FPrinter->pageLayout().minimumMargins();
    m.setLeft(qMax(m.left(), minimum.left()));
    m.setTop(qMax(m.top(), minimum.top()));
    m.setRight(qMax(m.right(), minimum.right()));
    m.setBottom(qMax(m.bottom(), minimum.bottom()));
    FPrinter->setPageMargins(m, QPageLayout::Millimeter);
}

void TfrmTextFilesViewer::acPageSetupExecute()
{
    // Loads the current margins into the printer first so that the dialog opens with them.
    // Cancelling leaves FMargins alone.
    SetPageRect();
    QPageSetupDialog dlg(FPrinter.get(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    FMargins = FPrinter->pageLayout().margins(QPageLayout::Millimeter);
}

void TfrmTextFilesViewer::acPrinterSetupExecute()
{
    QPrintDialog dlg(FPrinter.get(), this);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    // The result is not needed: the dialog itself stores accepted settings in FPrinter, and
    // nothing is printed here.
    dlg.exec();
}

void TfrmTextFilesViewer::acPrintExecute()
{
    if (!FCurrent)
        return;
    QPrintDialog dlg(FPrinter.get(), this);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    TStatusText status(sbMain, QStringLiteral("Печать..."));
    // Done after the dialog, because the user may have picked a printer with different minimum
    // margins.
    SetPageRect();
    PrintRichEdit(FCurrent->Rich, QStringLiteral("BROVIX: ") + FCurrent->PrintTitle, Header, Footer);
}

void TfrmTextFilesViewer::acPrintAllExecute()
{
    if (FWraps.empty())
        return;
    QPrintDialog dlg(FPrinter.get(), this);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    TStatusText status(sbMain, QStringLiteral("Печать..."));
    // One dialog serves all tabs, but each tab becomes a print job of its own with its own title.
    for (auto &w : FWraps) {
        SetPageRect();
        PrintRichEdit(w->Rich, QStringLiteral("BROVIX: ") + w->PrintTitle, Header, Footer);
    }
}

// Prints a stream without opening a tab or a dialog, using the printer as currently set. The
// hidden editor exists only because PrintRichEdit works on a QTextEdit, and it is destroyed on
// return.
void TfrmTextFilesViewer::PrintStream(const QString &PrintTitle, QIODevice *Stream)
{
    QTextEdit hidden(this);
    hidden.hide();
    hidden.setAcceptRichText(false);
    hidden.setLineWrapMode(QTextEdit::NoWrap);
    hidden.setFont(FFont);
    hidden.document()->setDefaultFont(FFont);
    QByteArray bytes;
    if (Stream) {
        if (!Stream->isOpen())
            Stream->open(QIODevice::ReadOnly);
        // The stream may have been read already, so it is rewound to print all of it.
        Stream->seek(0);
        bytes = Stream->readAll();
    }
    // Decoded as plain text in code page 1251 unless a UTF-8 mark is present; RTF source is not
    // interpreted. A null stream gives empty text and still prints one page.
    hidden.setPlainText(TextFromBytes(bytes, true, false));
    SetPageRect();
    PrintRichEdit(&hidden, PrintTitle, Header, Footer);
}

// Fills in page number, client name, date and time, so "Стр. &p" on page 3 becomes "Стр. 3". The
// clock is read on each call.
QString TfrmTextFilesViewer::ExpandMacros(const QString &Text, int Page) const
{
    QString s = Text;
    const QDateTime now = QDateTime::currentDateTime();
    s.replace(QStringLiteral("&p"), QString::number(Page));
    s.replace(QStringLiteral("&c"), ClientName);
    s.replace(QStringLiteral("&d"), now.toString(QStringLiteral("dd.MM.yyyy")));
    s.replace(QStringLiteral("&t"), now.toString(QStringLiteral("hh:mm")));
    return s;
}

// Prints one document as one job. Throws when painting on the printer cannot start.
void TfrmTextFilesViewer::PrintRichEdit(QTextEdit *Editor, const QString &Title, const QString &AHeader,
                                  const QString &AFooter)
{
    const auto [headerLeft, headerRight] = SplitBar(AHeader);
    const auto [footerLeft, footerRight] = SplitBar(AFooter);
    const bool hasHeader = !AHeader.isEmpty();
    const bool hasFooter = !AFooter.isEmpty();
    QPrinter &printer = *FPrinter;
    printer.setDocName(Title);
    printer.setFullPage(true);
    const int dpi = printer.resolution();
    // The printable rectangle in printer pixels: the page within its margins.
    const QRect area = printer.pageLayout().paintRectPixels(dpi);
    const QRect whole = printer.pageLayout().fullRectPixels(dpi);
    const QRect rect = area.isEmpty() ? whole : area;

    QPainter painter;
    if (!painter.begin(&printer))
        throw EbvxException(QStringLiteral("Не удалось начать печать"));
    // Binding the font to the printer makes its point size resolve at printer resolution instead
    // of screen resolution.
    QFont font(Editor->document()->defaultFont(), &printer);
    painter.setFont(font);
    const QFontMetrics fm(font, &printer);
    // One text line's height, the unit for the header and footer bands.
    const int h = fm.boundingRect(QStringLiteral("Стр. 99")).height();

    // Each band takes two line heights: one for the text, the rest for the rule and a gap. The
    // room is reserved on page 1 as well, although the header starts on page 2, because the page
    // offset below relies on all pages being equally high.
    QRect body = rect;
    if (hasHeader)
        body.setTop(body.top() + 2 * h);
    if (hasFooter)
        body.setBottom(body.bottom() - 2 * h);

    // A copy is laid out so that the editor's own document keeps its screen width and wrapping.
    std::unique_ptr<QTextDocument> doc(Editor->document()->clone());
    doc->setDefaultFont(Editor->document()->defaultFont());
    // Line widths and heights must be measured with the printer's metrics, since the page size
    // below is in printer pixels.
    doc->documentLayout()->setPaintDevice(&printer);
    doc->setDocumentMargin(0);
    QTextOption opt = doc->defaultTextOption();
    // Breaks long lines even if the editor does not wrap, and inside a word if necessary, so that
    // nothing runs past the right edge.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(opt);
    doc->setPageSize(QSizeF(body.width(), body.height()));
    // At least one page, so that an empty document still produces output.
    const int pages = qMax(1, doc->pageCount());

    const auto line = [&](int Y) {
        painter.save();
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        painter.drawLine(rect.left() + 2, Y, rect.right() - 2, Y);
        painter.restore();
    };
    for (int page = 1; page <= pages; ++page) {
        // Starting the painter already opened the first page.
        if (page > 1)
            printer.newPage();
        painter.setFont(font);
        painter.setPen(Qt::black);
        if (page >= 2 && hasHeader) {
            line(rect.top() + h + h / 2);
            const QRect textRect(rect.left(), rect.top(), rect.width(), h);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, ExpandMacros(headerLeft, page));
            painter.drawText(textRect, Qt::AlignRight | Qt::AlignTop, ExpandMacros(headerRight, page));
        }
        painter.save();
        // The layout is one tall strip of pages. With a body height of 1000, page 3 has offset
        // 2000, and the translation brings a line at 2100 to 100 below the top of the body.
        const qreal offset = qreal(page - 1) * body.height();
        painter.translate(body.left(), body.top() - offset);
        // Line by line: a line that the layout moved to the next page is drawn there only (a
        // clip would hide it on paper but leave its text in the file).
        const QRectF clip(0, offset + 0.5, body.width(), body.height() - 1.0);
        painter.setPen(Qt::black);
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const QRectF br = doc->documentLayout()->blockBoundingRect(b);
            // Skips blocks wholly outside this page. A block that crosses a page boundary is
            // visited on both pages, and the test on each line decides where it is drawn.
            if (br.bottom() < clip.top() || br.top() > clip.bottom())
                continue;
            QTextLayout *layout = b.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine ln = layout->lineAt(i);
                // A line's y is relative to its block, so the block's top is added to get a
                // position in the strip.
                const qreal top = br.top() + ln.y();
                // The tolerances absorb rounding. With a body height of 1000, page 2 takes lines
                // whose top is at least 1000 and whose bottom is at most 2000.5.
                if (top < clip.top() - 0.5 || top + ln.height() > clip.bottom() + 1.0)
                    continue;
                ln.draw(&painter, br.topLeft());
            }
        }
        // Undoes the translation, because the footer is placed in page coordinates.
        painter.restore();
        if (hasFooter) {
            // Mirrors the header: text in the lowest line height and the rule one and a half line
            // heights above the bottom edge. Unlike the header, it appears on page 1 too.
            line(rect.bottom() - h - h / 2);
            const QRect textRect(rect.left(), rect.bottom() - h, rect.width(), h);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, ExpandMacros(footerLeft, page));
            painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, ExpandMacros(footerRight, page));
        }
    }
    painter.end();
}

// Shows one file in a modal window. The tab is added before the window is shown, so the file is
// read by the first show event. Caption also serves as the print title; if it is empty, the file
// name takes its place.
void ShowTextFile(QWidget *AOwner, const QString &Caption, const QString &FileName)
{
    TfrmTextFilesViewer form(AOwner);
    form.AddEditor(Caption, FileName, Caption);
    form.ShowModal();
}
