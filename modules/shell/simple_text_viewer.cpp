#include "shell/simple_text_viewer.h"

#include "base/global_config.h"
#include "ground/codepage.h"
#include "ui/application.h"
#include "ui/font_text.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBlock>
#include <QToolBar>

namespace {

const QString kFont = QStringLiteral("font");
const QString kWordWrap = QStringLiteral("wordwrap");

// "*" any run of characters, "?" exactly one; the whole text must match.
bool WildcardMatch(const QString &Text, const QString &Pattern)
{
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < Text.size()) {
        if (p < Pattern.size() && (Pattern[p] == u'?' || Pattern[p] == Text[t])) {
            ++t;
            ++p;
        } else if (p < Pattern.size() && Pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else
            return false;
    }
    while (p < Pattern.size() && Pattern[p] == u'*')
        ++p;
    return p == Pattern.size();
}

QStringList MemoLines(const QPlainTextEdit *Memo)
{
    QStringList lines;
    const QString text = Memo->toPlainText();
    if (text.isEmpty())
        return lines;
    lines = text.split(u'\n');
    return lines;
}

} // namespace

TfrmTextView::TfrmTextView(QWidget *AOwner) : TBaseForm(AOwner)
{
    setObjectName(QStringLiteral("frmTextView3"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::Window, true);
    setWindowTitle(QStringLiteral("Text View"));
    resize(640, 480);

    tbMain = addToolBar(QStringLiteral("tbMain"));
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbiSave = tbMain->addAction(QStringLiteral("Save To File"));
    tbiSave->setObjectName(QStringLiteral("tbiSave"));
    tbiSave->setToolTip(QStringLiteral("Сохранить в файл"));
    tbiFont = tbMain->addAction(QStringLiteral("Change Font"));
    tbiFont->setObjectName(QStringLiteral("tbiFont"));
    tbiFont->setToolTip(QStringLiteral("Изменить шрифт"));
    tbiWordWrap = tbMain->addAction(QStringLiteral("Word Wrap"));
    tbiWordWrap->setObjectName(QStringLiteral("tbiWordWrap"));
    tbiWordWrap->setToolTip(QStringLiteral("Переносить по словам"));
    tbiWordWrap->setCheckable(true);
    tbiWordWrap->setChecked(true);
    tbMain->addSeparator();
    edSearch = new QLineEdit(tbMain);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setToolTip(QStringLiteral("Поиск"));
    edSearch->setFixedWidth(180);
    tbMain->addWidget(edSearch);
    tbiSearch = tbMain->addAction(QStringLiteral("Search"));
    tbiSearch->setObjectName(QStringLiteral("tbiSearch"));
    tbiSearch->setToolTip(QStringLiteral("Поиск"));

    mmText = new QPlainTextEdit(this);
    mmText->setObjectName(QStringLiteral("mmText"));
    mmText->setReadOnly(true);
    mmText->setFrameShape(QFrame::NoFrame);
    QPalette pal = mmText->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 221));
    mmText->setPalette(pal);
    setCentralWidget(mmText);

    sbMain = new TbvxStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->AddPanel(120);
    sbMain->AddPanel(120);
    setStatusBar(sbMain);

    connect(tbiSave, &QAction::triggered, this, Guarded([this](auto &&...) { SaveToFileExecute(); }));
    connect(tbiFont, &QAction::triggered, this, Guarded([this](auto &&...) { ChangeFontExecute(); }));
    connect(tbiWordWrap, &QAction::triggered, this, Guarded([this](auto &&...) { WordWrapExecute(); }));
    connect(tbiSearch, &QAction::triggered, this, Guarded([this](auto &&...) { SearchNextLine(); }));
    connect(edSearch, &QLineEdit::textChanged, this, [this] { FLastIndex = 0; });
    edSearch->installEventFilter(this);

    if (TGlobalConfig *config = GlobalConfig()) {
        FSectionName = AOwner && !AOwner->objectName().isEmpty()
                           ? AOwner->objectName() + u'\\' + objectName()
                           : objectName();
        TbvxFont font{mmText->font()};
        const QString stored = config->ReadString(FSectionName, kFont, QString());
        if (!stored.isEmpty() && StringToFont(stored, font))
            mmText->setFont(font.Font);
        tbiWordWrap->setChecked(config->ReadInteger(FSectionName, kWordWrap, 1) == 1);
    }
    SetWordWrap(tbiWordWrap->isChecked());
}

TfrmTextView::~TfrmTextView()
{
    if (!FSectionName.isEmpty())
        if (TGlobalConfig *config = GlobalConfig())
            config->WriteInteger(FSectionName, kWordWrap, tbiWordWrap->isChecked() ? 1 : 0);
}

void TfrmTextView::SetText(const QString &AText)
{
    mmText->setPlainText(AText);
    ShowLineCount();
}

void TfrmTextView::showEvent(QShowEvent *Event)
{
    TBaseForm::showEvent(Event);
    ShowLineCount();
}

bool TfrmTextView::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edSearch && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GuardedCall([this] { SearchNextLine(); });
            return true;
        }
    }
    return TBaseForm::eventFilter(Watched, Event);
}

void TfrmTextView::ShowLineCount()
{
    // With wrapping the displayed lines count, as the memo shows them.
    int lines = mmText->blockCount();
    if (mmText->lineWrapMode() != QPlainTextEdit::NoWrap && mmText->isVisible()) {
        lines = 0;
        for (QTextBlock b = mmText->document()->begin(); b.isValid(); b = b.next())
            lines += qMax(1, b.layout() ? b.layout()->lineCount() : 1);
    }
    if (mmText->document()->isEmpty())
        lines = 0;
    sbMain->Panel(0)->SetCaption(QStringLiteral("Строк: %1").arg(lines));
}

void TfrmTextView::SetWordWrap(bool Value)
{
    tbiWordWrap->setChecked(Value);
    mmText->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    mmText->setHorizontalScrollBarPolicy(Value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    ShowLineCount();
}

void TfrmTextView::WordWrapExecute()
{
    SetWordWrap(tbiWordWrap->isChecked());
}

void TfrmTextView::ApplyFont(const QFont &AFont)
{
    mmText->setFont(AFont);
    if (!FSectionName.isEmpty())
        if (TGlobalConfig *config = GlobalConfig())
            config->WriteString(FSectionName, kFont, FontToString(TbvxFont{AFont}));
}

void TfrmTextView::ChangeFontExecute()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, mmText->font(), this, QString(),
                                              QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
    if (!ok)
        return;
    QFont f = chosen;
    f.setPointSize(qBound(6, f.pointSize() > 0 ? f.pointSize() : 8, 24));
    ApplyFont(f);
}

void TfrmTextView::SaveToFileExecute()
{
    const QStringList filters = {QStringLiteral("Text Files (ANSI) (*.txt)"), QStringLiteral("Text Files (UNICODE) (*.txt)"),
                                 QStringLiteral("Text Files (UTF8) (*.txt)"), QStringLiteral("Log Files (*.log)"),
                                 QStringLiteral("All Files (*.*)")};
    QFileDialog dlg(this, QStringLiteral("Сохранение"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(filters);
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    SaveToFile(dlg.selectedFiles().constFirst(), int(filters.indexOf(dlg.selectedNameFilter())) + 1);
}

void TfrmTextView::SaveToFile(const QString &FileName, int FilterIndex) const
{
    const QStringList lines = MemoLines(mmText);
    QByteArray bytes;
    switch (FilterIndex) {
    case sfUnicode: {
        QString text;
        for (const QString &line : lines)
            text += line + QStringLiteral("\r\n");
        bytes = QByteArray("\xFF\xFE", 2);
        for (QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        break;
    }
    case sfUtf8:
        bytes = lines.join(QStringLiteral("\r\n")).toUtf8();
        break;
    default: {
        QString text;
        for (const QString &line : lines)
            text += line + QStringLiteral("\r\n");
        bytes = ToAnsi(text);
        break;
    }
    }
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл %1: %2").arg(FileName, file.errorString()));
}

void TfrmTextView::SearchNextLine()
{
    const QString pattern = edSearch->text().trimmed().toUpper();
    if (pattern.isEmpty())
        return;
    const bool wildcard = pattern.contains(u'?') || pattern.contains(u'*');
    QTextDocument *doc = mmText->document();
    for (int i = FLastIndex; i < doc->blockCount(); ++i) {
        const QTextBlock block = doc->findBlockByNumber(i);
        const QString line = block.text().toUpper();
        qsizetype pos = -1;
        int length = 0;
        if (wildcard) {
            if (WildcardMatch(line, pattern)) {
                pos = 0;
                length = int(block.text().size());
            }
        } else {
            pos = line.indexOf(pattern);
            length = int(pattern.size());
        }
        if (pos < 0)
            continue;
        QTextCursor cursor(doc);
        cursor.setPosition(block.position() + int(pos));
        cursor.setPosition(block.position() + int(pos) + length, QTextCursor::KeepAnchor);
        mmText->setTextCursor(cursor);
        FLastIndex = i + 1;
        if (mmText->isVisible() && mmText->focusPolicy() != Qt::NoFocus)
            mmText->setFocus();
        return;
    }
}

void ShowTextView(QWidget *AOwner, const QString &Caption, const QString &Text)
{
    TfrmTextView form(AOwner);
    if (!Caption.isEmpty())
        form.setWindowTitle(Caption);
    form.SetText(Text);
    form.ShowModal();
}
