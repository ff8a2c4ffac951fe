/*
 * Drives a modal dialog over a pending insert or edit of one classifier element. The constructor
 * takes the pending record, fills the widgets from it and adds the side pages. From then on there
 * are two paths: plain fields wait in their widgets until SaveData copies them over, while the
 * parent and the binding go straight into the pending record and are then redrawn. Closing with OK
 * runs SaveData, which posts the record and saves its dependent rows as one unit; another result
 * cancels the pending edit.
 */
#include "parameters/classifier_element_editor.h"

#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/card_save.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/record_path.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QDoubleSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used when the caller already has a transaction open: rolling back to the savepoint undoes what
// this dialog wrote and leaves the caller's earlier work in place.
const char kSavepoint[] = "savepoint bvx_classifier_editor";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_classifier_editor";

// The anchor markup is what makes a QLabel emit linkActivated, so code that changes the text later
// has to keep the markup, as RefreshParents does.
QLabel *Link(const QString &Text, const QString &Hint, QWidget *Parent)
{
    auto *L = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(Text), Parent);
    L->setToolTip(Hint);
    L->setCursor(Qt::PointingHandCursor);
    return L;
}

// Trims the parts and drops blank ones: "a, ,b" gives a and b, and an empty string gives an empty
// list.
QStringList Items(const QString &S)
{
    QStringList Out;
    for (const QString &I : S.split(u','))
        if (!I.trimmed().isEmpty())
            Out << I.trimmed();
    return Out;
}

} // namespace

// The container must already be in a user insert or edit. Order matters below: the record is
// fetched before the pages, wrappers and displays that read it.
TfrmClassifier::TfrmClassifier(QWidget *AOwner, TbuDataContainer *AContainer)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer)
{
    setObjectName(QStringLiteral("frmClassifier"));
    setMinimumSize(417, 488);
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    auto *F = new QFormLayout;
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(F);
    lblName = new QLabel(tsMain);
    edName = new QLineEdit(tsMain);
    edName->setObjectName(QStringLiteral("edName"));
    F->addRow(lblName, edName);
    lblCode = new QLabel(tsMain);
    edCode = new QLineEdit(tsMain);
    edCode->setObjectName(QStringLiteral("edCode"));
    F->addRow(lblCode, edCode);
    auto *ParentRow = new QHBoxLayout;
    ParentRow->addWidget(new QLabel(QStringLiteral("Родительский элемент:"), tsMain), 1);
    lblChangeParent = Link(QStringLiteral("Изменить"), QStringLiteral("Изменить родительский элемент"), tsMain);
    lblRootParent = Link(QStringLiteral("Сделать корневой"), QStringLiteral("Сделать элемент корневым"), tsMain);
    ParentRow->addWidget(lblChangeParent);
    ParentRow->addWidget(lblRootParent);
    F->addRow(ParentRow);
    lbParents = new QListWidget(tsMain);
    lbParents->setObjectName(QStringLiteral("lbParents"));
    lbParents->setMaximumHeight(70);
    F->addRow(lbParents);
    lblPosition = new QLabel(tsMain);
    edPosition = new QDoubleSpinBox(tsMain);
    // Whole positions from 0 to 999999; a QDoubleSpinBox clamps values outside its range.
    edPosition->setDecimals(0);
    edPosition->setRange(0, 999999);
    F->addRow(lblPosition, edPosition);
    chkDisjoint = new QCheckBox(tsMain);
    chkDisjoint->setObjectName(QStringLiteral("chkDisjoint"));
    F->addRow(chkDisjoint);
    chkRequired = new QCheckBox(tsMain);
    chkRequired->setObjectName(QStringLiteral("chkRequired"));
    F->addRow(chkRequired);
    pnlBindingEdit = new QLabel(tsMain);
    pnlBindingEdit->setObjectName(QStringLiteral("pnlBindingEdit"));
    pnlBindingEdit->setFrameShape(QFrame::StyledPanel);
    F->addRow(new QLabel(QStringLiteral("Привязка:"), tsMain), pnlBindingEdit);
    pnlInduction = new QWidget(tsMain);
    auto *IR = new QHBoxLayout(pnlInduction);
    IR->setContentsMargins(0, 0, 0, 0);
    IR->addWidget(new QLabel(QStringLiteral("Распространяемость:"), pnlInduction));
    pnlInductionEdit = new QLabel(pnlInduction);
    pnlInductionEdit->setObjectName(QStringLiteral("pnlInductionEdit"));
    pnlInductionEdit->setFrameShape(QFrame::StyledPanel);
    IR->addWidget(pnlInductionEdit, 1);
    F->addRow(pnlInduction);
    lblRemark = new QLabel(tsMain);
    edRemark = new QPlainTextEdit(tsMain);
    F->addRow(lblRemark, edRemark);
    connect(lblChangeParent, &QLabel::linkActivated, this, [this] { lblChangeParentClick(); });
    connect(lblRootParent, &QLabel::linkActivated, this, [this] { lblRootParentClick(); });

    SetEditFormCaption(this, FContainer);
    // The record being typed into. After a successful post FRecord points to the posted record
    // instead.
    FRecord = FContainer->UserNewRecord();
    FAccessibleClassifiers = TframeClassifiers::GetAccessibleClassifiers();

    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    new QVBoxLayout(tsEntityParams);
    PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
    // Without a parameters editor the page is hidden but kept, so tsEntityParams stays valid, and
    // SaveData tests the pointer before using it.
    if (FEntityParams)
        FEntityParams->Load(FRecord);
    else
        PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), false);
    tsIncomp = new QWidget(PageControl);
    tsIncomp->setObjectName(QStringLiteral("tsIncomp"));
    new QVBoxLayout(tsIncomp);
    PageControl->addTab(tsIncomp, QStringLiteral("Несовместимость"));
    // The id as the pending record holds it now. SaveData reads it again from the posted record,
    // because an insert may not have its final id here.
    const qint64 Id = FContainer->FieldByName(u"classifier_id")->AsInt64(FRecord);
    FIncompatibility = TClassifierLinksEditor::CreateFrameForClassifierIncomp(this, tsIncomp, Id);
    // Init opens the frame and tells whether a root element is visible; with nothing to show the
    // tab stays hidden.
    PageControl->setTabVisible(PageControl->indexOf(tsIncomp), TClassifierLinksEditor::Init(FIncompatibility.get()));

    // Each wrapper ties a field to its widget and caption. LoadValues fills the widgets once here;
    // SaveValues goes the other way at the start of SaveData.
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    FWrappers->CreateWrapper(QStringLiteral("name"), edName, lblName);
    FWrappers->CreateWrapper(QStringLiteral("code"), edCode, lblCode);
    FWrappers->CreateWrapper(QStringLiteral("position"), edPosition, lblPosition);
    FWrappers->CreateWrapper(QStringLiteral("disjoint_childs"), chkDisjoint);
    FWrappers->CreateWrapper(QStringLiteral("required"), chkRequired);
    FWrappers->CreateWrapper(QStringLiteral("remark"), edRemark, lblRemark);
    FWrappers->LoadValues(FRecord);

    // The induction paths of the element, when the schema has them.
    TbuDBConnection *Conn = FContainer->Database() ? FContainer->Database()->DBConnection() : nullptr;
    // The query doubles as a probe of the schema: success, even with no rows, shows the induction
    // row, and an exception hides it.
    bool HasInduction = false;
    if (Conn) {
        try {
            auto R = Conn->Select(QStringLiteral("select induction_path_id from classifier_induction where classifier_id = :1 "
                                                 "order by induction_path_id"),
                                  {}, QVariantList{Id});
            HasInduction = true;
            while (!R->Eof()) {
                FInduction.push_back(R->GetAsInteger(0));
                R->Next();
            }
        } catch (const std::exception &) {
            HasInduction = false;
        }
    }
    // The baseline that SaveInduction compares with; it changes again only after a successful
    // save.
    FInductionLoaded = FInduction;
    pnlInduction->setVisible(HasInduction);
    // An element being inserted has no logged changes yet, so the history tabs are made for an
    // existing one.
    if (FContainer->UserEditMode() != uemInsert) {
        CreateChangeInfoFrame(this, PageControl, FContainer, FRecord, {}, QString(), true);
        if (TbuDataContainer *P = ParamsDatabase() ? ParamsDatabase()->FindContainer(QStringLiteral("classifier_params")) : nullptr)
            CreateParamsChangeInfoFrame(this, PageControl, P, QString::number(Id), true);
    }
    // The parent path, binding and induction have no wrapper, so LoadValues does not reach them
    // and they are drawn here.
    RefreshParents();
    RefreshBinding();
    RefreshInduction();
    edName->setFocus();
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
TfrmClassifier::~TfrmClassifier() = default;

void TfrmClassifier::RefreshParents()
{
    ShowRecordPath(lbParents, FContainer, FRecord, QStringLiteral("classifier_id"), QStringLiteral("parent_classifier_id"),
                   QStringLiteral("name"));
    // A root element has no parent to change, so its link offers to choose one instead.
    const bool Root = FContainer->FieldByName(u"parent_classifier_id")->IsNull(FRecord);
    lblChangeParent->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(Root ? QStringLiteral("Выбрать") : QStringLiteral("Изменить")));
}

// Accessible kinds minus the element's own exclusions. With A, B and C accessible and "B,X" stored
// the result is A and C; X is not accessible and has no effect. Exclusions inherited from
// ancestors are not looked at.
QStringList TfrmClassifier::SelectedBinding() const
{
    const QStringList Excluded = Items(FContainer->FieldByName(u"exclude_entities")->AsString(FRecord));
    QStringList Out;
    if (!FAccessibleClassifiers)
        return Out;
    for (TbuRecord R : *FAccessibleClassifiers) {
        const QString S = FAccessibleClassifiers->Container()->FieldByName(u"link_shortcut")->AsString(R);
        if (!Excluded.contains(S))
            Out << S;
    }
    return Out;
}

void TfrmClassifier::SetBinding(const QStringList &ASelected)
{
    // Exclusions of kinds this program does not offer are not the user's to drop here.
    TbuField *F = FContainer->FieldByName(u"exclude_entities");
    QStringList Offered;
    if (FAccessibleClassifiers)
        for (TbuRecord R : *FAccessibleClassifiers)
            Offered << FAccessibleClassifiers->Container()->FieldByName(u"link_shortcut")->AsString(R);
    QStringList Excluded;
    // Example: A, B and C are offered, "B,X" is stored and A and B are selected. This loop keeps
    // X, the next one adds C, and "X,C" is stored.
    for (const QString &S : Items(F->AsString(FRecord)))
        if (!Offered.contains(S))
            Excluded << S;
    for (const QString &S : Offered)
        if (!ASelected.contains(S) && !Excluded.contains(S))
            Excluded << S;
    // No exclusions are stored as null, not as an empty string; RefreshBinding reads both as
    // applying to all kinds.
    if (Excluded.isEmpty())
        F->SetNull(FRecord);
    else
        F->SetAsString(FRecord, Excluded.join(u','));
    RefreshBinding();
}

// With no exclusions of its own a child element is still limited by its ancestors, hence the
// different hint for root and child.
void TfrmClassifier::RefreshBinding()
{
    TbuField *Ex = FContainer->FieldByName(u"exclude_entities");
    if (Ex->IsNull(FRecord) || Ex->AsString(FRecord).isEmpty()) {
        pnlBindingEdit->setText(QStringLiteral("< все >"));
        pnlBindingEdit->setToolTip(FContainer->FieldByName(u"parent_classifier_id")->IsNull(FRecord)
                                       ? QStringLiteral("Элемент привязан ко всем доступным сущностям")
                                       : QStringLiteral("Привязка элемента определяется родительским элементом"));
        return;
    }
    const int Sel = int(SelectedBinding().size());
    // Both counts cover accessible kinds alone. With five accessible kinds, B among them, and
    // "B,X" stored, where X is not accessible, the label shows 4 selected and the hint 1 excluded.
    const int All = FAccessibleClassifiers ? FAccessibleClassifiers->Count() : 0;
    pnlBindingEdit->setText(QStringLiteral("< выбрано: %1 >").arg(Sel));
    pnlBindingEdit->setToolTip(QStringLiteral("< исключено: %1 >").arg(All - Sel));
}

// Changes the list in memory; the rows are written by SaveInduction. The ids are expected to be
// distinct, since the insert loop does not weed out repeats.
void TfrmClassifier::SetInduction(const std::vector<qint64> &APathIds)
{
    FInduction = APathIds;
    RefreshInduction();
}

void TfrmClassifier::RefreshInduction()
{
    pnlInductionEdit->setText(FInduction.empty() ? QStringLiteral("< не выбрано >")
                                                 : QStringLiteral("< выбрано: %1 >").arg(FInduction.size()));
}

void TfrmClassifier::lblRootParentClick()
{
    // The question is asked for an existing element only; while inserting, the first test fails
    // and the parent is cleared at once.
    if (FContainer->UserEditMode() != uemInsert
        && MsgBox(this, QStringLiteral("Сделать этот элемент корневым?"), QStringLiteral("Подтверждение"),
                  MB_OKCANCEL | MB_ICONQUESTION)
               != IDOK)
        return;
    FContainer->FieldByName(u"parent_classifier_id")->SetNull(FRecord);
    RefreshParents();
    RefreshBinding();
}

void TfrmClassifier::lblChangeParentClick()
{
    // Parent goes in as the current parent and comes back as the chosen one. With no picker set,
    // or when it returns false, the record is left as it was.
    QVariant Parent = FContainer->FieldByName(u"parent_classifier_id")->AsVariant(FRecord);
    if (!AskParent || !AskParent(this, Parent))
        return;
    FContainer->FieldByName(u"parent_classifier_id")->SetAsVariant(FRecord, Parent);
    RefreshParents();
    RefreshBinding();
}

// Writes the difference between the loaded and the current list: from {1,2} to {2,3} it deletes 1,
// inserts 3 and leaves the row of 2 alone. AId must be the id of the posted element, as the rows
// refer to it.
void TfrmClassifier::SaveInduction(qint64 AId)
{
    TbuDBConnection *Conn = FContainer->Database()->DBConnection();
    // Paths kept keep their rows; only what changed is written, in the element's transaction.
    for (qint64 P : FInductionLoaded)
        if (std::find(FInduction.begin(), FInduction.end(), P) == FInduction.end())
            Conn->Execute(QStringLiteral("delete from classifier_induction where classifier_id = :1 and induction_path_id = :2"),
                          QVariantList{AId, P}, {});
    for (qint64 P : FInduction)
        if (std::find(FInductionLoaded.begin(), FInductionLoaded.end(), P) == FInductionLoaded.end())
            Conn->Execute(QStringLiteral("insert into classifier_induction (classifier_id, induction_path_id) values (:1, :2)"),
                          QVariantList{AId, P}, {});
}

void TfrmClassifier::SaveData()
{
    // Copying the widgets and checking the parameters come before the transaction starts, so an
    // exception here leaves nothing to roll back and the edit still pending.
    FWrappers->SaveValues(FRecord, true);
    if (FEntityParams)
        FEntityParams->Check();
    // The element, its induction, parameters and incompatibilities are one unit of work: a
    // part that fails undoes the rest and keeps the dialog open with the message.
    TbuDBConnection *Conn = FContainer->Database()->DBConnection();
    // Inside a caller's transaction a savepoint stands in for a transaction of our own, and the
    // commit is left to the caller.
    const bool Nested = Conn->InTransaction() || Conn->InWriteTransaction();
    // The mode and source record are read before UserPost, because the error path needs them as
    // they were before the post. Mode also picks the way the incompatibilities are saved
    // afterwards.
    const TUserEditMode Mode = FContainer->UserEditMode();
    TbuRecord EditSource = FContainer->UserOrigRecord();
    // A copy of what the user typed, from which the pending edit is rebuilt after a failure, since
    // FRecord is replaced by the posted record along the way.
    TbuRecord Typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(Typed, FRecord, true);
    // Destroys the copy on each way out, including the rethrow.
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &R;
        ~TFree() { C->DestroyRecord(R); }
    } FreeTyped{FContainer, Typed};
    if (Nested)
        Conn->Execute(QString::fromLatin1(kSavepoint), QVariantList{}, {});
    else
        Conn->StartTransaction();
    // Stays null until UserPost returns, which lets the error path tell a failed post from a
    // failure in a later step.
    TbuRecord Posted = nullptr;
    try {
        Posted = FContainer->UserPost({});
        FRecord = Posted;
        // The dependent rows below are written under this id, so it is read after the post.
        const qint64 Id = FContainer->FieldByName(u"classifier_id")->AsInt64(FRecord);
        if (pnlInduction->isVisibleTo(this))
            SaveInduction(Id);
        if (FEntityParams)
            FEntityParams->Save(FRecord, false);
        // A new element has no rows yet: its checks are written for its new id.
        if (Mode == uemInsert)
            TClassifierLinksEditor::SaveChecksForIdList(FIncompatibility.get(), {Id}, false);
        else
            TClassifierLinksEditor::Save(FIncompatibility.get(), Id, false);
        if (!Nested)
            Conn->Commit();
    } catch (...) {
        // The database is undone first, then the pending edit is set up again from the typed copy,
        // so that the user can correct the values and press OK once more.
        UndoCardSave(Conn, Nested, QString::fromLatin1(kRollbackSavepoint));
        RestartPendingEdit(FContainer, Mode, Posted, Typed, EditSource, FRecord);
        throw;
    }
    // Reached on success only: after a rollback the old rows are back, and the next attempt must
    // compare with them.
    FInductionLoaded = FInduction;
}

void TfrmClassifier::DoClose(TCloseAction &Action)
{
    // The base class may refuse to close. Nothing may be posted or cancelled then, as the dialog
    // stays open on the same pending edit.
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    // Cancelling is done only while an edit is pending.
    if (FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
}
