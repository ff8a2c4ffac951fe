// The message templates of notification types (see the header).
#include "notifications/notification_templates.h"

#include "notifications/data/notification_model.h"

#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolBar>

// Edits one message template in a form and lists the templates in a frame that opens this form.
// The constructor only creates the controls; BindFields ties them to the container's fields, and
// AfterLoad then works out the object from the stored type. The object is never stored: its combo
// feeds the filter of the type list, so each change of it has to go through cmbObjNameChange,
// which reindexes the filter and refills the list. Opened by a frame, the form edits the pending
// record of that frame's container, otherwise it uses the notification_templates container.
TfrmNotificationTemplate::TfrmNotificationTemplate(QWidget *AOwner)
    : TRefEditorForm(AOwner,
                     qobject_cast<TswDataFrame *>(AOwner) ? OwnerFrameContainer(AOwner)
                                                          : NotificationContainer(u"notification_templates"_qs),
                     sqoCommit)
{
    setObjectName(QStringLiteral("frmNotificationTemplate"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The caption may hold several parts divided by "|", and the first one becomes the title:
    // "A|B" gives "A".
    setWindowTitle(FContainer->Caption().section(u'|', 0, 0));
    setMinimumSize(520, 560);
    EnsureNotificationEnums(FContainer->Database());
    // The controls become children of the widget that carries the row layout, where BindFields
    // places them.
    QWidget *body = MainRows()->parentWidget();
    auto combo = [&](QComboBox *&C, const char *Name) {
        C = Make<QComboBox>(body, Name);
        C->setMaxVisibleItems(24);
    };
    combo(cmbObjName, "cmbObjName");
    combo(cmbType, "cmbType");
    combo(cmbClientGroup, "cmbClientGroup");
    edHeader = Make<QLineEdit>(body, "edHeader");
    memTemplate = Make<QPlainTextEdit>(body, "memTemplate");
    memTemplate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edThreshold = Make<QLineEdit>(body, "edThreshold");
    combo(cmbCurrency, "cmbCurrency");
    combo(cmbNCallType, "cmbNCallType");
    combo(cmbValueType, "cmbValueType");
    edDays = Make<QDoubleSpinBox>(body, "edDays");
    edDays->setDecimals(0);
    edDays->setRange(0, 100000);
    combo(cmbDayGroup, "cmbDayGroup");
    combo(cmbExpenseMode, "cmbExpenseMode");
    edExpensePrc = Make<QLineEdit>(body, "edExpensePrc");
    combo(cmbSendByBalance, "cmbSendByBalance");
}

int TfrmNotificationTemplate::SelectedObject() const
{
    // Index 0 is the empty entry that BindFields adds first, and -1 means that the list has no
    // entries yet; both count as no object.
    return cmbObjName->currentIndex() > 0 ? cmbObjName->currentData().toInt() : -1;
}

void TfrmNotificationTemplate::BindFields()
{
    QFormLayout *rows = MainRows();
    TbuDatabase *db = FContainer->Database();
    // The object is not a column of the template: it is chosen from the object list and only
    // narrows the type list.
    cmbObjName->addItem(QString(), -1);
    // Without this list the combo keeps just its empty entry.
    if (TbuDataContainer *objs = db->FindContainer(u"_notification_objects"_qs))
        for (int i = 0; i < objs->Records()->RecordCount(); ++i) {
            TbuRecord r = objs->Records()->At(i);
            cmbObjName->addItem(objs->FieldByName(u"name"_qs)->AsString(r), int(objs->FieldByName(u"id"_qs)->AsInt64(r)));
        }
    rows->addRow(u"Объект:"_qs, cmbObjName);
    // The filter asks SelectedObject afresh for each record, so its result is right only after a
    // reindex. With no object chosen it accepts nothing and the type list is empty; a type without
    // an object is not offered under any choice.
    FwrType = FWrappers->CreateWrapperWithFilter(u"$notification_type_name"_qs, cmbType, nullptr,
                                                 [this, db](TbuRecord R, bool &Accept) {
                                                     TbuDataContainer *t = db->FindContainer(u"notification_types"_qs);
                                                     TbuField *o = t->FieldByName(u"notification_object"_qs);
                                                     Accept = SelectedObject() >= 0 && !o->IsNull(R)
                                                              && o->AsInt64(R) == SelectedObject();
                                                 });
    FwrType->SetIsRequired(true);
    rows->addRow(FContainer->FieldByName(u"$notification_type_name"_qs)->Caption() + u":"_qs, cmbType);
    // Without client groups in the database object the combo is neither bound nor given a row.
    if (auto *g = db->FindContainer(u"client_groups"_qs)) {
        g->SQLCheckUp(false, false);
        auto *w = FWrappers->CreateWrapper(u"client_group_id"_qs, cmbClientGroup, g->Records(), u"name"_qs,
                                           u"client_group_id"_qs, nullptr);
        // A null group means that the template applies to every group, so it gets a caption of its
        // own instead of a blank.
        w->SetNullCaption(u"( все группы )"_qs);
        w->UpdateLookupRecords();
        rows->addRow(u"Группа клиентов:"_qs, cmbClientGroup);
    }
    BindRow(rows, u"notif_header"_qs, edHeader);
    BindRow(rows, u"notif_template"_qs, memTemplate);
    BindRow(rows, u"threshold"_qs, edThreshold);
    BindRow(rows, u"$currency_name"_qs, cmbCurrency);
    BindRow(rows, u"$notification_call_type"_qs, cmbNCallType);
    BindRow(rows, u"$value_type_name"_qs, cmbValueType);
    BindRow(rows, u"days"_qs, edDays);
    // The day group needs both the list and the lookup of it in the container.
    if (db->FindContainer(u"day_groups"_qs) && FContainer->FindField(u"$day_group_name"_qs))
        BindRow(rows, u"$day_group_name"_qs, cmbDayGroup);
    else
        cmbDayGroup->hide();
    BindRow(rows, u"$traffic_expense_mode"_qs, cmbExpenseMode);
    BindRow(rows, u"prc_expense"_qs, edExpensePrc);
    BindRow(rows, u"$send_by_balance"_qs, cmbSendByBalance);
    // Connected last: adding the first entry to the empty combo moves its index from -1 to 0,
    // which would otherwise call the handler before the type wrapper exists.
    connect(cmbObjName, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { cmbObjNameChange(); }); });
}

void TfrmNotificationTemplate::AfterLoad()
{
    // The stored type shows under the stored object.
    TbuField *obj = FContainer->FindField(u"$notification_object"_qs);
    // The object is reached through the type: the template's notification_type finds the record in
    // notification_types, and that record names the object. A new template without a type, an
    // unknown type or a type without an object leaves -1.
    const QString type = FContainer->FieldByName(u"notification_type"_qs)->AsString(FRecord);
    int object = -1;
    if (TbuDataContainer *t = FContainer->Database()->FindContainer(u"notification_types"_qs); t && !type.isEmpty()) {
        t->SQLCheckUp(false, false);
        TbuRecord r = nullptr;
        if (t->Locate(t->FieldByName(u"notification_type"_qs), type, r) && r && !t->FieldByName(u"notification_object"_qs)->IsNull(r))
            object = int(t->FieldByName(u"notification_object"_qs)->AsInt64(r));
    }
    Q_UNUSED(obj);
    {
        // Blocked so that the handler runs once, through the direct call below, which is also
        // needed when the index does not change and no signal would come.
        const QSignalBlocker block(cmbObjName);
        // An object missing from the list gives -1 from findData, raised to 0, the empty entry.
        cmbObjName->setCurrentIndex(qMax(0, cmbObjName->findData(object)));
    }
    cmbObjNameChange();
    // The type is loaded again because a load made before the object was set met a type list
    // filtered to nothing. Only after the refill is the stored type there to be selected.
    if (FwrType)
        FwrType->LoadValue(FRecord);
}

void TfrmNotificationTemplate::cmbObjNameChange()
{
    // The wrapper is null until BindFields has run.
    if (!FwrType)
        return;
    // The reindex has to come before the refill, or the combo would be filled with the types of
    // the previous object.
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(FwrType->Records()))
        f->FullReindex();
    FwrType->UpdateLookupRecords();
}

void TfrmNotificationTemplate::BeforePost()
{
    // The object belongs to the type; the lookup field is never written.
}

TframeNotificationTemplates::TframeNotificationTemplates(QObject *AOwner) : TframeWrapperEdit(AOwner)
{
    setObjectName(QStringLiteral("frameNotificationTemplates"));
    SetAutoOptions(TAutoOptions(aoClose) | aoDone);
    // The widget passed in is ignored. The form gets the frame itself as its owner, because its
    // constructor takes the container, and with it the pending record, from there.
    EditFormClass = [this](QWidget *) -> std::unique_ptr<TBaseForm> {
        return std::make_unique<TfrmNotificationTemplate>(this);
    };
}

void TframeNotificationTemplates::DoInit()
{
    // A container set beforehand is kept. Otherwise the frame works on a clone, opened here
    // because the base initialisation below expects to find it in place.
    if (!Container())
        if (TbuDataContainer *t = NotificationContainer(u"notification_templates"_qs)) {
            SetContainerAsClone(t, QString(), u"_frame"_qs);
            Container()->SQLCheckUp(true, true);
        }
    TframeWrapperEdit::DoInit();
}

void TframeNotificationTemplates::DoLoadState()
{
    // The base restores its saved state first, so that state cannot leave the toolbar hidden.
    TframeWrapperEdit::DoLoadState();
    if (tbData)
        tbData->setVisible(true);
}

void RegisterNotificationTemplateClasses()
{
    // The strings are the names the classes are looked up by, so they must stay equal to the names
    // in use elsewhere; a lookup succeeds only after this has run.
    TbvxClassRegistry::Register<TfrmNotificationTemplate>(QStringLiteral("TfrmNotificationTemplate"));
    TbvxClassRegistry::Register<TframeNotificationTemplates>(QStringLiteral("TframeNotificationTemplates"));
}
