/*
 * Edits a comma-separated list as one value per line in a modal dialog. SetAsString turns the list
 * into lines and AsString turns the lines back into a list, and the clipboard, file and OK paths
 * all go through this pair, so they share the same trimming and dropping of blanks. EditLines
 * wraps the dialog for a string, and the EditTextAsLines overloads wrap EditLines for a line edit
 * or a combo box. File errors leave as exceptions, while a cancelled dialog changes nothing for
 * the caller.
 */
#include "ui/select_lines.h"

#include "ground/exceptions.h"
#include "base/wait_cursor.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char16_t *const kFileFilter = u"Текстовые файлы (*.txt);;Все файлы (*.*)";

} // namespace

TfrmSelectLines::TfrmSelectLines(QWidget *AParent) : QDialog(AParent)
{
    SetupUi();
}

void TfrmSelectLines::SetupUi()
{
    setObjectName(QStringLiteral("frmSelectLines"));
    setWindowTitle(QStringLiteral("Ввод параметров"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(318, 329);

    lbCaption = new QLabel(this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    QFont bold = lbCaption->font();
    bold.setBold(true);
    lbCaption->setFont(bold);

    TntPanel3 = new QFrame(this);
    TntPanel3->setObjectName(QStringLiteral("TntPanel3"));
    TntPanel3->setFrameShape(QFrame::Panel);
    TntPanel3->setFrameShadow(QFrame::Sunken);
    auto *panelLayout = new QVBoxLayout(TntPanel3);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    mmLines = new QPlainTextEdit(TntPanel3);
    mmLines->setObjectName(QStringLiteral("mmLines"));
    mmLines->setFrameShape(QFrame::NoFrame);
    mmLines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The editor gets key presses before the dialog does, so Escape has to be caught by a filter
    // on the editor itself.
    mmLines->installEventFilter(this);
    panelLayout->addWidget(mmLines);

    lbMenu = new QLabel(QStringLiteral("Действие >"), this);
    lbMenu->setObjectName(QStringLiteral("lbMenu"));
    lbMenu->setCursor(Qt::PointingHandCursor);
    QFont link = lbMenu->font();
    link.setUnderline(true);
    lbMenu->setFont(link);
    QPalette palette = lbMenu->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    lbMenu->setPalette(palette);
    // A QLabel has no clicked signal; the filter turns a mouse release on it into opening the
    // menu.
    lbMenu->installEventFilter(this);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    actCopy = PopupMenu->addAction(QStringLiteral("Копировать список"));
    actPaste = PopupMenu->addAction(QStringLiteral("Вставить список"));
    PopupMenu->addSeparator();
    actLoad = PopupMenu->addAction(QStringLiteral("Загрузить из файла..."));
    actSave = PopupMenu->addAction(QStringLiteral("Сохранить в файл..."));
    PopupMenu->addSeparator();
    actClear = PopupMenu->addAction(QStringLiteral("Очистить"));
    // The states are worked out each time the menu opens, because both the editor and the
    // clipboard can change in between.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        const bool hasLines = !mmLines->toPlainText().isEmpty();
        actCopy->setEnabled(hasLines);
        actSave->setEnabled(hasLines);
        actPaste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    });
    // The clipboard receives the comma-separated form, not the lines as they appear in the editor.
    connect(actCopy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(AsString()); });
    connect(actPaste, &QAction::triggered, this, [this] {
        const QString text = QGuiApplication::clipboard()->text();
        // Pasting replaces the whole list. Text that already has one value per line works too:
        // "a\nb" holds no comma and passes through as one piece, shows as two lines, and AsString
        // later returns "a,b".
        if (!text.isEmpty())
            SetAsString(text);
    });
    connect(actLoad, &QAction::triggered, this, &TfrmSelectLines::Load);
    connect(actSave, &QAction::triggered, this, &TfrmSelectLines::Save);
    connect(actClear, &QAction::triggered, mmLines, &QPlainTextEdit::clear);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnOK->setText(QStringLiteral("OK"));
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    btnCancel->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lbCaption);
    layout->addWidget(TntPanel3, 1);
    layout->addWidget(lbMenu, 0, Qt::AlignRight);
    layout->addWidget(buttons);
}

// Blank lines vanish and the rest are trimmed, so " a ", "" and "b" give "a,b". Order and
// duplicates are kept. A comma typed inside a line isn't escaped, so that line becomes several
// values when the list is next split.
QString TfrmSelectLines::AsString() const
{
    QStringList values;
    for (const QString &line : mmLines->toPlainText().split(u'\n')) {
        const QString v = line.trimmed();
        if (!v.isEmpty())
            values.append(v);
    }
    return values.join(u',');
}

// The inverse of AsString: "a, ,b" becomes the two lines "a" and "b". An empty or all-blank list
// clears the editor, and whatever was there before is replaced.
void TfrmSelectLines::SetAsString(const QString &AValue)
{
    QStringList lines;
    for (const QString &value : AValue.split(u',')) {
        const QString v = value.trimmed();
        if (!v.isEmpty())
            lines.append(v);
    }
    mmLines->setPlainText(lines.join(u'\n'));
}

void TfrmSelectLines::LoadFromFile(const QString &AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    // Two bytes a character, low byte first; an odd last byte is no character.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    // The cast to quint8 is needed because char may be signed: a byte such as 0xC0 would otherwise
    // extend its sign over the high half. For example, the bytes 0x10 0x04 combine to 0x0410, the
    // letter "А".
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(quint8(bytes[2 * i]) | (quint8(bytes[2 * i + 1]) << 8)));
    SetAsString(text);
}

// Writes the comma-separated form in the byte order LoadFromFile expects, so a saved list can be
// read back. An existing file is emptied as soon as it is opened.
void TfrmSelectLines::SaveToFile(const QString &AFileName) const
{
    QFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, f.errorString()));
    const QString text = AsString();
    // Two bytes are reserved for each UTF-16 unit and the loop fills all of them, which is why the
    // array may start uninitialised. "A" (0x0041) is written as 0x41 0x00.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes[2 * i] = char(text[i].unicode() & 0xFF);
        bytes[2 * i + 1] = char(text[i].unicode() >> 8);
    }
    // A short write counts as a failure too, not just the -1 that QFile returns on an error.
    if (f.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(AFileName, f.errorString()));
}

void TfrmSelectLines::Load()
{
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Загрузка из файла"), QString(),
                                                      QString::fromUtf16(kFileFilter));
    // An empty name means the user cancelled the file dialog; the editor keeps its lines.
    if (name.isEmpty())
        return;
    // Created after the file dialog has closed, so it spans only the reading and not the time the
    // user spends choosing.
    TWaitCursorGuard wait;
    LoadFromFile(name);
}

void TfrmSelectLines::Save()
{
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение в файл"), QString(),
                                                QString::fromUtf16(kFileFilter));
    if (name.isEmpty())
        return;
    if (!name.contains(u'.'))
        name += QStringLiteral(".txt");
    TWaitCursorGuard wait;
    SaveToFile(name);
}

void TfrmSelectLines::MenuPopup()
{
    // popup expects screen coordinates, hence the mapping; the point is the label's lower left
    // corner, so the menu opens right under it.
    PopupMenu->popup(lbMenu->mapToGlobal(QPoint(0, lbMenu->height())));
}

bool TfrmSelectLines::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Opens on release of the left button only. Returning true ends the handling here, so the
    // label doesn't process the event as well.
    if (AWatched == lbMenu && AEvent->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton) {
        MenuPopup();
        return true;
    }
    if (AWatched == mmLines && AEvent->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Escape) {
        // Goes through the Cancel button, so Escape in the editor ends the dialog by the same
        // rejected path as a click.
        btnCancel->click();
        return true;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

// AValue is written only after OK; on Cancel it stays as passed in. An accepted value comes back
// normalised even if the user typed nothing: "a, b" returns as "a,b".
bool EditLines(QWidget *AOwner, const QString &ACaption, QString &AValue)
{
    TfrmSelectLines dlg(AOwner);
    dlg.lbCaption->setText(ACaption);
    dlg.SetAsString(AValue);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    AValue = dlg.AsString();
    return true;
}

namespace {

// The shared body of both overloads; get and set hide how each control exposes its text. The
// result is true only when the dialog was accepted with a text that differs from the control's,
// and normalised blanks count as a difference.
template <typename Control, typename Get, typename Set>
bool editTextAsLines(QWidget *owner, const QString &caption, Control *control, Get get, Set set)
{
    QString text = get(control);
    bool changed = false;
    if (EditLines(owner, caption, text) && text != get(control)) {
        set(control, text);
        changed = true;
    }
    // Focus goes back to the control after OK and Cancel alike, but only if it can take focus at
    // that moment.
    if (control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus();
    return changed;
}

} // namespace

bool EditTextAsLines(QWidget *AOwner, const QString &ACaption, QLineEdit *AControl)
{
    return editTextAsLines(
        AOwner, ACaption, AControl, [](QLineEdit *c) { return c->text(); },
        [](QLineEdit *c, const QString &t) { c->setText(t); });
}

// The combo box must be editable: setEditText writes to its line edit and does nothing without
// one. The list of items is not touched.
bool EditTextAsLines(QWidget *AOwner, const QString &ACaption, QComboBox *AControl)
{
    return editTextAsLines(
        AOwner, ACaption, AControl, [](QComboBox *c) { return c->currentText(); },
        [](QComboBox *c, const QString &t) { c->setEditText(t); });
}
