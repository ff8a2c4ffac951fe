/*
 * Builds and runs the editor of custom parameters of an entity. The constructor collects the
 * parameter definitions the user may see into FEditorContainer; Load copies them into
 * FEditorBuffer, reads the stored values into one buffer per params table and links each editor
 * row to its stored row through v_container and v_record. FEditorRecords filters those rows by
 * IsVisibleRow, and the frame, the value lookups and saving all go through it. Save carries the
 * edits back into the params buffers and sends them to the database, so Load has to come before
 * any read, check or save.
 */
#include "parameters/entity_params.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/custom_params.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/cell_editing.h"
#include "ui/data_module.h"
#include "ui/period_selector.h"

#include <QRegularExpression>
#include <QApplication>
#include <QSet>
#include <QDateTime>

#include <cmath>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------- errors

void EParamRequired::Error(const QString &ParamName)
{
    throw EParamRequired(QStringLiteral("Дополнительный параметр \"%1\" обязателен к заполнению").arg(ParamName));
}

namespace {

TbuField *F(TbuDataContainer *C, const char *Name)
{
    return C->FieldByName(QString::fromLatin1(Name));
}

// The tab widget that shows APage as one of its tabs, and the tab's index there.
QTabWidget *TabOf(QWidget *APage, int &AIndex)
{
    // A page of a QTabWidget sits in an inner stacked widget, so its direct parent is not the tab
    // widget and the search has to climb. A tab widget higher up that holds APage only indirectly
    // gives index -1 and is passed over.
    for (QWidget *w = APage ? APage->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            AIndex = tabs->indexOf(APage);
            if (AIndex >= 0)
                return tabs;
        }
    AIndex = -1;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- the editor

TEntityParamsEditor::TEntityParamsEditor(QObject *AOwner, TbuDataContainer *AEntityContainer,
                                         const QString &AParamsTableName)
    : QObject(AOwner), FEntityContainer(AEntityContainer), FParamsTableName(AParamsTableName)
{
    FEntityID = QVariant();
    MakeFilterFieldsNames();
    // The definitions are collected at construction, before any values are loaded, so that
    // CreateOnTabSheet and CreateOnPanel can count them and drop an editor with nothing to show.
    MakeEditorContainer();
}

TEntityParamsEditor::~TEntityParamsEditor()
{
    // The frame is closed and deleted while the data it shows still exists. After it, the record
    // filter goes before the buffer it filters, and that buffer before the container it was built
    // on.
    if (FFrame) {
        FFrame->Close();
        FFrame->Done();
        delete FFrame.data();
    }
    FEditorRecords.reset();
    FEditorBuffer.reset();
    FEditorContainer.reset();
    FParamsContainers.clear();
}

// A null container stands for parameters that belong to no entity and matches an entry with an
// empty table name. A container that exists but has no RefName would match that same entry, so it
// is turned away first.
bool TEntityParamsEditor::UsingParams(TbuDataContainer *AEntityContainer)
{
    if (AEntityContainer && AEntityContainer->RefName().isEmpty())
        return false;
    const QString name = AEntityContainer ? AEntityContainer->RefName() : QString();
    TbuDataContainer *entities = ParamsContainer(QStringLiteral("_custom_params_entities"));
    TbuField *f = F(entities, "entity_table_name");
    for (TbuRecord r : *entities->Records())
        if (f->AsString(r).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TEntityParamsEditor *TEntityParamsEditor::CreateOnTabSheet(QObject *AOwner, QWidget *ATabSheet,
                                                           TbuDataContainer *AEntityContainer)
{
    // The editor has no parent until it proves to have rows, so the unique pointer can destroy it
    // on each early way out. Later AOwner takes it over and the pointer lets go; with a null
    // AOwner the caller has to delete the result.
    std::unique_ptr<TEntityParamsEditor> editor;
    if (UsingParams(AEntityContainer)) {
        editor = std::make_unique<TEntityParamsEditor>(nullptr, AEntityContainer);
        if (editor->FEditorContainer->Records()->Count() == 0)
            editor.reset();
    }
    int index = -1;
    QTabWidget *tabs = TabOf(ATabSheet, index);
    if (!editor) {
        // A page inside a tab widget is hidden through its tab, which would otherwise stay
        // visible; a page standing alone is hidden itself. The caller gets null and has to be
        // ready for it.
        if (tabs && index >= 0)
            tabs->setTabVisible(index, false);
        else if (ATabSheet)
            ATabSheet->hide();
        return nullptr;
    }
    editor->setParent(AOwner);
    if (ATabSheet) {
        if (tabs && index >= 0) {
            tabs->setTabText(index, QStringLiteral("Доп. параметры"));
            tabs->setTabVisible(index, true);
        }
        editor->EnsureFrame();
        TswDataFrame::PlaceOn(editor->FFrame, ATabSheet);
    }
    return editor.release();
}

// Works as CreateOnTabSheet does, but AParamsTableName can limit the editor to the parameters of
// one table. The panel is hidden and null returned when nothing is left to show.
TEntityParamsEditor *TEntityParamsEditor::CreateOnPanel(QObject *AOwner, QWidget *APanel,
                                                        TbuDataContainer *AEntityContainer,
                                                        const QString &AParamsTableName)
{
    std::unique_ptr<TEntityParamsEditor> editor;
    if (UsingParams(AEntityContainer)) {
        editor = std::make_unique<TEntityParamsEditor>(nullptr, AEntityContainer, AParamsTableName);
        if (editor->FEditorContainer->Records()->Count() == 0)
            editor.reset();
    }
    if (!editor) {
        if (APanel)
            APanel->hide();
        return nullptr;
    }
    editor->setParent(AOwner);
    if (APanel) {
        APanel->show();
        editor->EnsureFrame();
        TswDataFrame::PlaceOn(editor->FFrame, APanel);
    }
    return editor.release();
}

// Only the first key field is used: the params tables are tied to the entity by one column, which
// must have the same name there. The result is empty for an editor without an entity.
QString TEntityParamsEditor::KeyRefName() const
{
    if (!FEntityContainer)
        return QString();
    const TInternalFieldList &pk = FEntityContainer->PKFields();
    return pk.Count() > 0 ? pk[0]->RefName() : QString();
}

// The three contact name fields are added to the editor container under this test, so code that
// reads or writes them has to ask it first. It depends on the table name given to the constructor,
// not on the tables loaded.
bool TEntityParamsEditor::UsesContactFields() const
{
    return FParamsTableName == QLatin1String("client_contacts") && TbvxFeatures::IsFeatureEnabled(QStringLiteral("2DAY"));
}

// Collects the entity fields whose values decide which parameters are offered. When no entry names
// this entity's table the result is empty, and EvaluateFilters then leaves all rows as they are.
void TEntityParamsEditor::MakeFilterFieldsNames()
{
    FFilterFieldsNames.clear();
    if (!FEntityContainer)
        return;
    TbuDataContainer *tables = ParamsContainer(QStringLiteral("custom_param_tables"));
    EnsureLoaded(tables);
    QStringList names;
    for (TbuRecord r : *tables->Records())
        if (F(tables, "data_table")->AsString(r).compare(FEntityContainer->RefName(), Qt::CaseInsensitive) == 0)
            names << F(tables, "dt_keyfieldname")->AsString(r);
    FFilterFieldsNames = names.join(u';');
}

// Makes one definition row for each parameter the user may view, and sums up over them whether
// anything can be edited, is required or keeps a date history. Permissions are read here, once, so
// a later change to them does not reach an editor that already exists.
void TEntityParamsEditor::MakeEditorContainer()
{
    FCanEdit = FHaveRequired = FHaveDatesFields = FUseTime = false;
    // The editor's own address goes into the clone's name, so editors open at the same time get
    // separate containers.
    FEditorContainer = ParamsContainer(QStringLiteral("_custom_params_editor"))
                           ->CreateClone(QString(), QStringLiteral("_%1").arg(quintptr(this), 0, 16), ccoIndexes, QString());
    if (UsesContactFields()) {
        TbuDataContainer *contacts = ParamsContainer(QStringLiteral("client_contacts"));
        for (const char *n : {"contact_surname", "contact_patronymic", "contact_name"}) {
            // The fields are local to the editor; their captions come from client_contacts, where
            // it has such fields, so both places read the same.
            TbuField *f = FEditorContainer->CreateField(QString::fromLatin1(n), fkData, ftuWideString, ffuLocal);
            if (TbuField *src = contacts->FindField(QString::fromLatin1(n)))
                f->SetCaption(src->Caption());
        }
    }
    TbuDataContainer *entities = ParamsContainer(QStringLiteral("_custom_params_entities"));
    TbuDataContainer *types = ParamsContainer(QStringLiteral("parameter_types"));
    TbuDataContainer *cats = ParamsContainer(QStringLiteral("parameter_categories"));
    int sortOrder = 0;
    TbuDataContainer *table = nullptr;
    bool canEditTable = false;
    QString catName, catCode;
    TbuUpdateGuard guard(FEditorContainer.get());
    TCustomParamsIterator::IterateCustomParamsEntities(
        FEntityContainer ? FEntityContainer->RefName() : QString(),
        [&](int AKind, TbuRecord R, bool &IterateChilds) {
            // The walk reports a params table as kind 0, a category as 3 and a parameter as 4.
            // Table and category come before their parameters, so what they leave in the captured
            // variables is what the rows below them take.
            if (AKind == 0) {
                sortOrder = 0;
                // The sort order is the entry's position among the entities: the third entry gives
                // 2. Parameters of one table therefore stay together, in the order of the tables.
                for (TbuRecord e : *entities->Records()) {
                    if (e == R)
                        break;
                    ++sortOrder;
                }
                table = ParamsDatabase()->GetContainer(F(entities, "params_table_name")->AsString(R));
                // Without the right to view the table its parameters are not visited at all. A
                // table other than the one asked for is left out the same way further down.
                IterateChilds = TbvxPermissions::Allow(table, avView, QString(), true);
                canEditTable = TbvxPermissions::Allow(table, avEdit, QString(), true);
                if (!FParamsTableName.isEmpty() && FParamsTableName != table->Name())
                    IterateChilds = false;
            } else if (AKind == 3) {
                catName = F(cats, "name")->AsString(R);
                catCode = F(cats, "code")->AsString(R);
            } else if (AKind == 4) {
                const QString code = F(types, "param_code")->AsString(R);
                if (F(types, "is_hidden")->AsBool(R) || !TbvxPermissions::AllowParam(code, avView, QString(), true))
                    return;
                TbuRecord row = FEditorContainer->CreateRecord();
                try {
                    auto set = [&](const char *N, const QVariant &V) { F(FEditorContainer.get(), N)->SetAsVariant(row, V); };
                    set("sort_order", sortOrder);
                    set("params_table_name", table->Name());
                    set("params_table_caption", table->Caption().section(u'|', 0, 0));
                    set("category_name", catName);
                    set("category_code", catCode);
                    for (const char *n : {"param_code", "position", "name", "value_type", "def_value", "display_def_value",
                                          "value_type_code", "service_class", "required", "is_not_unique", "remark",
                                          "is_unique", "no_trim", "mask"})
                        set(n, F(types, n)->AsVariant(R));
                    TbuField *b = table->FindField(u"begin_date");
                    TbuField *e = table->FindField(u"end_date");
                    // A history needs both date fields, and neither may be ignored. The saving
                    // code relies on this flag before it touches begin_date or end_date.
                    const bool dated = b && e && !b->IsIgnored() && !e->IsIgnored();
                    set("use_date_history", dated);
                    // Three things must agree: the right to edit the table, the parameter not
                    // being read-only, and the right to edit that parameter.
                    const bool editable = canEditTable && !F(types, "is_readonly")->AsBool(R)
                        && TbvxPermissions::AllowParam(code, avEdit, QString(), true);
                    set("is_readonly", !editable);
                    // The user could not fill in a read-only parameter, so it must not count as
                    // required; otherwise the check for required values would stop a card the user
                    // has no means to complete.
                    if (!editable)
                        set("required", false);
                    set("is_filtered", false);
                    FEditorContainer->AddRecord(row);
                    FCanEdit = FCanEdit || editable;
                    // Read back from the row, not from the parameter type, so that the flag just
                    // cleared for read-only parameters is taken into account.
                    FHaveRequired = FHaveRequired || F(FEditorContainer.get(), "required")->AsBool(row);
                    FHaveDatesFields = FHaveDatesFields || dated;
                } catch (...) {
                    FEditorContainer->DestroyRecord(row);
                    throw;
                }
            }
        },
        true);
    TbuField *vb = F(FEditorContainer.get(), "v_begin_dt");
    TbuField *ve = F(FEditorContainer.get(), "v_end_dt");
    // The period columns are hidden only if no parameter has a history. If one does, the type of
    // the entity's own begin_dt decides whether periods are kept with times or as whole days.
    if (!FHaveDatesFields) {
        vb->SetOptions(vb->Options() | ffuNotVisible);
        ve->SetOptions(ve->Options() | ffuNotVisible);
    } else if (FEntityContainer) {
        if (TbuField *bd = FEntityContainer->FindField(u"begin_dt"))
            FUseTime = bd->DataType() == ftuDateTime;
    }
}

// The result is null for a table that has no buffer, as is the case for all of them before the
// first load.
TswContainerBuffer *TEntityParamsEditor::ParamsBuffer(const QString &ATableName) const
{
    const auto it = FParamsContainers.find(ATableName);
    return it == FParamsContainers.end() ? nullptr : it->second.get();
}

// Reads from the buffer once it exists and from the definitions before that. The row has to belong
// to the same one of the two.
QVariant TEntityParamsEditor::Value(TbuRecord ARow, const char *AField) const
{
    return F(FEditorBuffer ? static_cast<TbuDataContainer *>(FEditorBuffer.get()) : FEditorContainer.get(), AField)
        ->AsVariant(ARow);
}

QString TEntityParamsEditor::Text(TbuRecord ARow, const char *AField) const
{
    return F(FEditorBuffer ? static_cast<TbuDataContainer *>(FEditorBuffer.get()) : FEditorContainer.get(), AField)
        ->AsString(ARow);
}

// Writes go to the buffer alone, so values must have been loaded; the definitions stay unchanged
// for the next load.
void TEntityParamsEditor::SetValue(TbuRecord ARow, const char *AField, const QVariant &V) const
{
    F(FEditorBuffer.get(), AField)->SetAsVariant(ARow, V);
}

// Decides what FEditorRecords holds, and so which rows are checked, found by code and saved, not
// just which are shown. An empty category code or a null service class switches that condition
// off. A parameter without a service class passes for each class: with 'A' chosen, rows of 'A' and
// rows with none remain.
bool TEntityParamsEditor::IsVisibleRow(TbuRecord ARow) const
{
    if (Value(ARow, "is_filtered").toBool())
        return false;
    if (!FCategoryCode.isEmpty() && Text(ARow, "category_code") != FCategoryCode)
        return false;
    if (!FServiceClass.isNull()) {
        const QString sc = Text(ARow, "service_class");
        if (!sc.isEmpty() && sc != QString(FServiceClass))
            return false;
    }
    return true;
}

TbuRecordSet *TEntityParamsEditor::EditorRecords() const
{
    return FEditorRecords.get();
}

// The frame is made once and kept, so code that places it on a page and later loads works with the
// same one.
void TEntityParamsEditor::EnsureFrame()
{
    if (FFrame)
        return;
    FFrame = new TframeEntityParams(this);
    FFrame->setObjectName(QStringLiteral("frameEntityParams"));
}

void TEntityParamsEditor::Load()
{
    if (!FEntityContainer)
        return;
    Load(FEntityContainer->UserNewRecord());
}

// The record is kept as well as its key, because EvaluateFilters reads the selecting fields from
// it. A null record leaves the key null, which loads the parameters without stored values.
void TEntityParamsEditor::Load(TbuRecord AEntityRecord)
{
    if (!FEntityContainer)
        return;
    FEntityRecord = AEntityRecord;
    QVariant key;
    if (AEntityRecord && FEntityContainer->PKFields().Count() > 0)
        key = FEntityContainer->PKFields()[0]->AsVariant(AEntityRecord);
    Load(key);
}

void TEntityParamsEditor::Load(qint64 AEntityID)
{
    // Zero and negative ids mean that there is no entity yet.
    Load(AEntityID <= 0 ? QVariant() : QVariant(AEntityID));
}

// The other overloads end here. The copy source is settled first because LoadValues chooses its
// key by it, and the filters are evaluated before the reindex because IsVisibleRow reads the
// is_filtered flags they set.
void TEntityParamsEditor::Load(const QVariant &AEntityID)
{
    FNewAsCopyEntityID = QVariant();
    // Inserting while an original record is present means that a new entity is made as a copy, so
    // the values are read from the original.
    if (FEntityContainer && FEntityContainer->UserEditMode() == uemInsert && FEntityContainer->UserOrigRecord()
        && FEntityContainer->PKFields().Count() > 0)
        FNewAsCopyEntityID = FEntityContainer->PKFields()[0]->AsVariant(FEntityContainer->UserOrigRecord());
    FEntityID = AEntityID;
    LoadValues();
    if (FEntityRecord)
        EvaluateFilters();
    // The buffer outlives a load and is only refilled, so the record filter on it is made once and
    // afterwards just reindexed.
    if (!FEditorRecords) {
        FEditorRecords = std::make_unique<TbuCustomRecordsFilter>(FEditorBuffer.get(), true);
        FEditorRecords->SetOnAccept([this](TbuRecord R, bool &Accept) { Accept = IsVisibleRow(R); });
    }
    FEditorRecords->FullReindex();
    EnsureFrame();
    FFrame->Attach(this);
    FFrame->Init();
    FFrame->Open();
    FFrame->Refresh();
}

// Meant for an editor without an entity, for which LoadValues reads the params tables whole. With
// an entity, the null key gives the parameters with no values.
void TEntityParamsEditor::LoadAll()
{
    Load(QVariant());
}

// Refills the editor buffer from the definitions, reads the stored values of each params table,
// and then matches the two. Edits not yet saved are lost, since both sides are cleared. The
// pointers in v_record lead into the params buffers, so the two must be refilled together.
void TEntityParamsEditor::LoadValues()
{
    if (!FEditorBuffer) {
        FEditorBuffer = std::make_unique<TswContainerBuffer>(FEditorContainer.get());
        // The shown text is worked out when asked for, by the frame if there is one, so v_value
        // itself keeps the raw value.
        F(FEditorBuffer.get(), "v_value")->SetOnGetDisplayText([this](TbuField *, TbuRecord R, QString &V, const QString &) {
            V = FFrame ? FFrame->ValueDisplayText(R) : Text(R, "v_display_value");
        });
    }
    TbuUpdateGuard guard(FEditorBuffer.get());
    FEditorBuffer->Clear();
    for (TbuRecord def : *FEditorContainer->Records()) {
        FEditorBuffer->AddRecordFromSourceContainer(def);
        const QString table = F(FEditorContainer.get(), "params_table_name")->AsString(def);
        // There is one buffer per params table however many parameters share it. The buffers stay
        // for later loads, which is why each is cleared below before it is read again.
        if (!FParamsContainers.count(table)) {
            TbuDataContainer *source = ParamsDatabase()->GetContainer(table);
            FParamsContainers[table] = TswContainerBuffer::CreateWithClone(source, true);
        }
    }
    const bool copying = FNewAsCopyEntityID.isValid() && !FNewAsCopyEntityID.isNull();
    const QVariant key = copying ? FNewAsCopyEntityID : FEntityID;
    const QString keyName = KeyRefName();
    for (auto &[table, buffer] : FParamsContainers) {
        buffer->Clear();
        TbuDataContainer *clone = buffer->Source();
        clone->Clear();
        bool nullKey = key.isNull() || !key.isValid();
        // A key may be a valid variant and still count as null for the key field's type, so the
        // field is asked too.
        if (FEntityContainer && !nullKey && FEntityContainer->PKFields().Count() > 0)
            nullKey = IsNullForField(FEntityContainer->PKFields()[0], key);
        if (FEntityContainer && (!nullKey || copying)) {
            clone->SQLCheckUpByFK(clone->FieldByName(keyName), key);
            if (copying)
                for (TbuRecord r : *clone->Records()) {
                    // The copied rows must not keep the identity of the original entity. The
                    // parameter code and begin date stay because they are part of the value; the
                    // entity key is cleared too and filled in by CopyValueInto once the new entity
                    // has its id.
                    for (TbuField *f : clone->PKFields())
                        if (f->Name() != QLatin1String("param_code") && f->Name() != QLatin1String("begin_date"))
                            f->SetNull(r);
                    if (TbuField *k = clone->FindField(keyName))
                        k->SetNull(r);
                }
        } else if (!FEntityContainer) {
            clone->SQLCheckUp(true, true);
        }
        // Copied rows are new to the database while the others are already stored there, so the
        // two enter the buffer in different ways.
        if (copying)
            buffer->InsertRecords(clone->Records(), true);
        else
            buffer->AddRecordsFromRecordSet(clone->Records());
    }
    // Attach the stored rows to their parameters.
    TbuDataContainer *ed = FEditorBuffer.get();
    TbuField *edTable = F(ed, "params_table_name");
    TbuField *edCode = F(ed, "param_code");
    const bool contacts = UsesContactFields();
    for (auto &[table, buffer] : FParamsContainers) {
        TbuField *code = buffer->FieldByName(u"param_code");
        QList<TbuRecord> stored(buffer->Records()->begin(), buffer->Records()->end());
        for (TbuRecord s : stored) {
            TbuRecord row = nullptr;
            // Table and code together identify a parameter, as the same code may occur in two
            // tables. The first match is enough: if it is taken, the next step adds another row.
            for (TbuRecord r : *ed->Records())
                if (edTable->AsString(r) == table && edCode->AsString(r) == code->AsString(s)) {
                    row = r;
                    break;
                }
            if (!row)
                continue;
            // A parameter with several stored values needs a row for each. With three values, the
            // first takes the definition's row and the other two each get a fresh one made from
            // the same definition.
            if (F(ed, "v_record")->AsPointer(row))
                row = FEditorBuffer->AddRecordFromSourceContainer(FEditorBuffer->GetOriginalRecord(row));
            // These two pointers are how Save knows which stored row to change. They own nothing
            // and hold only until the params buffer is cleared.
            F(ed, "v_container")->SetAsPointer(row, buffer.get());
            F(ed, "v_record")->SetAsPointer(row, s);
            F(ed, "v_value")->SetAsString(row, buffer->FieldByName(u"value")->AsString(s));
            F(ed, "v_display_value")->SetAsString(row, buffer->FieldByName(u"display_value")->AsString(s));
            if (Value(row, "use_date_history").toBool()) {
                F(ed, "v_begin_dt")->SetAsVariant(row, buffer->FieldByName(u"begin_date")->AsVariant(s));
                F(ed, "v_end_dt")->SetAsVariant(row, buffer->FieldByName(u"end_date")->AsVariant(s));
            }
            if (contacts)
                for (const char *n : {"contact_surname", "contact_patronymic", "contact_name"})
                    F(ed, n)->SetAsVariant(row, buffer->FieldByName(QString::fromLatin1(n))->AsVariant(s));
            ed->UpdateRecord(row);
        }
        // A copied value of a parameter nobody here may see has no row to save it through: it is
        // not copied (it would be written without its entity).
        if (copying) {
            QSet<TbuRecord> attached;
            for (TbuRecord r : *ed->Records())
                if (F(ed, "v_container")->AsPointer(r) == buffer.get())
                    attached.insert(static_cast<TbuRecord>(F(ed, "v_record")->AsPointer(r)));
            // The rows are gathered first and deleted afterwards, so the buffer does not change
            // while it is being walked.
            QList<TbuRecord> orphans;
            for (TbuRecord s : *buffer->Records())
                if (!attached.contains(s))
                    orphans << s;
            for (TbuRecord s : orphans)
                buffer->UserDelete(s);
        }
    }
}

// Reads the values again for the same entity or copy source, without opening the frame anew. The
// inner block ends the update guard before the reindex runs over the finished rows.
void TEntityParamsEditor::Reload()
{
    if (!FEditorBuffer)
        return;
    {
        TbuUpdateGuard guard(FEditorBuffer.get());
        LoadValues();
        if (FEntityRecord)
            EvaluateFilters();
    }
    if (FEditorRecords)
        FEditorRecords->FullReindex();
}

// Tells whether the entity's present field values allow a parameter. The entries for this entity
// and params table are tried in turn and one that allows it is enough. FEntityContainer must be
// set.
bool TEntityParamsEditor::Offered(const QString &AParamsTable, const QString &AParamCode)
{
    TbuDataContainer *tables = ParamsContainer(QStringLiteral("custom_param_tables"));
    TbuDataContainer *filters = ParamsContainer(QStringLiteral("custom_param_filters"));
    bool any = false;
    for (TbuRecord t : *tables->Records()) {
        if (F(tables, "data_table")->AsString(t).compare(FEntityContainer->RefName(), Qt::CaseInsensitive) != 0
            || F(tables, "param_table")->AsString(t).compare(AParamsTable, Qt::CaseInsensitive) != 0)
            continue;
        any = true;
        TbuField *selecting = FEntityContainer->FieldByName(F(tables, "dt_keyfieldname")->AsString(t));
        const QString value = FEntityRecord ? selecting->AsString(FEntityRecord) : QString();
        // While a required selecting field is still empty there is nothing to choose by, so the
        // parameter is offered; FNotNullFilter turns this off. For a field that is not required,
        // an empty value is compared like any other and needs a filter with an empty ft_value.
        if (selecting->HasOption(ffuRequired) && value.isEmpty() && !FNotNullFilter)
            return true;
        const qint64 id = F(tables, "custom_param_table_id")->AsInt64(t);
        for (TbuRecord f : *filters->Records())
            if (F(filters, "custom_param_table_id")->AsInt64(f) == id && F(filters, "param_code")->AsString(f) == AParamCode
                && F(filters, "ft_value")->AsString(f) == value)
                return true;
    }
    Q_UNUSED(any);
    return false;
}

// Only sets the flags; the caller has to reindex FEditorRecords for them to take effect.
void TEntityParamsEditor::EvaluateFilters()
{
    if (FFilterFieldsNames.isEmpty() || !FEditorBuffer)
        return;
    try {
        EnsureLoaded(ParamsContainer(QStringLiteral("custom_param_tables")));
        EnsureLoaded(ParamsContainer(QStringLiteral("custom_param_filters")));
        TbuDataContainer *ed = FEditorBuffer.get();
        for (TbuRecord r : *ed->Records()) {
            F(ed, "is_filtered")->SetAsBool(r, !Offered(Text(r, "params_table_name"), Text(r, "param_code")));
            ed->UpdateRecord(r);
        }
    } catch (const std::exception &) {
        // Half-set flags would hide parameters (required ones too) for no reason the user can
        // see: after an error every parameter is shown.
        TbuDataContainer *ed = FEditorBuffer.get();
        for (TbuRecord r : *ed->Records())
            if (F(ed, "is_filtered")->GetAsBool(r)) {
                F(ed, "is_filtered")->SetAsBool(r, false);
                ed->UpdateRecord(r);
            }
        GuardedCall([] { throw Exception(QStringLiteral("Ошибка инициализации фильтров доп. параметров")); });
    }
}

void TEntityParamsEditor::RefreshFilter()
{
    if (!FEntityContainer)
        return;
    RefreshFilter(FEntityContainer->UserNewRecord());
}

// To be called when a selecting field of the entity changes. Values already typed stay in the
// buffer, and only the set of visible rows changes. The frame is refreshed only if it has data
// loaded, as this may run before the first load.
void TEntityParamsEditor::RefreshFilter(TbuRecord AEntityRecord)
{
    FEntityRecord = AEntityRecord;
    EvaluateFilters();
    if (FEditorRecords)
        FEditorRecords->FullReindex();
    if (FFrame && FFrame->DataLoaded())
        FFrame->Refresh();
}

// The code is kept in the editor, so it applies to later loads too, and it may be set before the
// first one. An empty code shows all categories again.
void TEntityParamsEditor::FilterByCategoryCode(const QString &ACategoryCode)
{
    FCategoryCode = ACategoryCode;
    if (FEditorRecords)
        FEditorRecords->FullReindex();
    if (FFrame && FFrame->DataLoaded())
        FFrame->Refresh();
}

// Kept for later loads in the same way; a null character takes the limit away.
void TEntityParamsEditor::FilterByServiceClass(QChar AServiceClass)
{
    FServiceClass = AServiceClass;
    if (FEditorRecords)
        FEditorRecords->FullReindex();
    if (FFrame && FFrame->DataLoaded())
        FFrame->Refresh();
}

// Clears the overall flag only: the is_readonly values of the rows stay as they were. Loading
// again does not restore it, since the flag is worked out at construction.
void TEntityParamsEditor::ForceReadOnly()
{
    FCanEdit = false;
}

// Needs a finished load. The buffer and its source clone are renamed together so that they agree,
// while FParamsContainers keeps its old key, so lookups still go by the former table name.
void TEntityParamsEditor::ForceSetParamsTableName(const QString &ANewRefName)
{
    TswContainerBuffer *b = DefaultParamsContainer();
    if (!b)
        throw Exception(QStringLiteral("Доп. параметры не загружены"));
    b->Source()->SetRefName(ANewRefName);
    b->SetRefName(ANewRefName);
}

TswContainerBuffer *TEntityParamsEditor::DefaultParamsContainer() const
{
    if (FParamsContainers.empty())
        return nullptr;
    // The entity's own parameters (client_params), not a table of the same category kind that
    // sorts before it (client_contacts).
    for (const auto &[table, buffer] : FParamsContainers)
        if (table.endsWith(QLatin1String("_params"), Qt::CaseInsensitive))
            return buffer.get();
    // With no table of that ending, the first one stands in, so the result is null only before
    // loading or when there are no parameters.
    return FParamsContainers.begin()->second.get();
}

TbuRecord TEntityParamsEditor::CurrentRecord() const
{
    if (!FFrame)
        return nullptr;
    return FFrame->CurrentRecord();
}

// Gives the first visible row of the parameter; of several values the others are not reached.
// Table and code are compared exactly, including case. A parameter hidden by a filter counts as
// not found.
TbuRecord TEntityParamsEditor::FindVisibleRow(const QString &ATable, const QString &ACode) const
{
    if (!FEditorRecords)
        return nullptr;
    for (TbuRecord r : *FEditorRecords)
        if (Text(r, "params_table_name") == ATable && Text(r, "param_code") == ACode)
            return r;
    return nullptr;
}

void TEntityParamsEditor::LocateParam(const QString &AParamCode)
{
    if (!DefaultParamsContainer())
        return;
    // The default table's name is taken from the source of its buffer, and only that table is
    // searched.
    LocateParam(DefaultParamsContainer()->Source()->Name(), AParamCode);
}

void TEntityParamsEditor::LocateParam(const QString &AParamsTableName, const QString &AParamCode)
{
    if (AParamCode.isEmpty() || !FFrame)
        return;
    if (TbuRecord r = FindVisibleRow(AParamsTableName, AParamCode))
        FFrame->SetCurrentRecord(r);
}

// Takes the first table in which the parameter has a visible row. See the overload below for what
// the result means.
bool TEntityParamsEditor::GetParamValue(const QString &AParamCode, QString &AOldValue, QString &ANewValue)
{
    AOldValue.clear();
    ANewValue.clear();
    if (!DefaultParamsContainer())
        return false;
    for (const auto &[table, buffer] : FParamsContainers)
        if (FindVisibleRow(table, AParamCode))
            return GetParamValue(table, AParamCode, AOldValue, ANewValue);
    return false;
}

// The result says whether the value differs from the stored one, not whether the parameter was
// found. Both texts are empty when it was not, and false may also mean an unchanged value.
bool TEntityParamsEditor::GetParamValue(const QString &AParamsTableName, const QString &AParamCode,
                                        QString &AOldValue, QString &ANewValue)
{
    AOldValue.clear();
    ANewValue.clear();
    TbuRecord r = FindVisibleRow(AParamsTableName, AParamCode);
    if (!r)
        return false;
    auto *buffer = static_cast<TswContainerBuffer *>(F(FEditorBuffer.get(), "v_container")->AsPointer(r));
    auto stored = static_cast<TbuRecord>(F(FEditorBuffer.get(), "v_record")->AsPointer(r));
    // The stored row keeps the old value until Save, since editing changes only the editor row. A
    // parameter with no stored row has an empty old value.
    if (buffer && stored)
        AOldValue = buffer->FieldByName(u"value")->AsString(stored);
    ANewValue = Text(r, "v_value");
    // An empty value is reported as the default. With nothing stored and a default of 5, the old
    // value is empty, the new one is 5 and the result is true.
    if (ANewValue.isEmpty())
        ANewValue = Text(r, "def_value");
    return AOldValue != ANewValue;
}

// Sets the value in the first table where the parameter is visible; false means that it was found
// in none.
bool TEntityParamsEditor::SetParamValue(const QString &AParamCode, const QString &ANewValue)
{
    for (const auto &[table, buffer] : FParamsContainers)
        if (FindVisibleRow(table, AParamCode))
            return SetParamValue(table, AParamCode, ANewValue);
    return false;
}

bool TEntityParamsEditor::SetParamValue(const QString &AParamsTableName, const QString &AParamCode,
                                        const QString &ANewValue)
{
    TbuRecord r = FindVisibleRow(AParamsTableName, AParamCode);
    if (!r)
        return false;
    // The change goes through the buffer's user edit as a change by hand would. It has to be
    // closed on an error too, or the buffer would be left in edit mode. Nothing reaches the
    // database before Save.
    TbuRecord e = FEditorBuffer->UserEdit(r);
    try {
        F(FEditorBuffer.get(), "v_value")->SetAsString(e, ANewValue);
        FEditorBuffer->UserPost();
    } catch (...) {
        FEditorBuffer->UserCancel();
        throw;
    }
    return true;
}

// Reports a problem by throwing. Required values are checked by the frame, so without one only the
// periods are checked.
void TEntityParamsEditor::Check()
{
    // Before the card writes anything, as Save checks again.
    CheckPeriods();
    if (!FHaveRequired || !FFrame)
        return;
    FFrame->CheckRequired();
}

// Adds an empty row for one more value of the same parameter. It is built from the definition
// where there is one and otherwise from a copy of ARow.
TbuRecord TEntityParamsEditor::AddRowFor(TbuRecord ARow)
{
    TbuRecord def = FEditorBuffer->GetOriginalRecord(ARow);
    TbuRecord row = def ? FEditorBuffer->AddRecordFromSourceContainer(def) : FEditorBuffer->DuplicateRecord(ARow);
    // A copied row would still point at the stored row of ARow, and Save would then write both
    // values into that one. With null pointers it is saved as a new value.
    for (const char *n : {"v_container", "v_record"})
        F(FEditorBuffer.get(), n)->SetAsPointer(row, nullptr);
    for (const char *n : {"v_value", "v_display_value", "v_begin_dt", "v_end_dt"})
        F(FEditorBuffer.get(), n)->SetNull(row);
    // A row made from the definition starts as not filtered, so the flag is carried over to keep
    // the rows of one parameter visible or hidden together.
    F(FEditorBuffer.get(), "is_filtered")->SetAsBool(row, Value(ARow, "is_filtered").toBool());
    FEditorBuffer->UpdateRecord(row);
    return row;
}

// The database formats the value, which costs a call each time; an empty value needs none. Without
// a connection the raw value is shown.
QString TEntityParamsEditor::ServerDisplayText(const QString &AParamCode, const QString &AValue) const
{
    if (AValue.isEmpty())
        return QString();
    TbuDBConnection *db = DM ? DM->DBConnection() : nullptr;
    if (!db)
        return AValue;
    return db->CallFunctionS(QStringLiteral("bvx_fmt.param(:1, :2)"), {AParamCode, AValue});
}

// ---------------------------------------------------------------- saving

void TEntityParamsEditor::CopyValueInto(TswContainerBuffer *ABuffer, TbuRecord ATarget, TbuRecord ARow)
{
    // The key comes from FEntityID, so the caller must set it first. It is written on changed rows
    // as well as on new ones, and this is where a value copied from another entity gets its new
    // owner.
    if (FEntityContainer)
        ABuffer->FieldByName(KeyRefName())->SetAsVariant(ATarget, FEntityID);
    ABuffer->FieldByName(u"param_code")->SetAsString(ATarget, Text(ARow, "param_code"));
    ABuffer->FieldByName(u"value")->SetAsString(ATarget, Text(ARow, "v_value"));
    // Tables without a history may lack the date fields, so these are touched only when the
    // parameter has one.
    if (Value(ARow, "use_date_history").toBool()) {
        ABuffer->FieldByName(u"begin_date")->SetAsVariant(ATarget, Value(ARow, "v_begin_dt"));
        ABuffer->FieldByName(u"end_date")->SetAsVariant(ATarget, Value(ARow, "v_end_dt"));
    }
    if (UsesContactFields())
        for (const char *n : {"contact_surname", "contact_patronymic", "contact_name"})
            ABuffer->FieldByName(QString::fromLatin1(n))->SetAsVariant(ATarget, Value(ARow, n));
}

void TEntityParamsEditor::ApplyBuffers()
{
    // Only the last buffer may commit, so the tables are saved together: with three buffers, left
    // is 2, 1 and then 0. With FAutoCommit off no buffer commits, and the caller has to do it.
    int left = int(FParamsContainers.size());
    for (auto &[table, buffer] : FParamsContainers) {
        --left;
        buffer->ApplyBatchOnDBSide(FAutoCommit && left == 0, rmNone, false, AllBatchOperations);
    }
}

// Does nothing for an editor without an entity; its values are saved by SaveAll, which passes a
// null id directly.
void TEntityParamsEditor::Save(TbuRecord AEntityRecord, bool AAutoCommit)
{
    if (!FEntityContainer)
        return;
    QVariant key;
    if (AEntityRecord && FEntityContainer->PKFields().Count() > 0)
        key = FEntityContainer->PKFields()[0]->AsVariant(AEntityRecord);
    Save(key, AAutoCommit);
}

void TEntityParamsEditor::Save(qint64 AEntityID, bool AAutoCommit)
{
    Save(AEntityID <= 0 ? QVariant() : QVariant(AEntityID), AAutoCommit);
}

// Throws at the first wrong period among the visible rows. Rows with no value are left out because
// Save deletes them or does not write them, and so are parameters without a history.
void TEntityParamsEditor::CheckPeriods()
{
    if (!FEditorRecords)
        return;
    // An empty end is open; an end covers its whole day (its second with times), as "Добавить"
    // closes a value one step before the next begins.
    const auto begin = [this](TbuRecord R) {
        const QVariant v = Value(R, "v_begin_dt");
        return v.isNull() ? QDateTime() : v.toDateTime();
    };
    const auto end = [this](TbuRecord R) {
        const QVariant v = Value(R, "v_end_dt");
        return v.isNull() ? QDateTime() : v.toDateTime();
    };
    const auto fail = [this](TbuRecord R, const QString &AText) {
        // The faulty row is selected first, if the frame shows it, so that the user sees what the
        // message is about.
        if (FFrame && FFrame->Records() && FFrame->Records()->FindRecordIndex(R) >= 0)
            FFrame->SetCurrentRecord(R);
        throw EParamPeriodsOverlap(AText);
    };
    std::map<std::pair<QString, QString>, QList<TbuRecord>> dated;
    for (TbuRecord r : *FEditorRecords) {
        if (Text(r, "v_value").isEmpty() || !Value(r, "use_date_history").toBool())
            continue;
        const QDateTime b = begin(r), e = end(r);
        if (b.isValid() && e.isValid() && e < b)
            fail(r, QStringLiteral("Дата окончания значения параметра \"%1\" раньше даты начала").arg(Text(r, "name")));
        // Parameters that may hold several values at once are free to overlap; for them only the
        // order of the two dates is checked.
        if (!Value(r, "is_not_unique").toBool())
            dated[{Text(r, "params_table_name"), Text(r, "param_code")}] << r;
    }
    for (const auto &[key, rows] : dated)
        for (int i = 0; i < rows.size(); ++i)
            for (int j = i + 1; j < rows.size(); ++j) {
                const QDateTime bi = begin(rows[i]), ei = end(rows[i]), bj = begin(rows[j]), ej = end(rows[j]);
                // Two periods meet when each begins no later than the other ends, a missing date
                // being open on that side. 1 to 10 January meets 10 to 20 January, as both cover
                // the 10th; beginning on the 11th it does not.
                const bool meet = (!bi.isValid() || !ej.isValid() || bi <= ej) && (!bj.isValid() || !ei.isValid() || bj <= ei);
                if (meet)
                    fail(rows[j], QStringLiteral("Периоды значений параметра \"%1\" пересекаются").arg(Text(rows[j], "name")));
            }
}

// Compares each visible row with its stored row: an emptied value is deleted, a changed one
// edited, a new one added, and an empty row that was never stored is passed over. The periods are
// checked before anything is touched, so an overlap leaves the buffers as they were.
void TEntityParamsEditor::Save(const QVariant &AEntityID, bool AAutoCommit)
{
    if (!FEditorRecords)
        return;
    CheckPeriods();
    FEntityID = AEntityID;
    FAutoCommit = AAutoCommit;
    TbuDataContainer *ed = FEditorBuffer.get();
    const QList<TbuRecord> rows(FEditorRecords->begin(), FEditorRecords->end());
    for (TbuRecord r : rows) {
        auto *buffer = static_cast<TswContainerBuffer *>(F(ed, "v_container")->AsPointer(r));
        auto stored = static_cast<TbuRecord>(F(ed, "v_record")->AsPointer(r));
        const QString value = Text(r, "v_value");
        if (buffer && stored) {
            if (value.isEmpty()) {
                buffer->UserDelete(stored);
                // The link is dropped with the stored row, so that a value typed later is added as
                // new instead of being written into a deleted row.
                F(ed, "v_container")->SetAsPointer(r, nullptr);
                F(ed, "v_record")->SetAsPointer(r, nullptr);
                continue;
            }
            TbuRecord e = buffer->UserEdit(stored);
            try {
                CopyValueInto(buffer, e, r);
                // A row that comes out the same is cancelled, so unchanged parameters cause no
                // write.
                if (buffer->IsEqualRecords(e, stored, buffer->DataFields()))
                    buffer->UserCancel();
                else
                    buffer->UserPost();
            } catch (...) {
                buffer->UserCancel();
                throw;
            }
        } else if (!value.isEmpty()) {
            TswContainerBuffer *target = ParamsBuffer(Text(r, "params_table_name"));
            TbuRecord added = target->UserAdd();
            CopyValueInto(target, added, r);
            target->UpdateRecord(added);
            // Linking the row to what was just added makes a second Save edit it and not add it
            // again.
            F(ed, "v_container")->SetAsPointer(r, target);
            F(ed, "v_record")->SetAsPointer(r, added);
        }
    }
    ApplyBuffers();
}

// Gives each filled-in value to each of the entities: two values for three ids make six new rows.
// An empty value is skipped and so does not remove what the entities have.
void TEntityParamsEditor::SaveForIdList(const QList<qint64> &AEntityIDsList, bool AAutoCommit)
{
    if (!FEditorRecords)
        return;
    FAutoCommit = AAutoCommit;
    // Rows left from a load would go out with the batch, so the buffers start empty and hold only
    // what is added below.
    for (auto &[table, buffer] : FParamsContainers)
        buffer->Clear();
    QStringList ids;
    for (qint64 id : AEntityIDsList)
        ids << QString::number(id);
    // Table and column names cannot be bound as parameters and go into the SQL text itself, so
    // they must be plain identifiers. If either is not, the old values are left in place and the
    // new ones are still added.
    static const QRegularExpression ident(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    for (TbuRecord r : *FEditorRecords) {
        if (Text(r, "v_value").isEmpty())
            continue;
        // A parameter of one value gets the new value in place of what an entity had, not beside
        // it: without dates the old value goes; with dates the values that meet the new period
        // are ended the day before it begins, or go when they begin within it.
        const QString table = Text(r, "params_table_name").toLower(), key = KeyRefName().toLower();
        TbuDBConnection *db = FEntityContainer ? FEntityContainer->DBConnection() : nullptr;
        if (db && !Value(r, "is_not_unique").toBool() && !ids.isEmpty() && ident.match(table).hasMatch()
            && ident.match(key).hasMatch()) {
            // The ids travel as one array literal, such as {4,8,15}, which the query casts to
            // bigint[]; the number of binds is then the same for any number of entities.
            const QVariantList binds{u'{' + ids.join(u',') + u'}', Text(r, "param_code")};
            const QString mine = QStringLiteral("%1 = any (cast(:1 as bigint[])) and param_code = :2").arg(key);
            const QVariant begin = Value(r, "v_begin_dt"), end = Value(r, "v_end_dt");
            if (!Value(r, "use_date_history").toBool() || begin.isNull()) {
                QString sql = QStringLiteral("delete from %1 where ").arg(table) + mine;
                QVariantList b = binds;
                // A period with no beginning but with an end meets whatever starts by that end.
                // Values that start later do not meet it and are kept.
                if (Value(r, "use_date_history").toBool() && !end.isNull()) {
                    sql += QStringLiteral(" and (begin_date is null or begin_date <= cast(:3 as timestamp))");
                    b << end;
                }
                db->Execute(sql, b, {});
            } else {
                QVariantList b = binds;
                // An open end is bound as a null of the date-time type, which the query reads as
                // infinity.
                b << begin << (end.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : end);
                db->Execute(QStringLiteral("delete from %1 where %2 and begin_date >= cast(:3 as timestamp) "
                                           "and begin_date <= coalesce(cast(:4 as timestamp), 'infinity')")
                                .arg(table, mine),
                            b, {});
                // With a new period from 10 March, a value from 1 March with no end is ended on 9
                // March, while one that ended on 5 March is left alone. These statements run
                // before ApplyBuffers sends the new rows, so they do not affect them.
                db->Execute(QStringLiteral("update %1 set end_date = x.b - interval '1 day' "
                                           "from (select cast(:3 as timestamp) b) x where %2 "
                                           "and (begin_date is null or begin_date < x.b) and (end_date is null or end_date >= x.b)")
                                .arg(table, mine),
                            QVariantList{binds[0], binds[1], begin}, {});
            }
        }
        TswContainerBuffer *target = ParamsBuffer(Text(r, "params_table_name"));
        for (qint64 id : AEntityIDsList) {
            // CopyValueInto reads the owner from FEntityID, so it is set anew for each row and
            // holds the last id of the list afterwards.
            FEntityID = id;
            TbuRecord added = target->UserAdd();
            CopyValueInto(target, added, r);
            target->UpdateRecord(added);
        }
    }
    ApplyBuffers();
}

// The counterpart of LoadAll. Without an entity CopyValueInto writes no key, so the null id does
// no harm, and the last buffer commits.
void TEntityParamsEditor::SaveAll()
{
    Save(QVariant(), true);
}

// Counts visible rows: a parameter with three values counts three times and one hidden by a filter
// not at all. Before the first load the count is 0.
int TEntityParamsEditor::RecordsCount() const
{
    if (!FEditorRecords)
        return 0;
    return FEditorRecords->Count();
}
