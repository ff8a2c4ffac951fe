/*
 * Implements two editors on the shared reference form, one for the entry types of a document and
 * one for the document types. Both create their controls in the constructor and bind them by field
 * name in BindFields, and the base class then moves values between controls and record. The unit
 * name of an entry type is the exception: AfterLoad fills and selects its combo box, and
 * BeforePost writes the choice back. The document type editor adds checks before saving and a key
 * filter on its registration field.
 */
#include "references/doc_type_editor.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

// A container passed in is used as it is; without one it is looked up by name, which throws when
// there is none.
TfrmBillEntryType::TfrmBillEntryType(QWidget *AOwner, TbuDataContainer *AContainer)
    : TRefEditorForm(AOwner, AContainer ? AContainer : DataModuleContainer(AOwner, QStringLiteral("bill_entry_types")),
                     sqoCommit)
{
    setObjectName(QStringLiteral("frmBillEntryType"));
    setMinimumWidth(420);
    PageControl->tabBar()->hide();
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edName = Make<QLineEdit>(body, "edName");
    edCode = Make<QLineEdit>(body, "edCode");
    edSign = Make<QDoubleSpinBox>(body, "edSign");
    edSign->setDecimals(0);
    edSign->setRange(-1, 1);
    // With a step of 2 the arrows go straight from -1 to 1 and back. From 0 a step up would reach
    // 2 and is held at 1.
    edSign->setSingleStep(2);
    edExportCode = Make<QLineEdit>(body, "edExportCode");
    cbxCompany = Make<QComboBox>(body, "cbxCompany");
    edBindOrder = Make<QDoubleSpinBox>(body, "edBindOrder");
    edBindOrder->setDecimals(0);
    // The spin box's default range of 0 to 99.99 would cut off larger and negative order numbers.
    edBindOrder->setRange(-1e9, 1e9);
    cbBillEntryTypeCat = Make<QComboBox>(body, "cbBillEntryTypeCat");
    edFieldStats = Make<QLineEdit>(body, "edFieldStats");
    cbxValueName = Make<QComboBox>(body, "cbxValueName");
    lblValueName = Make<QLabel>(body, "lblValueName");
}

void TfrmBillEntryType::BindFields()
{
    QFormLayout *rows = MainRows();
    // BindRow adds each row as it is called, so the array order is the order on screen.
    const std::pair<const char *, QWidget *> binds[] = {
        {"name", edName}, {"code", edCode}, {"sign", edSign}, {"export_code", edExportCode}, {"$company", cbxCompany},
        {"bind_order", edBindOrder}, {"$bill_entry_type_cat", cbBillEntryTypeCat}, {"field_stats", edFieldStats}};
    for (const auto &[field, control] : binds)
        BindRow(rows, QString::fromLatin1(field), control);
    // This combo box gets no wrapper, so LoadValues and SaveValues pass it by; AfterLoad and
    // BeforePost do that work.
    rows->addRow(lblValueName, cbxValueName);
}

void TfrmBillEntryType::AfterLoad()
{
    // Every unit known now, in the list's order.
    cbxValueName->clear();
    if (TbuDataContainer *units = FContainer->Database()->FindContainer(QStringLiteral("bet_value_types"))) {
        // Checked up before reading, so that the list is built from loaded rows.
        units->SQLCheckUp(true, true);
        TbuField *name = units->FieldByName(u"short_name");
        for (TbuRecord r : *units->Records())
            cbxValueName->addItem(name->GetAsString(r));
    }
    TbuField *value = FContainer->FieldByName(u"value_name");
    // Index -1 leaves the box without a choice, both for a null value and for a name findText does
    // not find in the list.
    cbxValueName->setCurrentIndex(value->IsNull(FRecord) ? -1 : cbxValueName->findText(value->GetAsString(FRecord)));
    // Without BindRow the caption, hint, buddy and required mark have to be set by hand.
    lblValueName->setText(FieldCaptionText(value, false));
    lblValueName->setToolTip(value->Hint().isEmpty() ? FieldCaptionText(value, false) : value->Hint());
    lblValueName->setBuddy(cbxValueName);
    if (value->HasOption(ffuRequired))
        AddRequiredMark(lblValueName);
    if (edName->isEnabled())
        edName->setFocus();
}

// Runs after the bound values are saved and before the post, so the unit name goes out with the
// same row. No choice or an empty text is stored as null.
void TfrmBillEntryType::BeforePost()
{
    // The unit code (value_type) stays as it is.
    TbuField *value = FContainer->FieldByName(u"value_name");
    if (cbxValueName->currentIndex() < 0 || cbxValueName->currentText().isEmpty())
        value->SetNull(FRecord);
    else
        value->SetAsString(FRecord, cbxValueName->currentText());
}

// ---- document type ----

TfrmDocTypes::TfrmDocTypes(QWidget *AOwner)
    : TRefEditorForm(AOwner, DataModuleContainer(AOwner, QStringLiteral("doc_types")), sqoCommit)
{
    setObjectName(QStringLiteral("frmDocTypes"));
    setMinimumWidth(520);
    PageControl->setTabText(PageControl->indexOf(tsMain), QStringLiteral("Основные"));
    tsExtra = new QWidget(PageControl);
    tsExtra->setObjectName(QStringLiteral("tsExtra"));
    // BindFields relies on this layout: RowsOn nests its rows in it, and the cast that adds the
    // stretch expects a QVBoxLayout.
    new QVBoxLayout(tsExtra);
    PageControl->addTab(tsExtra, QStringLiteral("Дополнительно"));
    QWidget *body = MainRows()->parentWidget();
    cbDocGroups = Make<QComboBox>(body, "cbDocGroups");
    edName = Make<QLineEdit>(body, "edName");
    edCode = Make<QLineEdit>(body, "edCode");
    edExportCode = Make<QLineEdit>(body, "edExportCode");
    edDoRegAccTypes = Make<QLineEdit>(body, "edDoRegAccTypes");
    // Sends the field's key presses through eventFilter, where AcceptRegAccKey judges them.
    edDoRegAccTypes->installEventFilter(this);
    edRoundLen = Make<QDoubleSpinBox>(body, "edRoundLen");
    edRoundLen->setDecimals(0);
    edRoundLen->setRange(0, 10);
    memRemark = Make<QPlainTextEdit>(body, "memRemark");
    memRemark->setFixedHeight(56);
    cpbColor = Make<TColorPickerButton>(body, "cpbColor");
    chkNeedCorr = Make<QCheckBox>(body, "chkNeedCorr");
    chkHideBillList = Make<QCheckBox>(body, "chkHideBillList");
    chkUseDocNo = Make<QCheckBox>(body, "chkUseDocNo");
    chkCheckPayment = Make<QCheckBox>(body, "chkCheckPayment");
    chkAddExportPrefix = Make<QCheckBox>(body, "chkAddExportPrefix");
    chkNoCreateZeros = Make<QCheckBox>(body, "chkNoCreateZeros");
    chkContractSameCode = Make<QCheckBox>(body, "chkContractSameCode");
    chkCanReturned = Make<QCheckBox>(body, "chkCanReturned");
    edExportAllowedChars = Make<QLineEdit>(tsExtra, "edExportAllowedChars");
    edExportMaxLength = Make<QDoubleSpinBox>(tsExtra, "edExportMaxLength");
    edExportMaxLength->setDecimals(0);
    edExportMaxLength->setRange(0, 100);
}

void TfrmDocTypes::BindFields()
{
    QFormLayout *rows = MainRows();
    const std::pair<const char *, QWidget *> binds[] = {
        {"$doc_group_name", cbDocGroups}, {"name", edName},         {"code", edCode},       {"export_code", edExportCode},
        {"do_reg_acc_types", edDoRegAccTypes}, {"round_len", edRoundLen}, {"remark", memRemark}, {"color", cpbColor}};
    for (const auto &[field, control] : binds)
        BindRow(rows, QString::fromLatin1(field), control);
    const std::pair<const char *, QWidget *> checks[] = {
        {"need_corr", chkNeedCorr},           {"hide_bill_list", chkHideBillList},
        {"use_doc_no", chkUseDocNo},          {"check_payment", chkCheckPayment},
        {"add_export_prefix", chkAddExportPrefix}, {"no_create_zeros", chkNoCreateZeros},
        {"contract_same_code", chkContractSameCode}, {"can_returned", chkCanReturned}};
    for (const auto &[field, control] : checks)
        BindCheck(rows, QString::fromLatin1(field), control);
    QFormLayout *extra = RowsOn(tsExtra);
    BindRow(extra, QStringLiteral("export_allowed_chars"), edExportAllowedChars);
    BindRow(extra, QStringLiteral("export_max_length"), edExportMaxLength);
    // Added after the rows, the stretch takes the spare height below them and keeps them at the
    // top.
    static_cast<QVBoxLayout *>(tsExtra->layout())->addStretch(1);
}

void TfrmDocTypes::AfterLoad()
{
    if (edName->isEnabled())
        edName->setFocus();
}

// Both checks throw before SaveValues, so the record is still untouched when the dialog stays
// open. The name is trimmed first, so blanks alone do not pass.
void TfrmDocTypes::CheckBeforePost()
{
    TDataWrapper *group = FWrappers->WrapperByField(QStringLiteral("$doc_group_name"));
    if (!group || group->IsNull())
        throw Exception(QStringLiteral("Выберите группу документов"));
    if (edName->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Укажите имя!"));
}

// Key is both input and output: a Latin lower case letter is raised before the tests. With Current
// "PD", 'a' becomes 'A' and is accepted, 'd' becomes 'D' and is refused as a repeat, and 'x' is
// refused as not in the set.
bool TfrmDocTypes::AcceptRegAccKey(const QString &Current, QChar &Key)
{
    if (Key == QChar(u'\b'))
        return true;
    if (Key >= u'a' && Key <= u'z')
        Key = Key.toUpper();
    if (!QStringLiteral("PDAF").contains(Key))
        return false;
    return !Current.contains(Key);
}

bool TfrmDocTypes::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edDoRegAccTypes && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Editing keys and keys without a single printable character are not letters to judge, so
        // they take the normal path.
        if (key->text().size() != 1 || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
            || !key->text().at(0).isPrint())
            return TRefEditorForm::eventFilter(Watched, Event);
        QChar ch = key->text().at(0);
        // What is selected is replaced, so it does not count as present.
        QString rest = edDoRegAccTypes->text();
        // With "PD" in the field and "D" selected, typing 'd' is tested against "P" and accepted.
        if (edDoRegAccTypes->hasSelectedText())
            rest.remove(edDoRegAccTypes->selectionStart(), edDoRegAccTypes->selectedText().size());
        if (!AcceptRegAccKey(rest, ch)) {
            QApplication::beep();
            // Returning true swallows the event, so the refused character never reaches the edit.
            return true;
        }
        // The edit would insert the letter as typed, so the raised one is inserted here, replacing
        // any selection, and the event is swallowed.
        if (ch != key->text().at(0)) {
            edDoRegAccTypes->insert(QString(ch));
            return true;
        }
    }
    return TRefEditorForm::eventFilter(Watched, Event);
}
