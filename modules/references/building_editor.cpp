/*
 * Builds the edit form for one building record on top of the shared reference editor. The
 * constructor creates the controls, BindFields ties them to container fields, and AfterLoad fills
 * the classifier and parameter pages once the record is known. When the dialog closes with OK,
 * CheckBeforePost validates those two pages and WriteDependents saves them under the posted
 * building's id. AfterLoad therefore has to run before the two saving steps, which use the editors
 * it creates.
 */
#include "references/building_editor.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "ui/class_registry.h"
#include "ui/data_wrappers.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

// The owner must be a data frame with a container, otherwise OwnerFrameContainer throws before the
// form is built. The base Save clears sqoCommit before it posts, so the commit waits until
// WriteDependents is done.
TfrmKnownBuilding::TfrmKnownBuilding(QWidget *AOwner)
    : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner), TSQLQueryOptions(sqoReselect) | sqoCommit)
{
    setObjectName(QStringLiteral("frmKnownBuilding"));
    setMinimumWidth(520);
    // Controls are created on the scrolled body, because BindRow gives each label the parent of
    // its control.
    QWidget *body = MainRows()->parentWidget();
    cbBuildingType = Make<QComboBox>(body, "cbBuildingType");
    edName = Make<QLineEdit>(body, "edName");
    edShortName = Make<QLineEdit>(body, "edShortName");
    edAddress = Make<QLineEdit>(body, "edAddress");
    edAddress2 = Make<QLineEdit>(body, "edAddress2");
    btnAddress = Make<QToolButton>(body, "btnAddress");
    btnAddress2 = Make<QToolButton>(body, "btnAddress2");
    edFloorsCnt = Make<QDoubleSpinBox>(body, "edFloorsCnt");
    edEntrCnt = Make<QDoubleSpinBox>(body, "edEntrCnt");
    for (QDoubleSpinBox *e : {edFloorsCnt, edEntrCnt}) {
        e->setDecimals(0);
        e->setRange(0, 1000);
    }
    // The pages show when classifiers or parameters are defined for buildings.
    tsClassifier = new QWidget(PageControl);
    tsClassifier->setObjectName(QStringLiteral("tsClassifier"));
    PageControl->addTab(tsClassifier, QStringLiteral("Классификатор"));
    PageControl->setTabVisible(PageControl->indexOf(tsClassifier), false);
    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), false);
    PageControl->tabBar()->hide();
}

void TfrmKnownBuilding::BindFields()
{
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    BindRow(rows, QStringLiteral("$building_type_name"), cbBuildingType);
    BindRow(rows, QStringLiteral("name"), edName);
    BindRow(rows, QStringLiteral("short_name"), edShortName);
    const std::tuple<const char *, QLineEdit *, QToolButton *> addresses[] = {{"address", edAddress, btnAddress},
                                                                               {"address2", edAddress2, btnAddress2}};
    // BindRow takes one control per row, so the address rows are put together by hand: the edit
    // and its button share a box. Label and box are hidden together when the container lacks the
    // field.
    for (const auto &[field, edit, button] : addresses) {
        auto *box = new QWidget(body);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        l->addWidget(edit, 1);
        button->setText(QStringLiteral("…"));
        l->addWidget(button);
        auto *label = new QLabel(body);
        label->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(field));
        rows->addRow(label, box);
        if (FContainer->FindField(QString::fromLatin1(field)))
            FWrappers->CreateAddressWrapper(QString::fromLatin1(field), edit, label, button);
        else {
            label->hide();
            box->hide();
        }
    }
    BindRow(rows, QStringLiteral("floors_cnt"), edFloorsCnt);
    BindRow(rows, QStringLiteral("entrances_cnt"), edEntrCnt);
}

TfrmKnownBuilding::~TfrmKnownBuilding() = default;

// Answers 0 for a null record, an absent field or a null value.
qint64 TfrmKnownBuilding::BuildingId(TbuRecord R) const
{
    TbuField *f = R ? FContainer->FindField(u"known_building_id") : nullptr;
    return f && !f->IsNull(R) ? f->AsInt64(R) : 0;
}

void TfrmKnownBuilding::AfterLoad()
{
    const qint64 id = BuildingId(FRecord);
    FClassifier = TClassifierLinksEditor::CreateFrameForKnownBuilding(this, tsClassifier, id);
    const bool classifiers = TClassifierLinksEditor::Init(FClassifier.get());
    PageControl->setTabVisible(PageControl->indexOf(tsClassifier), classifiers);
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
    // The parameters editor may be null; its page then stays hidden.
    if (FEntityParams)
        TEntityParamsEditor::Load(FEntityParams, id);
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), FEntityParams != nullptr);
    // AddHistoryPage comes after this line because it may show the tab bar again, which this line
    // would otherwise hide.
    PageControl->tabBar()->setVisible(classifiers || FEntityParams);
    AddHistoryPage();
    edName->setFocus();
}

void TfrmKnownBuilding::CheckBeforePost()
{
    TClassifierLinksEditor::Check(FClassifier.get());
    TEntityParamsEditor::Check(FEntityParams);
}

// The id is read from the posted record, since Save moves FRecord to it after the commit. An
// exception here undoes the building row too.
void TfrmKnownBuilding::WriteDependents(TbuRecord APosted)
{
    // Inside the building's transaction: the one commit covers them.
    const qint64 id = BuildingId(APosted);
    TClassifierLinksEditor::Save(FClassifier.get(), id, false);
    TEntityParamsEditor::Save(FEntityParams, id, false);
}

void RegisterBuildingEditor()
{
    TbvxClassRegistry::Register<TfrmKnownBuilding>();
}
