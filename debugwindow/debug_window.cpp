/*
 * Shows text lines that arrive over a debug channel in a scrolling log window, with optional time
 * and sender marks. A received frame goes to ReceiveLine, which drops it or adds the marks, and
 * then to AddLogLine, which appends it and trims the oldest lines. m_logEmpty is shared by adding,
 * clearing and saving, because an empty text document still holds one block. Window placement is
 * read in the constructor and written in the destructor, while the font and mark buttons are read
 * on show and written on close.
 */
#include "debug_window.h"

#include "base/global_config.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *FlatButton(QWidget *parent, const QString &caption, const QString &name, bool toggle)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setCheckable(toggle);
    b->setFixedSize(60, 21);
    return b;
}

// The locale's long time format without the time zone, which the Windows format never had.
QString LongTimeFormat()
{
    // A format such as "HH:mm:ss t" becomes "HH:mm:ss"; the spaces around the zone letters go with
    // them. A format left empty falls back to a fixed one.
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    f.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    f = f.trimmed();
    return f.isEmpty() ? QStringLiteral("HH:mm:ss") : f;
}

} // namespace

// The order matters: the log widget exists before the channel opens, since both received lines and
// the message about a failed Listen are written into it. The time format is taken once here, so a
// later change of locale does not reach an open window.
TfrmDebugIt::TfrmDebugIt(const QString &receiverName, QWidget *parent)
    : QWidget(parent), m_receiver(std::make_unique<TDbgChannelReceiver>(receiverName)),
      m_timeFormat(LongTimeFormat())
{
    setObjectName(QStringLiteral("frmDebugIt"));
    setWindowTitle(QStringLiteral("Brovix Debug Window"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(421, 241);

    btnClear = FlatButton(this, QStringLiteral("&Clear"), QStringLiteral("btnClear"), false);
    btnStop = FlatButton(this, QStringLiteral("Pause"), QStringLiteral("btnStop"), true);
    btnOnTop = FlatButton(this, QStringLiteral("On Top"), QStringLiteral("btnOnTop"), true);
    btnSave = FlatButton(this, QStringLiteral("Save..."), QStringLiteral("btnSave"), false);
    btnFont = FlatButton(this, QStringLiteral("Font..."), QStringLiteral("btnFont"), false);
    btnTimeMark = FlatButton(this, QStringLiteral("Time Mark"), QStringLiteral("btnTimeMark"), true);
    btnAppMark = FlatButton(this, QStringLiteral("App Mark"), QStringLiteral("btnAppMark"), true);

    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The right button copies the selection instead of opening a menu.
    RichEdit1->setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse events of a scrolling text widget are delivered to its viewport, so a filter on
    // RichEdit1 itself would miss the right button.
    RichEdit1->viewport()->installEventFilter(this);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    for (QToolButton *b : {btnClear, btnStop, btnOnTop, btnSave, btnFont, btnTimeMark, btnAppMark})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buttons);
    layout->addWidget(RichEdit1, 1);

    connect(btnClear, &QToolButton::clicked, this, &TfrmDebugIt::ClearLog);
    connect(btnOnTop, &QToolButton::toggled, this, &TfrmDebugIt::SetOnTop);
    connect(btnSave, &QToolButton::clicked, this, &TfrmDebugIt::ChooseSaveFile);
    connect(btnFont, &QToolButton::clicked, this, &TfrmDebugIt::ChooseFont);

    // The default is the window's own font, so this has to come after setFont above.
    m_logFont = DefaultLogFont();
    SetLogFont(m_logFont);

    // Nothing is loaded ahead: each value is read when its moment comes.
    m_settings = std::make_unique<TGlobalConfig>(RegistryKey());
    // The section is registered before RestorePlacement reads from it.
    m_settings->RegisterSection(SettingsSection(), stRegistry, soAliasOnly, RegistryKey());
    RestorePlacement();

    // Both handlers are in place before Listen, so a line or an activation that comes at once
    // finds them. They hold a bare pointer to this window, which is why the destructor closes the
    // receiver first.
    m_receiver->OnLine = [this](const TDbgFrame &frame) { ReceiveLine(frame); };
    m_receiver->OnActivate = [this] { BringToFront(); };
    if (!m_receiver->Listen())
        AddLogLine(QStringLiteral("Debug lines cannot be received: %1").arg(m_receiver->ErrorString()));
}

TfrmDebugIt::~TfrmDebugIt()
{
    m_receiver->Close();
    // While maximized, geometry() is the full-screen rectangle; saving that would lose the size to
    // return to. The maximized state is stored separately as form.state.
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    try {
        m_settings->WriteString(SettingsSection(), QStringLiteral("form.position"),
                                QStringLiteral("%1,%2,%3,%4")
                                    .arg(normal.left())
                                    .arg(normal.top())
                                    .arg(normal.width())
                                    .arg(normal.height()));
        m_settings->WriteInteger(SettingsSection(), QStringLiteral("form.state"), isMaximized() ? 1 : 0, 0);
    } catch (const Exception &) {
        // A settings folder that cannot be written must not take the program down as it ends.
    }
}

// Expects "left,top,width,height": "100,80,421,241" is applied as it stands, while a missing
// value, a part that is no integer or a size of 50 or less, as in "100,80,40,241", centres the
// window instead.
void TfrmDebugIt::RestorePlacement()
{
    const QStringList parts =
        m_settings->ReadString(SettingsSection(), QStringLiteral("form.position"), QString()).split(QLatin1Char(','));
    bool placed = false;
    if (parts.size() == 4) {
        bool ok[4];
        const int left = parts[0].trimmed().toInt(&ok[0]);
        const int top = parts[1].trimmed().toInt(&ok[1]);
        int width = parts[2].trimmed().toInt(&ok[2]);
        int height = parts[3].trimmed().toInt(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && width > 50 && height > 50) {
            width = std::max(width, minimumWidth());
            height = std::max(height, minimumHeight());
            setGeometry(left, top, width, height);
            placed = true;
        }
    }
    if (!placed) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r(QPoint(), frameGeometry().size());
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    // Maximizing comes after the geometry is set, so that leaving the maximized state returns to
    // the restored rectangle.
    if (m_settings->ReadInteger(SettingsSection(), QStringLiteral("form.state"), 0) == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
}

TLogFont TfrmDebugIt::DefaultLogFont() const
{
    TLogFont f;
    f.Font = font();
    return f;
}

void TfrmDebugIt::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimized window is
    // restored; the settings are not reread for them.
    if (event->spontaneous())
        return;
    QGuiApplication::setApplicationDisplayName(windowTitle());
    TLogFont f = m_logFont;
    FontFromText(f, m_settings->ReadString(SettingsSection(), QStringLiteral("Font"), FontToText(DefaultLogFont())));
    SetLogFont(f);
    btnTimeMark->setChecked(m_settings->ReadBoolean(SettingsSection(), QStringLiteral("TimeMark"), false));
    btnAppMark->setChecked(m_settings->ReadBoolean(SettingsSection(), QStringLiteral("AppMark"), false));
}

// A failed write is reported but does not keep the window open: the base handler runs either way.
void TfrmDebugIt::closeEvent(QCloseEvent *event)
{
    try {
        m_settings->WriteString(SettingsSection(), QStringLiteral("Font"), FontToText(m_logFont),
                                FontToText(DefaultLogFont()));
        m_settings->WriteBoolean(SettingsSection(), QStringLiteral("TimeMark"), btnTimeMark->isChecked(), false);
        m_settings->WriteBoolean(SettingsSection(), QStringLiteral("AppMark"), btnAppMark->isChecked(), false);
    } catch (const Exception &e) {
        QMessageBox::warning(this, windowTitle(), e.Message());
    }
    QWidget::closeEvent(event);
}

bool TfrmDebugIt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == RichEdit1->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // The text is taken through a document fragment because QTextCursor::selectedText() would
        // put Unicode paragraph separators where the line breaks belong.
        const QString selected = RichEdit1->textCursor().selection().toPlainText();
        // With nothing selected the clipboard keeps its content; the click is swallowed all the
        // same.
        if (!selected.isEmpty())
            QGuiApplication::clipboard()->setText(selected);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Rereads the clock only when the last reading is over 200 ms old, so a burst of lines costs one
// reading. With calls at 0, 150 and 201 ms the first two share a time and the third gets a new
// one; a mark can thus lag by up to 200 ms.
QTime TfrmDebugIt::CachedNow()
{
    if (!m_clockRead.isValid() || m_clockRead.elapsed() > 200) {
        m_clockTime = QTime::currentTime();
        m_clockRead.restart();
    }
    return m_clockTime;
}

void TfrmDebugIt::ReceiveLine(const TDbgFrame &frame)
{
    // Lines that arrive during a pause are dropped, not held for later.
    if (btnStop->isChecked())
        return;
    QString text = frame.Text();
    if (btnAppMark->isChecked() && frame.SenderHandle != 0) {
        // The handle is padded to six hex digits: 0x1a2b gives "#001A2B", and a longer handle is
        // not cut. Upper-casing happens before the caption is added, so the caption keeps its
        // case.
        QString mark = QStringLiteral("#%1").arg(frame.SenderHandle, 6, 16, QLatin1Char('0')).toUpper();
        if (!frame.SenderCaption.isEmpty())
            mark += QLatin1Char(' ') + frame.SenderCaption;
        text = QLatin1Char('[') + mark + QStringLiteral("] ") + text;
    }
    // Added last so that it stands first: "[time] [#001A2B caption] text".
    if (btnTimeMark->isChecked())
        text = QLatin1Char('[') + QLocale::system().toString(CachedNow(), m_timeFormat) + QStringLiteral("] ") + text;
    AddLogLine(text);
}

void TfrmDebugIt::AddLogLine(const QString &text)
{
    QString line = text;
    // Pairs are replaced before lone returns; the other way round "a\r\nb" would become three
    // lines instead of two.
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // The selection is kept as plain numbers, since a cursor standing at the end of the document
    // would move along with the text inserted there.
    const QTextCursor user = RichEdit1->textCursor();
    const bool selected = user.hasSelection();
    const int anchor = user.anchor();
    const int position = user.position();
    const int scrolled = RichEdit1->verticalScrollBar()->value();
    const int scrolledAcross = RichEdit1->horizontalScrollBar()->value();

    QTextCursor end(RichEdit1->document());
    end.movePosition(QTextCursor::End);
    // The first line goes into the block an empty document already has. Testing the flag rather
    // than the text keeps a logged empty line as a line of its own.
    if (!m_logEmpty)
        end.insertBlock();
    end.insertText(line);
    m_logEmpty = false;

    // Over the cap the oldest lines go; what the reader selected moves up with its text.
    int removed = 0;
    // Blocks are counted, not calls: a text with two line breaks uses up three lines of the cap.
    const int excess = RichEdit1->document()->blockCount() - m_maxLines;
    if (excess > 0) {
        QTextCursor top(RichEdit1->document());
        top.movePosition(QTextCursor::Start);
        top.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
        // Selecting from the start makes the selection's end the number of characters removed,
        // separators included. Dropping "ab" and "cde" gives 3 + 4 = 7, so an anchor at 10 moves
        // to 3 and a position at 5 is held at 0.
        removed = top.selectionEnd();
        top.removeSelectedText();
    }

    if (selected) {
        // The reader is looking at something: leave the selection and the view where they were.
        QTextCursor back(RichEdit1->document());
        // Anchor first, then position, keeps the direction of the selection. If both ends were
        // trimmed away the selection is empty, and the next line makes the view follow the log
        // again.
        back.setPosition(qMax(0, anchor - removed));
        back.setPosition(qMax(0, position - removed), QTextCursor::KeepAnchor);
        RichEdit1->setTextCursor(back);
        // Scroll bars are set after the cursor, because setting the cursor can scroll the view to
        // it.
        RichEdit1->verticalScrollBar()->setValue(scrolled);
        RichEdit1->horizontalScrollBar()->setValue(scrolledAcross);
    } else {
        // Otherwise the caret follows the newest line.
        RichEdit1->moveCursor(QTextCursor::End);
        // Lines do not wrap, so a caret left at the end of a long line would pull the view to the
        // right.
        RichEdit1->moveCursor(QTextCursor::StartOfLine);
        RichEdit1->ensureCursorVisible();
    }
}

void TfrmDebugIt::ClearLog()
{
    RichEdit1->clear();
    m_logEmpty = true;
}

void TfrmDebugIt::SetOnTop(bool onTop)
{
    // Read before the flag changes, so that a hidden window is not brought up by this.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the flags hides a window.
    if (visible)
        show();
}

// Writes the log as UTF-8 with a line feed after each line. On failure it returns false and puts
// the reason in error, which may be null. QSaveFile replaces the target only on commit, so a
// failed save leaves an existing file as it was.
bool TfrmDebugIt::SaveLog(const QString &fileName, QString *error)
{
    const QFileInfo info(fileName);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!info.dir().exists())
        return fail(QStringLiteral("The folder \"%1\" does not exist").arg(info.dir().path()));
    // A file without its owner's write bit is read-only, whoever we are.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        return fail(QStringLiteral("The file \"%1\" is read-only").arg(fileName));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString text;
    for (QTextBlock b = RichEdit1->document()->begin(); b.isValid(); b = b.next()) {
        // The single block of an empty log is not a line: the file comes out with no bytes rather
        // than one line feed.
        if (m_logEmpty)
            break;
        text += b.text();
        text += QLatin1Char('\n');
    }
    file.write(text.toUtf8());
    // The result of write() need not be checked, as commit() fails after an earlier write error.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

void TfrmDebugIt::ChooseSaveFile()
{
    // Created on first use and kept as a child of the window, so later saves reuse the same
    // dialog.
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this, QStringLiteral("Save debug output"));
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        m_saveDialog->setDefaultSuffix(QStringLiteral("txt"));
        m_saveDialog->setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*.*)")});
    }
    if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty())
        return;
    QString error;
    if (!SaveLog(m_saveDialog->selectedFiles().constFirst(), &error))
        QMessageBox::warning(this, windowTitle(), error);
}

void TfrmDebugIt::ChooseFont()
{
    if (!m_fontDialog)
        m_fontDialog = new QFontDialog(this);
    m_fontDialog->setCurrentFont(m_logFont.Font);
    if (m_fontDialog->exec() != QDialog::Accepted)
        return;
    // Starting from the current value replaces the font alone and keeps the log's colour.
    TLogFont f = m_logFont;
    f.Font = m_fontDialog->selectedFont();
    SetLogFont(f);
}

void TfrmDebugIt::SetLogFont(const TLogFont &font)
{
    m_logFont = font;
    // The widget's font covers the whole log; the selection is not touched.
    RichEdit1->setFont(font.Font);
    QPalette p = RichEdit1->palette();
    const QColor c = font.PaintColor();
    // Without a valid colour the window's own text colour is set explicitly; otherwise the colour
    // of the previous font would remain.
    p.setColor(QPalette::Text, c.isValid() ? c : palette().color(QPalette::Text));
    RichEdit1->setPalette(p);
}

void TfrmDebugIt::BringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    // Showing a window that is already visible does not restack it, hence the raise. The window
    // system may still decline to give it the focus.
    raise();
    activateWindow();
}
