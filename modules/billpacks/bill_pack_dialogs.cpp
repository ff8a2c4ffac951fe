/*
 * Implements four dialogs around packs of payment documents: choosing a client group's documents
 * of a month, setting the copies, editing report parameters and giving a test address for a
 * mailing. TfrmBillPack is the hub: a filter change runs Reload, which fills FBills and the table
 * row for row, and the action buttons pass the ids to a printer, exporter or sender object. The
 * printer is handed AskCopies, which by default opens TfrmAskRepCopies. The copies and address
 * dialogs keep their last input in the global config and still work when there is none.
 */
#include "billpacks/bill_pack_dialogs.h"

#include "billpacks/bill_packs.h"
#include "reports/report_module.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/input_value.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// ---- report parameters ----

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// A memo value is shown (three lines at most) and changed only through its dialog: the "..."
// button or any typed key opens it; Delete and Backspace empty the value.
class TMemoParamEdit : public QWidget
{
public:
    TMemoParamEdit(const TReportParam &AParam, QWidget *AParent) : QWidget(AParent), FParam(AParam)
    {
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        mmValue = new QPlainTextEdit(AParam.Value, this);
        mmValue->setObjectName(QStringLiteral("mmValue"));
        mmValue->setReadOnly(true);
        mmValue->setFrameShape(QFrame::NoFrame);
        // The text edit is read-only, so typed keys would do nothing in it. The filter sees them
        // first and turns them into clearing or opening the dialog.
        mmValue->installEventFilter(this);
        lay->addWidget(mmValue);
        btnEdit = new QToolButton(this);
        btnEdit->setObjectName(QStringLiteral("btnEdit"));
        btnEdit->setText(QStringLiteral("..."));
        lay->addWidget(btnEdit);
        QObject::connect(btnEdit, &QToolButton::clicked, this, [this] { Edit(); });
    }
    QString Value() const { return mmValue->toPlainText(); }
    // Works on a copy of the shown text, so a cancelled dialog leaves the value as it was.
    void Edit()
    {
        QString text = Value();
        if (TframeAskRepParams::AskMemo(window(), FParam, text))
            mmValue->setPlainText(text);
    }

    QPlainTextEdit *mmValue = nullptr;
    QToolButton *btnEdit = nullptr;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched != mmValue || AEvent->type() != QEvent::KeyPress)
            return QWidget::eventFilter(AWatched, AEvent);
        auto *k = static_cast<QKeyEvent *>(AEvent);
        // Handled before the printable test, because these keys empty the value at once without
        // asking.
        if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) {
            mmValue->clear();
            return true;
        }
        // Arrows, Tab and Ctrl+C carry no printable text and pass on, so moving and copying still
        // work. The typed character only opens the dialog; it is not added to the text.
        if (!k->text().isEmpty() && k->text().at(0).isPrint()) {
            Edit();
            return true;
        }
        return QWidget::eventFilter(AWatched, AEvent);
    }

private:
    // Gives the dialog its name and description. Its Value stays the initial one; the current text
    // lives in mmValue alone.
    TReportParam FParam;
};

// The editor of a value by its type letter; numbers are typed as text so no digit is lost.
QWidget *ParamEditor(const TReportParam &AParam, QWidget *AParent)
{
    // ParamText must be able to read back each editor made here, so a new kind of editor needs a
    // branch there too.
    const QString &t = AParam.Type;
    if (t == u"D") {
        auto *e = new QDateEdit(AParent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        const QDate d = QDate::fromString(AParam.Value.trimmed(), kDateFormat);
        // The date is shown as dd.MM.yyyy but read and returned as yyyy-MM-dd. An empty or
        // unreadable value becomes today, and Params then returns today even if the user touched
        // nothing.
        e->setDate(d.isValid() ? d : QDate::currentDate());
        return e;
    }
    if (t == u"T") {
        auto *e = new QTimeEdit(AParent);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setDisplayFormat(kTimeFormat);
        // QTimeEdit ignores an invalid time, so an empty or unreadable value leaves the editor at
        // its initial 00:00:00.
        e->setTime(QTime::fromString(AParam.Value.trimmed(), kTimeFormat));
        return e;
    }
    if (t == u"B") {
        auto *e = new QCheckBox(AParent);
        // Only "1" is checked. Any other text, an empty one included, shows as unchecked and comes
        // back as "0".
        e->setChecked(AParam.Value.trimmed() == u"1");
        auto caption = [e] { e->setText(e->isChecked() ? QStringLiteral(" Да ") : QStringLiteral(" Нет ")); };
        caption();
        // The caption is set once by hand above, since toggled fires only on a later change. The
        // editor is also the context object, so the connection ends with it.
        QObject::connect(e, &QCheckBox::toggled, e, caption);
        return e;
    }
    if (t == u"M")
        return new TMemoParamEdit(AParam, AParent);
    auto *e = new QLineEdit(AParam.Value, AParent);
    QString pattern;
    // Eighteen digits always fit a signed 64-bit integer. The number patterns also match an empty
    // text, so a value may be left out.
    if (t == u"I")
        pattern = QStringLiteral("-?\\d{0,18}");
    else if (t == u"F")
        pattern = QStringLiteral("-?\\d{0,38}([.,]\\d{0,12})?");
    else if (t == u"$")
        pattern = QStringLiteral("-?\\d{0,16}([.,]\\d{0,2})?");
    // A type letter without a pattern gets a plain, left-aligned line with no check. The validator
    // limits what is typed; the initial value was set before it and is shown as it came.
    if (!pattern.isEmpty()) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return e;
}

// The reverse of ParamEditor: it tells the editor by its class and returns the value in the stored
// form, not the displayed one. A checked box gives "1", and a date shown as day, month, year comes
// back year first.
QString ParamText(const TReportParam &AParam, QWidget *AEditor)
{
    if (auto *e = qobject_cast<QDateEdit *>(AEditor))
        return e->date().toString(kDateFormat);
    if (auto *e = qobject_cast<QTimeEdit *>(AEditor))
        return e->time().toString(kTimeFormat);
    if (auto *e = qobject_cast<QCheckBox *>(AEditor))
        return e->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // TMemoParamEdit has no Q_OBJECT, which qobject_cast needs, so the plain C++ cast is used
    // here.
    if (auto *e = dynamic_cast<TMemoParamEdit *>(AEditor))
        return e->Value();
    if (auto *e = qobject_cast<QLineEdit *>(AEditor)) {
        // Spaces around the text are dropped here, while a memo keeps its own. For types "$" and
        // "F" a typed "12,50" is returned as "12.50", with both decimals kept.
        QString v = e->text().trimmed();
        // One decimal point for every locale.
        if (AParam.Type == u"$" || AParam.Type == u"F")
            v.replace(u',', u'.');
        return v;
    }
    // Without a known editor the parameter keeps the value it came with.
    return AParam.Value;
}

} // namespace

TframeAskRepParams::TframeAskRepParams(const QList<TReportParam> &AParams, QWidget *AParent)
    : QDialog(AParent), FParams(AParams)
{
    setWindowTitle(QStringLiteral("Редактирование значений параметров отчета"));
    auto *lay = new QVBoxLayout(this);
    vstParams = new QTableWidget(int(FParams.size()), 3, this);
    vstParams->setHorizontalHeaderLabels(
        {QStringLiteral("Параметр"), QStringLiteral("Значение параметра"), QStringLiteral("Описание")});
    vstParams->verticalHeader()->hide();
    vstParams->setContextMenuPolicy(Qt::NoContextMenu);
    vstParams->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Row r stands for FParams[r], and Params reads the editors back by the same number. Sorting
    // or inserting rows in this table would give values to the wrong parameters.
    for (int r = 0; r < FParams.size(); ++r) {
        const TReportParam &p = FParams[r];
        // Columns 0 and 2 hold fixed texts. Column 1 has no item, only the editor widget.
        for (int c : {0, 2}) {
            auto *item = new QTableWidgetItem(c == 0 ? p.Name : p.Description);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            vstParams->setItem(r, c, item);
        }
        vstParams->setCellWidget(r, 1, ParamEditor(p, vstParams));
        // A memo shows up to three lines.
        if (p.Type == u"M")
            vstParams->setRowHeight(r, vstParams->fontMetrics().lineSpacing() * 3 + 8);
    }
    vstParams->resizeColumnToContents(0);
    vstParams->setColumnWidth(1, 200);
    lay->addWidget(vstParams);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    resize(600, 320);
}

// A replaceable function, so the memo question can be answered without a window. AText is written
// only after OK; on Cancel the function returns false and leaves it alone.
std::function<bool(QWidget *, const TReportParam &, QString &)> TframeAskRepParams::AskMemo =
    [](QWidget *AOwner, const TReportParam &AParam, QString &AText) {
        TfrmInputValue dlg(AOwner);
        dlg.SetInputType(itMemo);
        dlg.SetPrompt(AParam.Description + u':');
        dlg.SetCanEmpty(true);
        dlg.SetNoTrim(true);
        dlg.setSizeGripEnabled(true);
        dlg.SetText(AText);
        dlg.PrepareControls(AParam.Name);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        AText = dlg.Text();
        return true;
    };

QList<TReportParam> TframeAskRepParams::Params() const
{
    // Starts from a copy, so names, types and descriptions pass through unchanged and FParams
    // keeps the initial values.
    QList<TReportParam> out = FParams;
    for (int r = 0; r < out.size(); ++r)
        out[r].Value = ParamText(out[r], vstParams->cellWidget(r, 1));
    return out;
}

// ---- copies ----

namespace {

// The chosen mode is stored in this section itself, the quantities in one section per mode with
// its number appended: "TframeAskRepCopies0" for templates, "TframeAskRepCopies1" for document
// types.
const QString kCopiesSection = QStringLiteral("TframeAskRepCopies");
const QChar kItemDelimiter(7), kValueSeparator(8);

// The field name marks which kind of id the stored items hold. DecodeQtys skips items with the
// other name, so template ids are not taken for type ids.
QString KeyField(int AMode) { return AMode == 1 ? QStringLiteral("doc_type_id") : QStringLiteral("report_id"); }

// Items separated by the delimiter, each possibly in double quotes with inner quotes doubled.
QStringList SplitQuoted(const QString &AText)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = AText.size();
    while (i < n) {
        QString item;
        // Inside quotes a delimiter is ordinary text and a doubled quote stands for one: "a""b"
        // gives a"b. Without a closing quote the item runs to the end of the text.
        if (AText[i] == u'"') {
            ++i;
            while (i < n) {
                if (AText[i] == u'"') {
                    if (i + 1 < n && AText[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += AText[i++];
            }
            // Text between the closing quote and the next delimiter still belongs to the item.
            while (i < n && AText[i] != kItemDelimiter)
                item += AText[i++];
        } else {
            while (i < n && AText[i] != kItemDelimiter)
                item += AText[i++];
        }
        out << item;
        // At the end of the text this steps past n, which the loop condition allows. Two
        // delimiters in a row give an empty item, but one at the very end adds none.
        ++i; // the delimiter
    }
    return out;
}

} // namespace

QString TfrmAskRepCopies::EncodeQtys(int AMode, const QHash<qint64, int> &AQtys)
{
    QList<qint64> keys = AQtys.keys();
    // A hash has no fixed order; sorting makes equal quantities always give the same stored text.
    std::sort(keys.begin(), keys.end());
    QStringList items;
    for (qint64 k : keys) {
        // One copy is the default and is not stored, so a missing key means 1 when the text is
        // read back.
        if (AQtys.value(k) == 1)
            continue;
        QString item = KeyField(AMode) + u'=' + QString::number(k) + kValueSeparator + QString::number(AQtys.value(k));
        item.replace(u'"', QStringLiteral("\"\""));
        items << u'"' + item + u'"';
    }
    return items.join(kItemDelimiter);
}

QHash<qint64, int> TfrmAskRepCopies::DecodeQtys(int AMode, const QString &AText)
{
    QHash<qint64, int> out;
    const QString prefix = KeyField(AMode) + u'=';
    for (const QString &item : SplitQuoted(AText)) {
        const qsizetype sep = item.indexOf(kValueSeparator);
        // Items without a separator or with another field name are skipped, so a damaged item does
        // not spoil the rest.
        if (sep < 0 || !item.startsWith(prefix))
            continue;
        bool okKey = false, okQty = false;
        // The key is what lies between the prefix and the separator. In "report_id=15", #8, "3"
        // the prefix has 10 characters and the separator is at 12, so mid(10, 2) gives 15, and the
        // rest gives 3.
        const qint64 key = item.mid(prefix.size(), sep - prefix.size()).toLongLong(&okKey);
        const int qty = item.mid(sep + 1).toInt(&okQty);
        // A quantity that is not a number counts as 1, so it is not kept.
        if (okKey && okQty && qty != 1)
            out.insert(key, std::clamp(qty, 0, 10));
    }
    return out;
}

TfrmAskRepCopies::TfrmAskRepCopies(const QList<TBillPackRow> &ARows, int AMode, const QHash<qint64, int> &ACopies,
                                   QWidget *AParent)
    : QDialog(AParent), FRows(ARows)
{
    setWindowTitle(QStringLiteral("Укажите кол-во копий для документов"));
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Определить кол-во копий документов по:"), this));
    cbmMode = new QComboBox(this);
    cbmMode->addItems({QStringLiteral("шаблону документа"), QStringLiteral("типу документа")});
    bar->addWidget(cbmMode);
    bar->addStretch();
    lay->addLayout(bar);
    vstCopies = new QTableWidget(this);
    vstCopies->setColumnCount(2);
    vstCopies->verticalHeader()->hide();
    vstCopies->horizontalHeader()->setStretchLastSection(false);
    vstCopies->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    vstCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    lay->addWidget(vstCopies);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    int mode = AMode;
    // A negative mode asks for the remembered settings, and ACopies is then not used. With a mode
    // given, nothing is read from or written to the config.
    FRemember = AMode < 0;
    if (FRemember) {
        TGlobalConfig *cfg = GlobalConfig();
        mode = cfg ? cfg->ReadInteger(kCopiesSection, QStringLiteral("Mode"), 0) : 0;
        // Both modes are loaded, so switching the combo box later shows the remembered quantities
        // of the other one without reading again.
        for (int m : {0, 1})
            if (cfg)
                FCopies[m] = DecodeQtys(m, cfg->ReadString(kCopiesSection + QString::number(m), QStringLiteral("Qtys"), {}));
    }
    // A mode outside the list is taken as its nearest item.
    mode = std::clamp(mode, 0, 1);
    // The mode must already be clamped here, as FCopies has just two elements.
    if (!FRemember)
        FCopies[mode] = ACopies;
    // Set before the signal is connected, so the table is filled once, by the explicit call to
    // Fill.
    cbmMode->setCurrentIndex(mode);
    connect(cbmMode, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
    Fill();
    resize(460, 300);
}

int TfrmAskRepCopies::Mode() const { return cbmMode->currentIndex(); }

// Rebuilds the table for the mode now chosen. FShownMode still names the mode whose rows are in
// the table, so these must be read before they are removed. On the first call it is -1 and nothing
// is saved; otherwise the empty table would wipe the quantities just loaded.
void TfrmAskRepCopies::Fill()
{
    // Keep what was typed in the mode left.
    if (FShownMode >= 0) {
        FCopies[FShownMode] = Copies();
    }
    FShownMode = Mode();
    const bool byType = FShownMode == 1;
    vstCopies->setHorizontalHeaderLabels(
        {byType ? QStringLiteral("Тип документа") : QStringLiteral("Шаблон документа"), QStringLiteral("Кол-во")});
    vstCopies->setRowCount(0);
    QList<qint64> keys;
    for (const TBillPackRow &r : FRows) {
        const qint64 key = byType ? r.DocTypeId : r.ReportId;
        // Several documents may share a template or type: three with template 15 give one row,
        // named after the first of them. Documents with id 0 get no row, so no quantity can be set
        // for them here.
        if (key == 0 || keys.contains(key))
            continue;
        keys << key;
        const int row = vstCopies->rowCount();
        vstCopies->insertRow(row);
        auto *item = new QTableWidgetItem(byType ? r.DocTypeName : r.ReportName);
        // The id travels with the item, because sorting breaks the link between row number and the
        // order of FRows.
        item->setData(Qt::UserRole, key);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        vstCopies->setItem(row, 0, item);
        auto *spin = new QSpinBox(vstCopies);
        spin->setRange(0, 10);
        // A key without an entry shows one copy, matching Copies, which leaves ones out.
        spin->setValue(FCopies[FShownMode].value(key, 1));
        vstCopies->setCellWidget(row, 1, spin);
    }
    // Sorted after filling, so rows are not moved while their items and spin boxes are still being
    // set.
    vstCopies->sortItems(0);
}

// OK, Cancel and closing the window all end in done, so the mode is remembered in each case, the
// quantities on OK alone.
void TfrmAskRepCopies::done(int R)
{
    TGlobalConfig *cfg = FRemember ? GlobalConfig() : nullptr;
    if (cfg) {
        const int mode = Mode();
        if (R == QDialog::Accepted) {
            // The shown keys take their new quantities; keys of documents not shown now stay.
            QHash<qint64, int> qtys = FCopies[mode];
            // The shown keys are removed first because Copies omits quantities of 1. With {15: 3,
            // 20: 2} remembered and only 15 shown and set back to 1, merging alone would keep 15:
            // 3; this way {20: 2} remains.
            for (int r = 0; r < vstCopies->rowCount(); ++r)
                qtys.remove(vstCopies->item(r, 0)->data(Qt::UserRole).toLongLong());
            const QHash<qint64, int> shown = Copies();
            for (auto it = shown.begin(); it != shown.end(); ++it)
                qtys.insert(it.key(), it.value());
            cfg->WriteString(kCopiesSection + QString::number(mode), QStringLiteral("Qtys"), EncodeQtys(mode, qtys));
        }
        cfg->WriteInteger(kCopiesSection, QStringLiteral("Mode"), mode);
    }
    QDialog::done(R);
}

QHash<qint64, int> TfrmAskRepCopies::Copies() const
{
    QHash<qint64, int> out;
    for (int r = 0; r < vstCopies->rowCount(); ++r) {
        const auto *spin = qobject_cast<QSpinBox *>(vstCopies->cellWidget(r, 1));
        // A missing key means one copy, while 0 is a real entry and must be returned.
        if (spin && spin->value() != 1)
            out.insert(vstCopies->item(r, 0)->data(Qt::UserRole).toLongLong(), spin->value());
    }
    return out;
}

// ARow is the row as sorted on screen, not an index into FRows. The spin box limits AQty to 0..10,
// and a row without a spin box is ignored.
void TfrmAskRepCopies::SetQty(int ARow, int AQty)
{
    if (auto *spin = qobject_cast<QSpinBox *>(vstCopies->cellWidget(ARow, 1)))
        spin->setValue(AQty);
}

// ---- test address of the queued mailing ----

TfrmSendBillsJTParams::TfrmSendBillsJTParams(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Параметры рассылки счетов"));
    auto *lay = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Для выделенных документов будут сформированы печатные версии (файлы). "
                                           "Затем документы будут добавлены в очередь на рассылку"),
                            this);
    text->setWordWrap(true);
    lay->addWidget(text);
    auto *row = new QHBoxLayout;
    chkTestSending = new QCheckBox(QStringLiteral("Тестовая рассылка:"), this);
    chkTestSending->setToolTip(QStringLiteral("Рассылать письма на указанный e-mail (вместо e-mail клиента)"));
    edTestEMail = new QLineEdit(this);
    edTestEMail->setEnabled(false);
    row->addWidget(chkTestSending);
    row->addWidget(edTestEMail, 1);
    lay->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // Ticking the box brings back the last stored address; unticking stores the typed one before
    // the field is cleared, so toggling does not lose it.
    connect(chkTestSending, &QCheckBox::toggled, this, [this](bool On) {
        if (On) {
            edTestEMail->setText(StoredTestEmail());
        } else {
            StoreTestEmail(edTestEMail->text().trimmed());
            edTestEMail->clear();
        }
        // Must come before setFocus, since a disabled field cannot take the focus.
        edTestEMail->setEnabled(On);
        if (On)
            edTestEMail->setFocus();
    });
    setFixedWidth(420);
}

QString TfrmSendBillsJTParams::TestEmail() const
{
    // An empty result means no test mailing. After OK a ticked box always gives a non-empty
    // address, as done refuses an empty one.
    return chkTestSending->isChecked() ? edTestEMail->text().trimmed() : QString();
}

void TfrmSendBillsJTParams::done(int R)
{
    if (R == QDialog::Accepted && chkTestSending->isChecked() && edTestEMail->text().trimmed().isEmpty()) {
        MsgError(this, QStringLiteral("Укажите тестовый e-mail"));
        edTestEMail->setFocus();
        // Returning without QDialog::done keeps the dialog open for another try. Cancel is not
        // checked and does not store the address.
        return;
    }
    if (R == QDialog::Accepted && chkTestSending->isChecked())
        StoreTestEmail(edTestEMail->text().trimmed());
    QDialog::done(R);
}

QString TfrmSendBillsJTParams::StoredTestEmail() const
{
    TGlobalConfig *cfg = GlobalConfig();
    return cfg ? cfg->ReadString(QStringLiteral("TfrmSendBillsJTParams"), QStringLiteral("edTestEMail"), {}) : QString();
}

void TfrmSendBillsJTParams::StoreTestEmail(const QString &AEmail) const
{
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteString(QStringLiteral("TfrmSendBillsJTParams"), QStringLiteral("edTestEMail"), AEmail);
}

// ---- the pack ----

TfrmBillPack::TfrmBillPack(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Пакетная обработка документов"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cbClientGroup = new QComboBox(this);
    // Id 0 stands for all groups. It is the first item, which Preload also falls back to. The
    // constructor loads no documents; they come with Preload or the first filter change.
    cbClientGroup->addItem(QStringLiteral("( все )"), qint64(0));
    for (const auto &g : TBillPackData::ClientGroups(CurrentDBConnection()))
        cbClientGroup->addItem(g.Name, g.Id);
    form->addRow(QStringLiteral("Группа клиентов:"), cbClientGroup);
    edMonth = new QDateEdit(QDate::currentDate(), this);
    edMonth->setDisplayFormat(QStringLiteral("MM.yyyy"));
    edMonth->setCalendarPopup(true);
    form->addRow(QStringLiteral("Период документов:"), edMonth);
    lay->addLayout(form);
    vstBills = new QTableWidget(this);
    vstBills->setColumnCount(2);
    vstBills->setHorizontalHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Документ")});
    vstBills->verticalHeader()->hide();
    vstBills->horizontalHeader()->setStretchLastSection(true);
    vstBills->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstBills->setSelectionBehavior(QAbstractItemView::SelectRows);
    lay->addWidget(vstBills, 1);
    lblCount = new QLabel(this);
    lay->addWidget(lblCount);
    auto *buttons = new QHBoxLayout;
    btnPrint = new QPushButton(QStringLiteral("Печать пакетом..."), this);
    btnExport = new QPushButton(QStringLiteral("Экспорт в файлы"), this);
    btnSend = new QPushButton(QStringLiteral("Сформировать задание на рассылку"), this);
    auto *btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton *b : {btnPrint, btnExport, btnSend})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    lay->addLayout(buttons);
    // Wraps a method as a slot that lets none of these exceptions out into Qt's event loop. EAbort
    // is a deliberate stop and is swallowed without a message; the others are shown. Direct calls,
    // such as Reload from Preload, are not wrapped, so their errors reach the caller.
    auto guarded = [this](void (TfrmBillPack::*F)()) {
        return [this, F] {
            try {
                (this->*F)();
            } catch (const EAbort &) {
            } catch (const Exception &e) {
                MsgError(this, e.Message());
            } catch (const std::exception &e) {
                MsgError(this, QString::fromUtf8(e.what()));
            }
        };
    };
    connect(btnPrint, &QPushButton::clicked, this, guarded(&TfrmBillPack::acPrintExecute));
    connect(btnExport, &QPushButton::clicked, this, guarded(&TfrmBillPack::acExportExecute));
    connect(btnSend, &QPushButton::clicked, this, guarded(&TfrmBillPack::acSendExecute));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after both filters have their initial values, so building the dialog causes no
    // reload.
    connect(cbClientGroup, &QComboBox::currentIndexChanged, this, guarded(&TfrmBillPack::Reload));
    connect(edMonth, &QDateEdit::dateChanged, this, guarded(&TfrmBillPack::Reload));
    // Failures are reported before the preview, so they are seen even when no page was made and no
    // window opens.
    ShowPack = [this](const TrPreparedPages &Pack, const QStringList &Failed) {
        if (!Failed.isEmpty())
            MsgError(this, QStringLiteral("Не напечатаны документы (%1):\n%2").arg(Failed.size()).arg(Failed.join(u'\n')));
        if (Pack.Count() == 0)
            return;
        auto *w = new TrPreviewWindow(Pack, QStringLiteral("Пакет документов"), this);
        // The window is created on the heap and deletes itself when closed, because a handler set
        // in OnShowPreview may return while it is still open.
        w->setAttribute(Qt::WA_DeleteOnClose);
        if (TDR::OnShowPreview())
            TDR::OnShowPreview()(w);
        else
            w->exec();
    };
    // Mode -1 makes the dialog start from the remembered settings, whatever the caller passes. On
    // Cancel, Mode and Copies stay untouched and false is returned.
    AskCopies = [](QWidget *Owner, const QList<TBillPackRow> &Rows, int &Mode, QHash<qint64, int> &Copies) {
        // The remembered mode and quantities of the user.
        TfrmAskRepCopies dlg(Rows, -1, Copies, Owner);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        Mode = dlg.Mode();
        Copies = dlg.Copies();
        return true;
    };
    resize(620, 440);
}

void TfrmBillPack::Preload(qint64 AClientGroupId, const QDate &AMonth)
{
    // Without the blockers each setter could start a reload of its own, the first with the old
    // month. The single Reload below sees both new values.
    const QSignalBlocker b1(cbClientGroup), b2(edMonth);
    const int i = cbClientGroup->findData(AClientGroupId);
    // findData gives -1 for an unknown group, which then becomes item 0, all groups.
    cbClientGroup->setCurrentIndex(i < 0 ? 0 : i);
    edMonth->setDate(AMonth);
    Reload();
}

void TfrmBillPack::Reload()
{
    // Only month and year of the field count. For a day in April the range starts on 1 April; a
    // month later is 1 May, and one day less is 30 April, so month lengths and leap years come out
    // right.
    const QDate d = edMonth->date();
    const QDate from(d.year(), d.month(), 1);
    FBills = TBillPackData::GroupBills(CurrentDBConnection(), cbClientGroup->currentData().toLongLong(), from,
                                       from.addMonths(1).addDays(-1));
    // Row r shows FBills[r], and Ids relies on this, so the table must not be sorted on its own.
    vstBills->setRowCount(int(FBills.size()));
    for (int r = 0; r < FBills.size(); ++r) {
        vstBills->setItem(r, 0, new QTableWidgetItem(FBills[r].Client));
        vstBills->setItem(r, 1, new QTableWidgetItem(FBills[r].Name));
    }
    vstBills->resizeColumnToContents(0);
    lblCount->setText(QStringLiteral("Документов: %1").arg(FBills.size()));
    // With no documents found there is nothing to act on, so the three actions are switched off
    // until a reload finds some.
    for (QPushButton *b : {btnPrint, btnExport, btnSend})
        b->setEnabled(!FBills.isEmpty());
}

QList<qint64> TfrmBillPack::Ids() const
{
    // The selected documents, else all of them.
    QList<qint64> out;
    const auto rows = vstBills->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows)
        out << FBills.value(i.row()).BillId;
    // Sorted by id, so the result does not depend on the order in which the rows were selected.
    // When nothing is selected, the list keeps the order of FBills.
    std::sort(out.begin(), out.end());
    if (out.isEmpty())
        for (const auto &b : FBills)
            out << b.BillId;
    return out;
}

void TfrmBillPack::acPrintExecute()
{
    TBillsPrinter p;
    p.AskCopies = AskCopies;
    // A false result ends the action with no preview and no list of failed documents.
    if (!p.PrintBills(this, Ids()))
        return;
    if (ShowPack)
        ShowPack(p.Pack(), p.Failed());
}

void TfrmBillPack::acExportExecute()
{
    TBillsExporter e;
    // The summary is replaced only if a function was set here; otherwise the exporter keeps its
    // own. acSendExecute treats its two functions the same way.
    if (ShowExportSummary)
        e.ShowSummary = ShowExportSummary;
    e.ExportBills(this, Ids());
}

void TfrmBillPack::acSendExecute()
{
    TBillsSenderJT s;
    if (ShowExportSummary)
        s.ShowSummary = ShowExportSummary;
    if (AskSendParams)
        s.AskSendParams = AskSendParams;
    s.SendBillsJT(this, Ids());
}
