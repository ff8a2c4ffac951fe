/*
 * Adds user-chosen extra columns to a list's container, with values computed in SQL from custom
 * parameters or classifiers. The choice is held as two comma-separated lists of field names, which
 * come from the configuration, from a dialog with check boxes or from calling code. Each change
 * goes through ApplyChoices, which deletes the fields of the old list, creates those of the new
 * one and then rebuilds the select joins, all inside one container update. The tables of possible
 * choices must be built by ValidateChoices first, since creating fields, joining and exporting
 * select items all look names up there.
 */
#include "parameters/extra_columns.h"

#include "parameters/classifiers.h"
#include "parameters/custom_params.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/multilanguage.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/field_conditions.h"
#include "ui/grid_frames.h"
#include "ui/vst_wrapper.h"

#include <QAction>
#include <QHash>
#include <QApplication>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// LoadState and SaveState share these two keys, so changing one loses the choices users have
// already stored.
const QString kAddCustomParams = QStringLiteral("AddCustomParams");
const QString kAddClassifiers = QStringLiteral("AddClassifiers");

// Empty parts are dropped, so "a,,b," gives a and b, and an empty list gives no items. Duplicates
// stay in; the callers deal with them.
QStringList Items(const QString &L)
{
    QStringList Out;
    for (const QString &I : L.split(u','))
        if (!I.isEmpty())
            Out << I;
    return Out;
}

// Scans the records in order and returns the first match. A null container gives nullptr, so
// callers pass on the result of a failed lookup without testing it first. Field must name an
// existing field.
TbuRecord FindBy(TbuDataContainer *C, const char *Field, const QVariant &V)
{
    if (!C)
        return nullptr;
    TbuField *F = C->FieldByName(QString::fromLatin1(Field));
    // The text comparison lets values match whose variant types differ, such as the number 5 and
    // the string "5".
    for (TbuRecord R : *C->Records())
        if (F->AsVariant(R) == V || F->AsString(R) == V.toString())
            return R;
    return nullptr;
}

// The remark goes on a second line only when it adds something: a remark equal to the name leaves
// the hint at one line.
QString Hint(const QString &Prefix, const QString &Name, const QString &Remark)
{
    QString H = Prefix + Name;
    if (!Remark.isEmpty() && Remark != Name)
        H += QStringLiteral("\r\n") + Remark;
    return H;
}

} // namespace

// A null action is allowed: the helper then works without a menu entry, and the choices are built
// later, on first use.
TChildFieldsHelper::TChildFieldsHelper(QObject *AOwner, TbuDataContainer *AEntityContainer, QAction *AAction)
    : FOwner(AOwner), FEntityContainer(AEntityContainer)
{
    if (!AAction)
        return;
    AAction->setText(QStringLiteral("Дополнительные столбцы..."));
    if (auto *A = qobject_cast<TbvxAction *>(AAction)) {
        A->SetImageIndex(258);
        A->OnExecute = [this](TbvxAction *) { ShowChoices(true); };
    } else {
        QObject::connect(AAction, &QAction::triggered, [this] { ShowChoices(true); });
    }
    // The choices have to exist before they are counted below, because the counts decide whether
    // the action is shown. One non-empty kind is enough.
    ValidateChoices();
    const bool Any = (FtbCustomParamsChoices && FtbCustomParamsChoices->Records()->Count() > 0)
                     || (FtbClassifiersChoices && FtbClassifiersChoices->Records()->Count() > 0);
    AAction->setVisible(Any);
    AAction->setEnabled(Any);
}

TChildFieldsHelper::~TChildFieldsHelper()
{
    // The joins serve this helper's columns; fields left behind read their values cell by cell.
    if (FEntityContainer && !FEntityContainer->SQLSelectJoins().isEmpty())
        FEntityContainer->SetSQLSelectJoins(QString(), {});
}

// Do not keep a pointer from ClassifiersChoices across this call: the container behind it is let
// go here. The custom parameter container is handed on as it stands.
void TChildFieldsHelper::ValidateChoices()
{
    if (!FEntityContainer)
        return;
    TCustomParamsHelper::ValidateChoices(FEntityContainer, FtbCustomParamsChoices);
    // The classifier groups change with the reference: their choices are built anew each time.
    FtbClassifiersChoices.reset();
    TClassifiersHelper::ValidateChoices(FEntityContainer, FtbClassifiersChoices);
}

// Built on first request. The result can still be null, for instance when the helper has no entity
// container.
TbuDataContainer *TChildFieldsHelper::CustomParamsChoices()
{
    if (!FtbCustomParamsChoices)
        ValidateChoices();
    return FtbCustomParamsChoices.get();
}

TbuDataContainer *TChildFieldsHelper::ClassifiersChoices()
{
    if (!FtbClassifiersChoices)
        ValidateChoices();
    return FtbClassifiersChoices.get();
}

// Without a configuration both lists stay empty. Lists equal to the current selection change
// nothing, as the call is not forced.
void TChildFieldsHelper::LoadState(const QString &SectionName)
{
    QString CP, Clf;
    if (TGlobalConfig *Cfg = GlobalConfig()) {
        CP = Cfg->ReadString(SectionName, kAddCustomParams, QString());
        Clf = Cfg->ReadString(SectionName, kAddClassifiers, QString());
    }
    // A stored choice that cannot be applied is reported and replaced by none.
    bool Applied = false;
    // The flag is set last, so it stays false when ApplyChoices throws. The return value of
    // ApplyChoices would not do here, since false there only means that nothing had changed.
    GuardedCall([&] {
        ApplyChoices(CP, Clf, false, false);
        Applied = true;
    });
    // Forced, so that both kinds are deleted and the joins rebuilt, whatever part of the failed
    // try was already stored.
    if (!Applied)
        ApplyChoices(QString(), QString(), false, true);
}

// The lists are written as they were chosen, including names for which no column could be made, so
// such a choice is not lost on saving.
void TChildFieldsHelper::SaveState(const QString &SectionName)
{
    if (TGlobalConfig *Cfg = GlobalConfig()) {
        Cfg->WriteString(SectionName, kAddCustomParams, FSelectedCustomParams);
        Cfg->WriteString(SectionName, kAddClassifiers, FSelectedClassifiers);
    }
}

// The lists are the same as before, so without force ApplyChoices would return at once and keep
// the old fields.
void TChildFieldsHelper::AfterReconnect()
{
    ApplyChoices(FSelectedCustomParams, FSelectedClassifiers, false, true);
}

// The prefix only picks the list to search. A field with a matching prefix that is not currently
// selected is not a child field.
bool TChildFieldsHelper::IsChildField(TbuField *AField) const
{
    if (!AField)
        return false;
    const QString N = AField->Name();
    if (N.startsWith(QLatin1String("__cp")))
        return Items(FSelectedCustomParams).contains(N);
    if (N.startsWith(QLatin1String("__cf")))
        return Items(FSelectedClassifiers).contains(N);
    return false;
}

// Returns true when something was applied and false when neither list changed. The lists are
// compared as text, so going from "a,b" to "b,a" counts as a change and builds the columns again
// in the new order.
bool TChildFieldsHelper::ApplyChoices(const QString &ACustomParams, const QString &AClassifiers, bool ARefresh,
                                      bool AForce)
{
    const bool CPChanged = AForce || ACustomParams != FSelectedCustomParams;
    const bool ClfChanged = AForce || AClassifiers != FSelectedClassifiers;
    if (!CPChanged && !ClfChanged)
        return false;
    FEntityContainer->BeginUpdate();
    try {
        if (CPChanged) {
            // The order matters: the stored list is what tells which columns to remove, so it is
            // used before being overwritten, and the create method then reads the new list from
            // the same member. The classifier block works the same way.
            DeleteChildFields(FSelectedCustomParams);
            FSelectedCustomParams = ACustomParams;
            CreateCustomParamsFields();
        }
        if (ClfChanged) {
            DeleteChildFields(FSelectedClassifiers);
            FSelectedClassifiers = AClassifiers;
            CreateClassifiersFields();
        }
        // Runs after both kinds of fields are in place, because it looks up each column and its
        // key in the container.
        UpdateSelectJoins();
    } catch (...) {
        // Half-applied choices: the columns read their values cell by cell.
        FEntityContainer->SetSQLSelectJoins(QString(), {});
        // Ends the update on the failing path too, so that BeginUpdate stays paired before the
        // exception goes on to the caller.
        FEntityContainer->EndUpdate();
        throw;
    }
    FEntityContainer->EndUpdate();
    // The rows come back once the views know the new columns: inside the update they still
    // show the rows the new fields emptied away.
    if (ARefresh) {
        // A handler takes precedence over the owning frame. With neither, the rows are not
        // reloaded here.
        if (OnRefresh)
            OnRefresh(this);
        else if (auto *F = qobject_cast<TswDataFrame *>(FOwner))
            F->Refresh();
    }
    return true;
}

// Each name is resolved in two steps: the choice row gives the SQL expression and the parameter
// code, and the code finds the type row with value type, name and remark. A name that fails either
// step is skipped without an error.
void TChildFieldsHelper::CreateCustomParamsFields()
{
    if (FSelectedCustomParams.isEmpty())
        return;
    ValidateChoices();
    TbuDatabase *Db = ParamsDatabase();
    TbuDataContainer *Types = Db ? Db->FindContainer(QStringLiteral("parameter_types")) : nullptr;
    if (Types)
        EnsureLoaded(Types);
    for (const QString &Name : Items(FSelectedCustomParams)) {
        TbuRecord Ch = FindBy(FtbCustomParamsChoices.get(), "child_field_name", Name);
        // The second test also covers a name listed twice: the field made for the first one stops
        // the next.
        if (!Ch || FEntityContainer->FindField(Name))
            continue;
        const QString Ref = FtbCustomParamsChoices->FieldByName(u"child_field_ref_name")->AsString(Ch);
        TbuRecord T = FindBy(Types, "param_code", FtbCustomParamsChoices->FieldByName(u"param_code")->AsString(Ch));
        if (!T || Ref.isEmpty())
            continue;
        const QString VT = Types->FieldByName(u"value_type")->AsString(T);
        // The value comes from an expression and not from a column of the list's table, so the
        // field is kept out of inserts and updates. It is a string field whatever the parameter's
        // value type, which only steers options, format and alignment.
        TbuFieldOptions O = TbuFieldOptions(ffuSQLSkipInsert) | ffuSQLSkipUpdate | ffuNumericCompare;
        if (VT == QLatin1String("L") || VT == QLatin1String("U"))
            O |= ffuLocalizable;
        TbuField *F = FEntityContainer->CreateField(Name, fkData, ftuString, O, Ref);
        const QString N = Types->FieldByName(u"name")->AsString(T);
        // The remark column is optional in the types table, hence FindField and an empty default.
        const QString Remark = Types->FindField(u"remark") ? Types->FindField(u"remark")->AsString(T) : QString();
        F->SetCaption(TbvxMUD::LocalizeDef(N));
        F->SetHint(TbvxMUD::LocalizeDef(Hint(QStringLiteral("Доп. параметр: "), N, Remark)));
        if (VT == QLatin1String("B"))
            F->SetFormat(QStringLiteral("Нет,Да"));
        if (VT == QLatin1String("F") || VT == QLatin1String("I"))
            F->SetAlign(taRightJustify);
    }
}

// Example: columns A and B use function f with key id, and C uses g with the same key. This gives
// two joins, bvx_xc0 and bvx_xc1, and maps A to bvx_xc0.v0, B to bvx_xc0.v1 and C to bvx_xc1.v0. A
// column skipped here gets no mapping.
void TChildFieldsHelper::UpdateSelectJoins()
{
    // The parameter columns of one kind and key share one join on the list's select, which reads
    // all their values of a row at once instead of a subquery per cell.
    static const QRegularExpression kColumn(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    // Codes and Fields run in parallel: the code at position i supplies the value column v
    // followed by i for the field at the same position.
    struct TGroup
    {
        QString Func, Key;
        QStringList Codes, Fields;
    };
    QList<TGroup> Groups;
    TbuDataContainer *Ch = FtbCustomParamsChoices.get();
    for (const QString &Name : Items(FSelectedCustomParams)) {
        TbuField *F = FEntityContainer->FindField(Name);
        TbuRecord R = F ? FindBy(Ch, "child_field_name", Name) : nullptr;
        // R is only looked up when F exists, so a non-null R means F can be used.
        if (!R || F->HasOption(ffuSQLSkipSelect))
            continue;
        // Only a key that is a column of the list's own table can be named in a join after it.
        TbuField *K = FEntityContainer->FindField(Ch->FieldByName(u"entity_key_name")->AsString(R));
        if (!K || K->IsIgnored() || K->HasOption(ffuLocal) || !kColumn.match(K->RefName()).hasMatch())
            continue;
        const QString Func = Ch->FieldByName(u"sql_func")->AsString(R);
        QString Code = Ch->FieldByName(u"param_code")->AsString(R);
        // The code becomes a quoted SQL literal, so quotes inside it are doubled: a'b is written
        // as 'a''b'.
        Code.replace(QLatin1String("'"), QLatin1String("''"));
        auto G = std::find_if(Groups.begin(), Groups.end(),
                              [&](const TGroup &X) { return X.Func == Func && X.Key == K->SQLName(); });
        if (G == Groups.end()) {
            Groups.append(TGroup{Func, K->SQLName(), {}, {}});
            // Appending invalidates the iterators, so G is taken again from the end of the list.
            G = Groups.end() - 1;
        }
        if (G->Fields.contains(Name))
            continue;
        G->Codes << QStringLiteral("'%1'").arg(Code);
        G->Fields << Name;
    }
    QString Joins;
    QHash<QString, QString> Columns;
    int N = 0;
    for (const TGroup &G : Groups) {
        const QString Alias = QStringLiteral("bvx_xc%1").arg(N);
        const QString J = TCustomParamsHelper::ValuesJoin(G.Func, G.Key, G.Codes, Alias);
        // A group without a join uses up no alias number, and its fields stay out of Columns, so
        // no column refers to an alias that is not in the select.
        if (J.isEmpty())
            continue;
        Joins += J;
        ++N;
        for (int I = 0; I < G.Fields.size(); ++I)
            Columns.insert(G.Fields[I], QStringLiteral("%1.v%2").arg(Alias).arg(I));
    }
    // Also called with nothing to join, which clears the joins of the previous selection.
    FEntityContainer->SetSQLSelectJoins(Joins, Columns);
}

// Works like the custom parameters, but finds the second row by classifier_id in the classifiers
// table and takes the caption from there without localizing it.
void TChildFieldsHelper::CreateClassifiersFields()
{
    if (FSelectedClassifiers.isEmpty())
        return;
    // This replaces the classifier choices container, so it has to come before the loop reads from
    // it.
    ValidateChoices();
    TbuDatabase *Db = ParamsDatabase();
    TbuDataContainer *Cls = Db ? Db->FindContainer(QStringLiteral("classifiers")) : nullptr;
    if (Cls)
        EnsureLoaded(Cls);
    for (const QString &Name : Items(FSelectedClassifiers)) {
        TbuRecord Ch = FindBy(FtbClassifiersChoices.get(), "child_field_name", Name);
        // A name listed twice is made once.
        if (!Ch || FEntityContainer->FindField(Name))
            continue;
        const QString Ref = FtbClassifiersChoices->FieldByName(u"child_field_ref_name")->AsString(Ch);
        TbuRecord E = FindBy(Cls, "classifier_id", FtbClassifiersChoices->FieldByName(u"classifier_id")->AsVariant(Ch));
        if (!E || Ref.isEmpty())
            continue;
        TbuField *F = FEntityContainer->CreateField(Name, fkData, ftuString,
                                                    TbuFieldOptions(ffuSQLSkipInsert) | ffuSQLSkipUpdate | ffuNumericCompare,
                                                    Ref);
        const QString N = Cls->FieldByName(u"name")->AsString(E);
        F->SetCaption(N);
        F->SetHint(Hint(QStringLiteral("Классификатор: "), N, (Cls->FindField(u"remark") ? Cls->FindField(u"remark")->AsString(E) : QString())));
    }
}

// Names without a field are passed over, as a selection may hold names for which no column was
// ever made.
void TChildFieldsHelper::DeleteChildFields(const QString &AList)
{
    for (const QString &Name : Items(AList))
        if (TbuField *F = FEntityContainer->FindField(Name))
            FEntityContainer->RemoveField(F);
}

// Returns true only if a new selection was applied. No choices at all, a cancelled dialog and an
// OK with unchanged lists all give false.
bool TChildFieldsHelper::ShowChoices(bool AutoRefresh)
{
    ValidateChoices();
    const bool None = (!FtbCustomParamsChoices || FtbCustomParamsChoices->Records()->Count() == 0)
                      && (!FtbClassifiersChoices || FtbClassifiersChoices->Records()->Count() == 0);
    if (None) {
        QApplication::beep();
        return false;
    }
    // Counted before the choice is applied, because adding fields empties the rows and a later
    // count would miss them. A list that was empty is not refreshed.
    const int Rows = RowCount ? RowCount() : FEntityContainer->Records()->Count();
    // The dialog or the callback works on copies, so cancelling leaves the selection as it was.
    QString CP = FSelectedCustomParams, Clf = FSelectedClassifiers;
    bool Ok = false;
    if (AskChoices) {
        Ok = AskChoices(this, CP, Clf);
    } else {
        TfrmChoiceChildFields Dlg(qobject_cast<QWidget *>(FOwner));
        Dlg.InitCP(FtbCustomParamsChoices.get(), CP);
        Dlg.InitClf(FtbClassifiersChoices.get(), Clf);
        Ok = Dlg.ShowModal() == mrOk;
        if (Ok) {
            CP = Dlg.SaveCP();
            Clf = Dlg.SaveClf();
        }
    }
    if (!Ok)
        return false;
    return ApplyChoices(CP, Clf, AutoRefresh && Rows > 0, false);
}

// Uses the same key expression for all columns, whatever entity key their choice row names.
QList<TChildFieldSelectItem> TChildFieldsHelper::SelectItems(const QString &AKeyExpression,
                                                             const QString &ABindPrefix) const
{
    return SelectItems([&](const QString &) { return AKeyExpression; }, ABindPrefix);
}

// Gives the selected columns as SQL expressions with bind values, for use in another query. Bind
// names are the prefix plus the number of items so far, counted across both kinds: with prefix p,
// two parameters and one classifier give p0, p1 and p2. Several calls for one query therefore need
// different prefixes.
QList<TChildFieldSelectItem>
TChildFieldsHelper::SelectItems(const std::function<QString(const QString &AKeyName)> &AKeyExpression,
                                const QString &ABindPrefix) const
{
    // The function names come from the metadata; anything but a (schema-qualified) name is left out.
    static const QRegularExpression kFunction(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
    QList<TChildFieldSelectItem> Out;
    // One pass for each kind. A kind whose choices have not been built adds nothing, since this
    // const method does not build them.
    const auto Add = [&](TbuDataContainer *Choices, const QString &List, const char *ValueField, const char *Type) {
        if (!Choices)
            return;
        for (const QString &Name : Items(List)) {
            TbuField *F = FEntityContainer->FindField(Name);
            TbuRecord Ch = FindBy(Choices, "child_field_name", Name);
            if (!F || !Ch)
                continue;
            // A name listed twice finds the same field again and is added once.
            bool Listed = false;
            for (const TChildFieldSelectItem &I : Out)
                Listed = Listed || I.Field == F;
            const QString Func = Choices->FieldByName(u"sql_func")->AsString(Ch);
            // An empty key expression is the caller's way to say that it has no such key; the
            // column is then left out.
            const QString Key = AKeyExpression(Choices->FieldByName(u"entity_key_name")->AsString(Ch));
            if (Listed || Key.isEmpty() || !kFunction.match(Func).hasMatch())
                continue;
            const QString Bind = ABindPrefix + QString::number(Out.size());
            TChildFieldSelectItem I;
            I.Field = F;
            const QString Code = QStringLiteral("cast(:%1 as %2)").arg(Bind, QLatin1String(Type));
            // ValueField is a plain C string, so its text has to be compared and not its pointer.
            // A classifier becomes a direct call such as f(key, cast(:p2 as bigint)), while a
            // parameter goes through ValueExpression.
            I.Expression = qstrcmp(ValueField, "param_code") == 0 ? TCustomParamsHelper::ValueExpression(Func, Key, Code)
                                                                     : QStringLiteral("%1(%2, %3)").arg(Func, Key, Code);
            I.Binds << qMakePair(Bind, Choices->FieldByName(QString::fromLatin1(ValueField))->AsVariant(Ch));
            Out << I;
        }
    };
    Add(FtbCustomParamsChoices.get(), FSelectedCustomParams, "param_code", "varchar");
    Add(FtbClassifiersChoices.get(), FSelectedClassifiers, "classifier_id", "bigint");
    return Out;
}

// Puts the category's parameters that are not yet selected in front of the current ones: with
// "a,b" selected and a category holding b and c, the list becomes "c,a,b". Returns false for an
// unknown category, missing choices or an unchanged list.
bool TChildFieldsHelper::ForceSelectChoices(const QString &AParamCategoryCode)
{
    ValidateChoices();
    TbuDatabase *Db = ParamsDatabase();
    TbuDataContainer *Cats = Db ? Db->FindContainer(QStringLiteral("parameter_categories")) : nullptr;
    if (Cats)
        EnsureLoaded(Cats);
    if (!FindBy(Cats, "code", AParamCategoryCode) || !FtbCustomParamsChoices)
        return false;
    const QStringList Current = Items(FSelectedCustomParams);
    QStringList New;
    for (TbuRecord R : *FtbCustomParamsChoices->Records()) {
        const QString N = FtbCustomParamsChoices->FieldByName(u"child_field_name")->AsString(R);
        if (FtbCustomParamsChoices->FieldByName(u"category_code")->AsString(R) == AParamCategoryCode
            && !Current.contains(N) && !New.contains(N))
            New << N;
    }
    const QString List = (New + Current).join(u',');
    if (List == FSelectedCustomParams)
        return false;
    // The classifier list is passed unchanged, so only the parameter columns are rebuilt. The rows
    // are not refreshed here.
    ApplyChoices(List, FSelectedClassifiers, false, false);
    return true;
}

// The editor owns the frame, yet the frame is also a Qt child of AParent. The editor must
// therefore be destroyed before that parent, or the parent would delete the frame first.
TChildFieldsChoiceEditor::TChildFieldsChoiceEditor(QObject *AOwner, QWidget *AParent, TbuDataContainer *AContainer,
                                                   bool AClassifiers)
    : FContainer(AContainer), FClassifiers(AClassifiers)
{
    FFrame = std::make_unique<TswDataFrameWrapper>(AOwner);
    FFrame->setObjectName(AClassifiers ? QStringLiteral("frameClassifiersChoice") : QStringLiteral("frameCustomParamsChoice"));
    FFrame->setParent(AParent);
    if (auto *L = qobject_cast<QVBoxLayout *>(AParent->layout()))
        L->addWidget(FFrame.get());
}

TChildFieldsChoiceEditor::~TChildFieldsChoiceEditor()
{
    if (FFrame)
        FFrame->Done();
}

// Returns whether any choice is visible. The container is set before the frame is opened, and
// grouping and filter are in place before the checks are restored at the end.
bool TChildFieldsChoiceEditor::Init(const QString &ParamsToSelect)
{
    TswDataFrameWrapper *F = FFrame.get();
    F->SetUseTools(false);
    F->SetContainer(FContainer);
    F->Init();
    F->Open();
    TswVSTWrapper *W = F->Wrapper();
    // Classifiers nest through their parent id, while custom parameters are a flat list that is
    // only grouped.
    if (FClassifiers)
        W->SetSelfTreeFields(QStringLiteral("classifier_id"), QStringLiteral("parent_classifier_id"), false);
    W->SetCheckType(ctCheckBox);
    F->SetMultiSelect(true);
    W->GroupByFields(FClassifiers ? QStringLiteral("link_table_caption")
                                  : QStringLiteral("params_table_caption;category_name"),
                     false);
    W->SetUserCanGroup(false);
    // Only the choices that have an SQL expression.
    TFieldLocalFilter *NoSql = W->LocalFilters()->AddPrivate();
    NoSql->SetFieldName(QStringLiteral("child_field_ref_name"));
    NoSql->SetOperation(coNotEq);
    NoSql->SetValueA(QString());
    W->LocalFilters()->SetEnabled(true);
    for (int I = 0; I < FContainer->Fields()->Count(); ++I) {
        TbuField *Fld = FContainer->Fields()->Items(I);
        if (TVirtualTreeColumn *C = W->FindColumn(Fld->Name()))
            C->SetVisible(Fld->Name() == QLatin1String("name"));
    }
    if (TVirtualTreeColumn *N = W->FindColumn(QStringLiteral("name"))) {
        // The names carry the groups and the check boxes.
        F->vstData->Header().SetMainColumn(N->Index());
        F->vstData->Header().SetAutoSizeIndex(N->Index());
        F->vstData->Header().SetOptions(F->vstData->Header().Options() | hoAutoResize);
        N->SetWidth(380);
    }
    F->vstData->Header().SetOptions(F->vstData->Header().Options() & ~TVTHeaderOptions(hoVisible));
    // Asks the tree and not the container, because the filter can hide all rows of a container
    // that does have records.
    const bool Rows = F->vstData->GetFirstVisible() != nullptr;
    if (Rows) {
        W->StringToChecks(QStringLiteral("child_field_name"), ParamsToSelect, u',');
        F->vstData->FullExpand();
    }
    return Rows;
}

// Leaves SelectedParams untouched when there is no frame or wrapper, so the caller sets the
// default.
void TChildFieldsChoiceEditor::Save(QString &SelectedParams)
{
    if (FFrame && FFrame->Wrapper())
        SelectedParams = FFrame->Wrapper()->ChecksToString(QStringLiteral("child_field_name"), u',');
}

TfrmChoiceChildFields::TfrmChoiceChildFields(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmChoiceChildFields"));
    setWindowTitle(QStringLiteral("Дополнительные столбцы"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    // The base form's own page is not used here, so its tab is hidden and only the two pages added
    // below are offered.
    const int Main = PageControl->indexOf(tsMain);
    if (Main >= 0)
        PageControl->setTabVisible(Main, false);
    const auto Page = [this](const char *Name, const QString &Caption) {
        auto *P = new QWidget(PageControl);
        P->setObjectName(QString::fromLatin1(Name));
        // The editor adds its frame to the page only if the page has a QVBoxLayout, so this layout
        // type is required.
        auto *L = new QVBoxLayout(P);
        L->setContentsMargins(0, 0, 0, 0);
        PageControl->addTab(P, Caption);
        return P;
    };
    tsCustomParams = Page("tsCustomParams", QStringLiteral("По доп. параметрам"));
    tsClassifiers = Page("tsClassifiers", QStringLiteral("По классификатору"));
    PageControl->setCurrentWidget(tsCustomParams);
    resize(420, 460);
}

TfrmChoiceChildFields::~TfrmChoiceChildFields()
{
    // The editors go first, while the pages still exist. The pages belong to the page control, and
    // destroying them with the frames still inside would delete frames that the editors own.
    FCustomParams.reset();
    FClassifiers.reset();
}

// The dialog does not take over the container. In ShowChoices it belongs to the helper and
// outlives the local dialog.
void TfrmChoiceChildFields::InitCP(TbuDataContainer *ACP, const QString &Selected)
{
    const bool Any = ACP && ACP->Records()->Count() > 0;
    PageControl->setTabVisible(PageControl->indexOf(tsCustomParams), Any);
    if (!Any)
        return;
    FCustomParams = std::make_unique<TChildFieldsChoiceEditor>(this, tsCustomParams, ACP, false);
    FCustomParams->Init(Selected);
}

void TfrmChoiceChildFields::InitClf(TbuDataContainer *AClf, const QString &Selected)
{
    bool Any = AClf && AClf->Records()->Count() > 0;
    if (Any) {
        FClassifiers = std::make_unique<TChildFieldsChoiceEditor>(this, tsClassifiers, AClf, true);
        // Records alone are not enough for this tab: it is also hidden when the filter leaves no
        // row visible.
        Any = FClassifiers->Init(Selected);
    }
    PageControl->setTabVisible(PageControl->indexOf(tsClassifiers), Any);
    // A hidden tab must not stay the current one, so the dialog falls back to the parameters page.
    if (!Any && PageControl->currentWidget() == tsClassifiers)
        PageControl->setCurrentWidget(tsCustomParams);
}

// Without an editor, that is when InitCP found no choices, the result is empty, and ShowChoices
// then applies an empty list for this kind.
QString TfrmChoiceChildFields::SaveCP() const
{
    QString S;
    if (FCustomParams)
        FCustomParams->Save(S);
    return S;
}

QString TfrmChoiceChildFields::SaveClf() const
{
    QString S;
    if (FClassifiers)
        FClassifiers->Save(S);
    return S;
}
