/*
 * Gives a data component's SQL text an editing dialog. EditComponent checks that the component's
 * class has an editor, takes its text, hands it to EditSQLText and writes the result into the
 * component's properties; EditSQLText opens TfrmEditSQL or passes it to the caller's runner. The
 * caller's text and the stored property change only when the dialog is accepted.
 */
#include "reports/report_component_editors.h"


#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QVBoxLayout>

namespace {

// Colours the text line by line and keeps no state between lines, so a literal that runs over a
// line end is not coloured as one.
class TSqlHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &Text) override
    {
        static const QRegularExpression words(QStringLiteral(
            "\\b(select|from|where|and|or|not|in|is|null|join|left|right|inner|outer|on|group|by|order|having|union|"
            "all|as|case|when|then|else|end|begin|distinct|exists|between|like|insert|update|delete|into|values|set)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression strings(QStringLiteral("'[^']*'"));
        static const QRegularExpression comment(QStringLiteral("--.*$"));
        QTextCharFormat kw;
        kw.setFontWeight(QFont::Bold);
        kw.setForeground(QColor(0, 0, 160));
        QTextCharFormat str;
        str.setForeground(QColor(160, 0, 0));
        QTextCharFormat rem;
        rem.setForeground(QColor(0, 128, 0));
        rem.setFontItalic(true);
        // Order matters, since a later setFormat replaces an earlier one: in 'select' the string
        // colour wins over the keyword, and after -- the comment colour wins over both. A doubled
        // quote needs no rule of its own: 'it''s' matches as 'it' and 's' side by side.
        for (auto it = words.globalMatch(Text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), kw);
        }
        for (auto it = strings.globalMatch(Text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), str);
        }
        const auto c = comment.match(Text);
        if (c.hasMatch())
            setFormat(int(c.capturedStart()), int(c.capturedLength()), rem);
    }
};

} // namespace

TfrmEditSQL::TfrmEditSQL(const QString &Text, QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmEditSQL"));
    setWindowTitle(QStringLiteral("Текст SQL-запроса:"));
    resize(450, 291);
    auto *layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("memSQL"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    m_edit->setFont(mono);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    new TSqlHighlighter(m_edit->document());
    m_edit->setPlainText(Text);
    // The text as given counts as unchanged, so Esc asks about the user's edits alone.
    m_edit->document()->setModified(false);
    layout->addWidget(m_edit, 1);
    auto *bottom = new QHBoxLayout;
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    bottom->addWidget(m_info, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    auto caret = [this] {
        // Block and column count from 0: the start of the text shows as 1; 1.
        const QTextCursor c = m_edit->textCursor();
        m_info->setText(QStringLiteral("%1; %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
    };
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, caret);
    // The signal comes only on a move, so the label is filled once by hand.
    caret();
    AskSave = [this] {
        return QMessageBox::question(this, QStringLiteral("Подтверждение"), QStringLiteral("Сохранить изменения?"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    };
}

QString TfrmEditSQL::Text() const { return m_edit->toPlainText(); }

// QDialog would reject on Esc at once; here a changed text is asked about first. The Cancel button
// goes straight to reject and asks nothing.
void TfrmEditSQL::keyPressEvent(QKeyEvent *E)
{
    if (E->key() != Qt::Key_Escape) {
        QDialog::keyPressEvent(E);
        return;
    }
    if (!m_edit->document()->isModified()) {
        reject();
        return;
    }
    switch (AskSave()) {
    case QMessageBox::Yes:
        accept();
        break;
    case QMessageBox::No:
        reject();
        break;
    // Cancel, or closing the question, leaves the dialog open with the text as it is.
    default:
        break;
    }
}

bool EditSQLText(QWidget *Owner, QString &Text, const TEditSqlRunner &Run)
{
    TfrmEditSQL dlg(Text, Owner);
    const bool ok = Run ? Run(dlg) : dlg.exec() == QDialog::Accepted;
    if (ok)
        Text = dlg.Text();
    return ok;
}

// False means either no editor for the class or a dialog that was not accepted; nothing is stored
// in both cases.
bool EditComponent(QWidget *Owner, TrDataSetDef &Def, TbuDatabase *Db, const TEditSqlRunner &Run)
{
    if (!HasComponentEditor(Def.ClassName))
        return false;
    QString text = ComponentEditorText(Def, Db);
    if (!EditSQLText(Owner, text, Run))
        return false;
    Def.Props.insert(Def.ClassName == QLatin1String("TbvxCommand") ? QStringLiteral("Query") : QStringLiteral("SQLSelect"), text);
    return true;
}
