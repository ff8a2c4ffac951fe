/*
 * Edits one state of a resource: its code, name, four check marks and the resource types it
 * applies to. The types are kept in the wire_types field as codes written one after another with
 * no separator, and an empty field means all types. AfterLoad turns that text into a radio choice
 * and a checked list, and BeforePost turns them back. CheckBeforePost guards the one combination
 * that would change meaning on the way, the restricted choice with nothing checked.
 */
#include "references/wire_state_editor.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "ui/class_registry.h"
#include "ui/data_wrappers.h"

#include <QCheckBox>
#include <QCollator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>

// Works on the container of the owner's frame when there is one, and otherwise takes
// wire_type_states from the data module.
TfrmWireState::TfrmWireState(QWidget *AOwner)
    : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner) ? OwnerFrameContainer(AOwner)
                                                         : DataModuleContainer(AOwner, QStringLiteral("wire_type_states")),
                     sqoCommit)
{
    setObjectName(QStringLiteral("frmWireState"));
    setMinimumWidth(460);
    PageControl->tabBar()->hide();
    QWidget *body = MainRows()->parentWidget();
    edStateId = Make<QLineEdit>(body, "edStateId");
    edStateId->setMaxLength(1);
    edName = Make<QLineEdit>(body, "edName");
    // Both radio buttons have the same parent, so Qt makes them exclusive. Any switch therefore
    // toggles rbAllTypes too, and one connection is enough.
    rbAllTypes = new QRadioButton(QStringLiteral("Использовать для всех типов ресурсов"), body);
    rbAllTypes->setObjectName(QStringLiteral("rbAllTypes"));
    rbSomeTypes = new QRadioButton(QStringLiteral("Использовать это состояние для следующих типов ресурсов"), body);
    rbSomeTypes->setObjectName(QStringLiteral("rbSomeTypes"));
    rbAllTypes->setChecked(true);
    lstWireTypes = Make<QListWidget>(body, "lstWireTypes");
    lstWireTypes->setMinimumHeight(120);
    chbIsEnable = new QCheckBox(QStringLiteral("Ресурс активен в этом состоянии"), body);
    chbIsEnable->setObjectName(QStringLiteral("chbIsEnable"));
    chbIsCharge = new QCheckBox(QStringLiteral("Начисляются периодические платежи (абон. плата)"), body);
    chbIsCharge->setObjectName(QStringLiteral("chbIsCharge"));
    chbIsInit = new QCheckBox(QStringLiteral("Используется при создании ресурса"), body);
    chbIsInit->setObjectName(QStringLiteral("chbIsInit"));
    chbLinkHrdw = new QCheckBox(QStringLiteral("Требуется запуск скрипта"), body);
    chbLinkHrdw->setObjectName(QStringLiteral("chbLinkHrdw"));
    // The check marks stay when the list is switched off.
    connect(rbAllTypes, &QRadioButton::toggled, this, [this] { UpdateTypesEnabled(); });
}

void TfrmWireState::BindFields()
{
    QFormLayout *rows = MainRows();
    // The key is offered only to a new state; an existing one keeps its code.
    if (IsInserting())
        BindRow(rows, QStringLiteral("state_id"), edStateId);
    else
        edStateId->hide();
    BindRow(rows, QStringLiteral("name"), edName);
    if (QLabel *l = qobject_cast<QLabel *>(rows->labelForField(edName)))
        l->setText(QStringLiteral("Название состояния"));
    // Added without binding, since no single control matches wire_types; AfterLoad and BeforePost
    // move its value.
    rows->addRow(rbAllTypes);
    rows->addRow(rbSomeTypes);
    rows->addRow(lstWireTypes);
    // The texts of the form, not the fields' captions.
    const std::pair<const char *, QCheckBox *> checks[] = {
        {"is_enable", chbIsEnable}, {"is_charge", chbIsCharge}, {"is_init", chbIsInit}, {"link_hrdw", chbLinkHrdw}};
    for (const auto &[field, check] : checks) {
        // Kept across BindCheck and put back, otherwise the field's caption could replace it.
        const QString text = check->text();
        BindCheck(rows, QString::fromLatin1(field), check);
        check->setText(text);
    }
}

void TfrmWireState::AfterLoad()
{
    const QString codes = FContainer->FieldByName(u"wire_types")->GetAsString(FRecord).trimmed();
    lstWireTypes->clear();
    if (TbuDataContainer *types = FContainer->Database()->FindContainer(QStringLiteral("wire_types"))) {
        types->SQLCheckUp(true, true);
        TbuField *code = types->FieldByName(u"wire_type"), *name = types->FieldByName(u"name");
        QList<QPair<QString, QString>> items;
        // Codes are trimmed because a fixed-width column may pad them with blanks.
        for (TbuRecord r : *types->Records())
            items << qMakePair(name->GetAsString(r), code->GetAsString(r).trimmed());
        QCollator collator;
        std::stable_sort(items.begin(), items.end(),
                         [&](const auto &A, const auto &B) { return collator.compare(A.first, B.first) < 0; });
        for (const auto &[text, c] : items) {
            auto *it = new QListWidgetItem(text, lstWireTypes);
            it->setData(Qt::UserRole, c);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // An empty code is excluded first, as contains() is true for an empty string. With
            // codes "aq", type q is checked and type w is not. Matching by substring needs codes
            // that are not part of one another, as single characters are.
            it->setCheckState(!c.isEmpty() && codes.contains(c) ? Qt::Checked : Qt::Unchecked);
        }
    }
    (codes.isEmpty() ? rbAllTypes : rbSomeTypes)->setChecked(true);
    // Called explicitly, since setChecked emits no signal when the button was already checked.
    UpdateTypesEnabled();
    if (edStateId->isVisible() && edStateId->isEnabled())
        edStateId->setFocus();
    else if (edName->isEnabled())
        edName->setFocus();
}

void TfrmWireState::UpdateTypesEnabled()
{
    const bool some = rbSomeTypes->isChecked();
    lstWireTypes->setEnabled(some);
    QPalette p = lstWireTypes->palette();
    // Taken from the form's palette, not the list's own, so the normal background comes back after
    // the grey one.
    p.setColor(QPalette::Base, palette().color(some ? QPalette::Base : QPalette::Button));
    lstWireTypes->setPalette(p);
}

// Codes follow the list's order by name. Marks count even while the list is disabled, so callers
// look at rbSomeTypes first.
QString TfrmWireState::CheckedTypes() const
{
    QString out;
    for (int i = 0; i < lstWireTypes->count(); ++i)
        if (lstWireTypes->item(i)->checkState() == Qt::Checked)
            out += lstWireTypes->item(i)->data(Qt::UserRole).toString();
    return out;
}

// Without this, a restricted state with no types would be stored as null and read back as valid
// for all.
void TfrmWireState::CheckBeforePost()
{
    if (rbSomeTypes->isChecked() && CheckedTypes().isEmpty())
        throw Exception(QStringLiteral("Укажите типы ресурсов"));
}

void TfrmWireState::BeforePost()
{
    TbuField *f = FContainer->FieldByName(u"wire_types");
    // Marks left under the "all types" choice are ignored and null is stored.
    const QString codes = rbSomeTypes->isChecked() ? CheckedTypes() : QString();
    if (codes.isEmpty())
        f->SetNull(FRecord);
    else
        f->SetAsString(FRecord, codes);
}

void RegisterWireStateEditor()
{
    TbvxClassRegistry::Register<TfrmWireState>();
}
