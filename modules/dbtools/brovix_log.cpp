// The server log viewer (see the header).
#include "dbtools/brovix_log.h"

#include "dbtools/data/db_tools.h"

#include "base/global_config.h"
#include "base/message_sink.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Shows the server's log, read through a database connection, in a read-only text window with a
// line limit, a text filter, date filters, search and saving. Setup comes first, because it
// supplies the connection and the file name and loads the stored settings. ShowLog then reads the
// log and keeps it both as raw bytes and as decoded text, and FillText displays one of the two, so
// switching the encoding needs no new read. The search keeps its position in FLastPos, which a new
// read or a newly opened find window sets back to the start. Closing the dialog stores the
// settings.
const QString kSection = QStringLiteral("frameBrovixLog");
}

// Builds two toolbars above the text and connects the actions. Nothing is read from the server or
// the configuration here.
TframeBrovixLog::TframeBrovixLog(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frameBrovixLog"));
    resize(1000, 640);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    auto *tb = new QToolBar(this);
    acSave = tb->addAction(QStringLiteral("Сохранить"));
    acSave->setToolTip(QStringLiteral("Сохранить файл"));
    acSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    acFont = tb->addAction(QStringLiteral("Шрифт"));
    acFont->setToolTip(QStringLiteral("Выбор шрифта"));
    acColor = tb->addAction(QStringLiteral("Цвет фона"));
    acColor->setToolTip(QStringLiteral("Выбор цвета фона"));
    acFind = tb->addAction(QStringLiteral("Найти"));
    acFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    acWordWrap = tb->addAction(QStringLiteral("Перенос по словам"));
    acWordWrap->setCheckable(true);
    // Set before the toggled handler is connected, so the handler doesn't run. The text widget
    // wraps at its width by default, so the two agree anyway.
    acWordWrap->setChecked(true);
    l->addWidget(tb);
    tb = new QToolBar(this);
    edSearch = new QLineEdit(tb);
    edSearch->setPlaceholderText(QStringLiteral("Поиск"));
    edSearch->setToolTip(QStringLiteral("Поиск"));
    edSearch->setMinimumWidth(180);
    tb->addWidget(edSearch);
    acShow = tb->addAction(QStringLiteral("Показать протокол"));
    acShow->setShortcut(QKeySequence(Qt::Key_F5));
    cbLines = new QComboBox(tb);
    cbLines->setToolTip(QStringLiteral("Количество строк"));
    // Each entry carries its number as item data, which ShowLog reads back as the line limit.
    for (int n : LogLineCounts())
        cbLines->addItem(QString::number(n), n);
    tb->addWidget(cbLines);
    chbDate = new QCheckBox(QStringLiteral("Дата:"), tb);
    chbDate->setToolTip(QStringLiteral("Включить фильтрацию по дате\\времени"));
    chbTime = new QCheckBox(QStringLiteral("Время "), tb);
    chbTime->setToolTip(QStringLiteral("Включить фильтрацию по времени"));
    edDate = new QDateTimeEdit(QDateTime::currentDateTime(), tb);
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    tb->addWidget(chbDate);
    tb->addWidget(chbTime);
    tb->addWidget(edDate);
    l->addWidget(tb);
    reLog = new QPlainTextEdit(this);
    reLog->setReadOnly(true);
    // Replaces the editor's standard menu with one that holds only the encoding switch.
    reLog->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont mono(QStringLiteral("Monospace"));
    // The hint lets Qt pick another typewriter-style font where no family of this name is
    // installed.
    mono.setStyleHint(QFont::TypeWriter);
    reLog->setFont(mono);
    l->addWidget(reLog, 1);
    acUtf8 = new QAction(QStringLiteral("UTF8"), this);
    acUtf8->setToolTip(QStringLiteral("Текст в кодировке UTF8"));
    acUtf8->setCheckable(true);
    connect(reLog, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        // The menu lives only for this call. The action belongs to the dialog, so its checked
        // state outlasts the menu.
        QMenu m(this);
        m.addAction(acUtf8);
        m.exec(reLog->mapToGlobal(P));
    });
    // Redraws from the kept bytes or text without asking the server again.
    connect(acUtf8, &QAction::toggled, this, [this] { FillText(); });

    // Keeps the date controls consistent: time and date can be changed only while the date filter
    // is on, and the seconds appear only when the time is included.
    auto syncDate = [this] {
        chbTime->setEnabled(chbDate->isChecked());
        edDate->setEnabled(chbDate->isChecked());
        edDate->setDisplayFormat(chbTime->isChecked() ? QStringLiteral("dd.MM.yyyy HH:mm:ss")
                                                      : QStringLiteral("dd.MM.yyyy"));
    };
    connect(chbDate, &QCheckBox::toggled, this, syncDate);
    connect(chbTime, &QCheckBox::toggled, this, syncDate);
    // Neither box has been toggled yet, so the starting state has to be set by hand.
    syncDate();
    connect(acWordWrap, &QAction::toggled, this, [this](bool On) {
        reLog->setLineWrapMode(On ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    connect(acShow, &QAction::triggered, this, [this] {
        // An exception must not leave the handler into Qt's event loop, so a failed read ends in a
        // message.
        try {
            ShowLog();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromUtf8(e.what()));
        }
    });
    // Enter in the filter field runs the same action as F5, including its error handling.
    connect(edSearch, &QLineEdit::returnPressed, acShow, &QAction::trigger);
    connect(acFind, &QAction::triggered, this, &TframeBrovixLog::OpenFind);
    connect(acFont, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, reLog->font(), this);
        if (ok) {
            reLog->setFont(f);
            // The font is stored at once when chosen; SaveSettings doesn't write it.
            if (TGlobalConfig *c = GlobalConfig())
                c->WriteString(kSection, QStringLiteral("font"), f.toString());
        }
    });
    connect(acColor, &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(reLog->palette().color(QPalette::Base), this);
        // An invalid colour means that the colour dialog was cancelled.
        if (c.isValid()) {
            QPalette p = reLog->palette();
            p.setColor(QPalette::Base, c);
            reLog->setPalette(p);
        }
    });
    connect(acSave, &QAction::triggered, this, [this] {
        // The order matters, since SaveToFile receives the position counted from 1: the second
        // entry gives 2 for UTF-16 and the third gives 3 for UTF-8.
        const QStringList filters{QStringLiteral("Text Files (ANSI) (*.txt)"), QStringLiteral("Text Files (UNICODE) (*.txt)"),
                                  QStringLiteral("Text Files (UTF8) (*.txt)"), QStringLiteral("Log Files (*.log)"),
                                  QStringLiteral("All Files (*.*)")};
        QString chosen;
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение"), QString(),
                                                          filters.join(QStringLiteral(";;")), &chosen);
        if (name.isEmpty())
            return;
        try {
            // A path without any dot gets ".txt". If the chosen filter isn't found in the list,
            // indexOf gives -1 and the index becomes 0, which SaveToFile handles like the first
            // filter.
            SaveToFile(name.contains(u'.') ? name : name + QStringLiteral(".txt"), int(filters.indexOf(chosen)) + 1);
        } catch (const std::exception &e) {
            MsgError(this, QString::fromUtf8(e.what()));
        }
    });
}

// Prepares the window for one log. With a filter text given the log is read straight away;
// otherwise the user starts the read.
void TframeBrovixLog::Setup(TbuDBConnection *ADB, const QString &ACaption, const QString &AFile, const QString &AGrep)
{
    FDB = ADB;
    setWindowTitle(ACaption);
    FLogFileName = AFile;
    FGrepStr = AGrep;
    // Loaded before the given filter is applied, because the stored search text would otherwise
    // overwrite it.
    LoadSettings();
    if (!FGrepStr.isEmpty()) {
        edSearch->setText(FGrepStr);
        // Goes through the action and not directly to ShowLog, so a failed read is shown in a
        // message and doesn't reach the caller.
        acShow->trigger();
    }
}

void TframeBrovixLog::ShowLog()
{
    if (!FDB)
        return;
    // Override cursors are stacked, so this call needs exactly one restore on each way out, with
    // or without an exception.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The date filter applies only when no file name was given. For a named file the prefix
        // stays empty even if the box is checked.
        const QString day = FLogFileName.isEmpty() && chbDate->isChecked()
            ? LogDayPrefix(edDate->dateTime(), chbTime->isChecked())
            : QString();
        const QByteArray out =
            ToCrLf(ReadServerLog(FDB, FLogFileName, cbLines->currentData().toInt(), day, edSearch->text()));
        // Both forms are kept: the bytes for the code page view, the decoded text for the normal
        // one.
        FUTF8Text = out;
        FText = DecodeUtf8Strict(out);
        // The old position belongs to the previous text.
        FLastPos = 0;
        FillText();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TframeBrovixLog::FillText()
{
    // Checked: the bytes as they came, in the system's code page; else the UTF-8 text.
    QString text = acUtf8->isChecked() ? QString::fromLocal8Bit(FUTF8Text) : FText;
    // ShowLog's text has CRLF line ends. Here they become single line feeds, which ShownText and
    // the files saved from it then have too.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    reLog->setPlainText(text);
    // Puts the cursor at the end, so the last lines of the log are in view.
    reLog->moveCursor(QTextCursor::End);
}

QString TframeBrovixLog::ShownText() const { return reLog->toPlainText(); }

// Searches forward from FLastPos and selects the match, which also scrolls to it. A miss returns
// false and sets the position to 0, so the next call starts again at the top.
bool TframeBrovixLog::FindNext(const QString &AText, bool AMatchCase, bool AWholeWord)
{
    QTextDocument::FindFlags flags;
    if (AMatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (AWholeWord)
        flags |= QTextDocument::FindWholeWords;
    const QTextCursor found = reLog->document()->find(AText, FLastPos, flags);
    reLog->setFocus();
    if (found.isNull()) {
        FLastPos = 0;
        return false;
    }
    reLog->setTextCursor(found);
    // Goes on one character after the start of the match, not after its end, so overlapping
    // matches are found: "aa" in "aaa" is found at 0 and then at 1.
    FLastPos = found.selectionStart() + 1;
    return true;
}

void TframeBrovixLog::SaveToFile(const QString &AFileName, int AFilterIndex) const
{
    // Saves the text as displayed, so the state of the encoding switch affects the file's content.
    const QString text = ShownText();
    QByteArray bytes;
    // Little-endian UTF-16 with a byte order mark; the UTF-8 branch below writes none.
    if (AFilterIndex == 2) {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        bytes = enc(text);
    } else if (AFilterIndex == 3) {
        bytes = text.toUtf8();
    } else {
        // Index 1 and the remaining values land here. Whether Qt knows this encoding by name
        // depends on its build; if not, the system's own 8-bit encoding is used.
        QStringEncoder enc("windows-1251");
        bytes = enc.isValid() ? QByteArray(enc(text)) : text.toLocal8Bit();
    }
    QFile f(AFileName);
    // A short write counts as a failure just like a file that can't be opened. The message is
    // packed as UTF-8, which the save handler decodes again.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("Не удалось записать файл \"%1\"").arg(AFileName).toStdString());
}

// Each opening starts the search at the top and clears the selection, even when the find window
// already exists.
void TframeBrovixLog::OpenFind()
{
    FLastPos = 0;
    QTextCursor c = reLog->textCursor();
    c.clearSelection();
    reLog->setTextCursor(c);
    // Built once on first use. Later openings show the same window with its last text and options.
    if (!dlgFind) {
        // Stays open between finds, as a find dialog does; each Find goes on from the last match.
        dlgFind = new QDialog(this);
        dlgFind->setObjectName(QStringLiteral("dlgFind"));
        dlgFind->setWindowTitle(QStringLiteral("Поиск"));
        auto *fl = new QFormLayout(dlgFind);
        edFind = new QLineEdit(dlgFind);
        fl->addRow(QStringLiteral("Найти:"), edFind);
        chbMatchCase = new QCheckBox(QStringLiteral("С учётом регистра"), dlgFind);
        chbWholeWord = new QCheckBox(QStringLiteral("Только слово целиком"), dlgFind);
        fl->addRow(chbMatchCase);
        fl->addRow(chbWholeWord);
        auto *bb = new QDialogButtonBox(dlgFind);
        QPushButton *find = bb->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::AcceptRole);
        find->setDefault(true);
        bb->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        fl->addRow(bb);
        connect(find, &QPushButton::clicked, this, [this] {
            // An empty search text is ignored. After the message about a miss, the next click
            // starts from the top because FindNext has reset the position.
            if (!edFind->text().isEmpty()
                && !FindNext(edFind->text(), chbMatchCase->isChecked(), chbWholeWord->isChecked()))
                MsgBox(this, QStringLiteral("Текст не найден"), QStringLiteral("Поиск"), MB_OK | MB_ICONINFORMATION);
        });
        // Only hidden, since the window and its fields are used again by the next OpenFind.
        connect(bb, &QDialogButtonBox::rejected, dlgFind, &QDialog::hide);
    }
    dlgFind->show();
    // Brings the window to the front if it was already open behind another one.
    dlgFind->raise();
    edFind->setFocus();
}

// Most settings fall back to the widget's present value, so a missing entry changes nothing.
// Without a configuration only the line count is reset.
void TframeBrovixLog::LoadSettings()
{
    // The line count isn't stored between sessions and starts at the first entry.
    cbLines->setCurrentIndex(0);
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    QFont f;
    const QString font = c->ReadString(kSection, QStringLiteral("font"), QString());
    // A stored string that can't be parsed as a font leaves the constructor's typewriter font in
    // place.
    if (!font.isEmpty() && f.fromString(font))
        reLog->setFont(f);
    acWordWrap->setChecked(c->ReadBoolean(kSection, QStringLiteral("wordwrap"), true));
    const QColor color(c->ReadString(kSection, QStringLiteral("color"), reLog->palette().color(QPalette::Base).name()));
    // A stored value that isn't a colour leaves the background as it is.
    if (color.isValid()) {
        QPalette p = reLog->palette();
        p.setColor(QPalette::Base, color);
        reLog->setPalette(p);
    }
    edDate->setDateTime(c->ReadDateTime(kSection, QStringLiteral("date"), QDateTime::currentDateTime()));
    // Changing either box fires its toggled signal, which brings the date controls into line
    // through syncDate.
    chbTime->setChecked(c->ReadBoolean(kSection, QStringLiteral("incl_time"), chbTime->isChecked()));
    chbDate->setChecked(c->ReadBoolean(kSection, QStringLiteral("check_date"), chbDate->isChecked()));
    edSearch->setText(c->ReadString(kSection, QStringLiteral("search_text"), edSearch->text()));
    // If this changes the switch, FillText runs at once on the text held so far.
    acUtf8->setChecked(c->ReadBoolean(kSection, QStringLiteral("utf8"), false));
}

// Writes the entries that LoadSettings reads, apart from the font, which is stored when it is
// picked. Does nothing without a configuration.
void TframeBrovixLog::SaveSettings() const
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    c->WriteBoolean(kSection, QStringLiteral("wordwrap"), acWordWrap->isChecked());
    c->WriteString(kSection, QStringLiteral("color"), reLog->palette().color(QPalette::Base).name());
    c->WriteDateTime(kSection, QStringLiteral("date"), edDate->dateTime());
    c->WriteBoolean(kSection, QStringLiteral("incl_time"), chbTime->isChecked());
    c->WriteBoolean(kSection, QStringLiteral("check_date"), chbDate->isChecked());
    c->WriteString(kSection, QStringLiteral("search_text"), edSearch->text());
    c->WriteBoolean(kSection, QStringLiteral("utf8"), acUtf8->isChecked());
}

// Accepting, rejecting, Esc and the window's close button all end in done for a QDialog, so the
// settings are stored whichever way the dialog is closed.
void TframeBrovixLog::done(int R)
{
    SaveSettings();
    QDialog::done(R);
}
