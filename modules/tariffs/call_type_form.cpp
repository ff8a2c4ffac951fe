/*
 * Builds two editing dialogs, one for a call type and one for a rule that leads to a call type.
 * Each creates its controls in the constructor, ties them to container fields in BindFields, sets
 * dependent states in AfterLoad and writes the values that have no wrapper in BeforePost. The call
 * type form opens its rules in a list dialog over a filtered clone of the def_call_types
 * container. A rule form opened from that list climbs its owners to the call type form and takes
 * the class and type from there as fixed values. In both forms the chosen service class steers
 * other controls.
 */
#include "tariffs/call_type_form.h"
#include "tariffs/data/tariff_routines.h"

#include "zones/phone_code_chooser.h"

#include "base/db_connection.h"
#include "base/str_utils.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_frame.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/wrapper_edit_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QFrame *Separator(QWidget *Parent)
{
    auto *line = new QFrame(Parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton *LinkButton(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-decoration: underline; border: none; "
                                    "text-align: left; padding: 0; }"));
    return b;
}

// Falls back to the field name when the container or the field is missing. Ampersands are dropped
// because they mark shortcut keys: "&Rules" becomes "Rules".
QString CaptionWithoutMarks(TbuDataContainer *C, const char *Field)
{
    TbuField *f = C ? C->FindField(QString::fromLatin1(Field)) : nullptr;
    return f ? FieldCaptionText(f, false).remove(u'&') : QString::fromLatin1(Field);
}

// Prefers the connection of the container's database and falls back to the container's own. C must
// not be null.
TbuDBConnection *ConnOf(TbuDataContainer *C)
{
    return C->Database() && C->Database()->DBConnection() ? C->Database()->DBConnection() : C->DBConnection();
}

// Lets the rule form's climb continue from a frame that has no QObject parent; for other objects
// the climb ends here.
QObject *OwnerOf(QObject *O)
{
    if (auto *frame = qobject_cast<TswDataFrame *>(O))
        return frame->Owner();
    return nullptr;
}

// The rows decide the height, which then stays fixed.
void FitHeightToRows(TRefEditorForm *Form)
{
    QWidget *body = Form->findChild<QWidget *>(QStringLiteral("pnlRows"));
    if (!body)
        return;
    // The body takes its laid-out size before its hint is read, so this belongs after all rows
    // have been added, as in both AfterLoad methods.
    body->adjustSize();
    const int bottom = Form->pnlBottom ? Form->pnlBottom->sizeHint().height() : 40;
    // With a body of 400 pixels and a bottom panel of 40 the form gets 400 + 40 + 48 = 488.
    const int h = body->sizeHint().height() + bottom + 48;
    // An equal minimum and maximum lock the height, while the width is left alone.
    Form->setMinimumHeight(h);
    Form->setMaximumHeight(h);
    Form->resize(Form->width(), h);
}

} // namespace

// ---- call type ----

TfrmCallType::TfrmCallType(QWidget *AOwner)
    : TRefEditorForm(AOwner, DataModuleContainer(AOwner, QStringLiteral("call_types")),
                     TSQLQueryOptions(sqoReselect) | sqoCommit)
{
    setObjectName(QStringLiteral("frmCallType"));
    setFixedWidth(403);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    PageControl->tabBar()->hide();
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    // Controls are only created here, as children of the page body. BindFields puts them into rows
    // and gives most of them their fields.
    cmbInCallType = Make<QComboBox>(body, "cmbInCallType");
    lblInCallType = Make<QLabel>(body, "lblInCallType");
    cbServiceClass = Make<QComboBox>(body, "cbServiceClass");
    edCode = Make<QLineEdit>(body, "edCode");
    edName = Make<QLineEdit>(body, "edName");
    cbDirection = Make<QComboBox>(body, "cbDirection");
    cbUseLocalDir = Make<QCheckBox>(body, "cbUseLocalDir");
    // Has no text yet, because the caption comes from the def_call_types field in BindFields.
    lbDefCallTypes = LinkButton(body, "lbDefCallTypes", QString());
    lblPhoneCodeName = Make<QLabel>(body, "lblPhoneCodeName");
    lbChangePC = LinkButton(body, "lbChangePC", QStringLiteral("Изменить"));
    lbClearPC = LinkButton(body, "lbClearPC", QStringLiteral("Очистить"));
    lbPhoneCode = Make<QListWidget>(body, "lbPhoneCode");
    lbPhoneCode->setFixedHeight(64);
    cbChangeType = Make<QCheckBox>(body, "cbChangeType");
    chkIsFixed = Make<QCheckBox>(body, "chkIsFixed");
    cpbColor = Make<TColorPickerButton>(body, "cpbColor");
    cpbColor->SetDefaultText(QStringLiteral("Дополнительно"));
    edPrefix = Make<QLineEdit>(body, "edPrefix");
    edReplace = Make<QLineEdit>(body, "edReplace");

    // The handlers are live before any value is loaded, so they can run without a record;
    // ChosenServiceClass and edReplaceChange test FRecord for that reason.
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbServiceClassChange(); }));
    connect(chkIsFixed, &QCheckBox::toggled, this, Guarded([this](bool) { chkIsFixedClick(); }));
    connect(edReplace, &QLineEdit::textChanged, this, Guarded([this](const QString &) { edReplaceChange(); }));
    connect(lbClearPC, &QPushButton::clicked, this, Guarded([this](bool) { lbClearPCClick(); }));
    connect(lbChangePC, &QPushButton::clicked, this, Guarded([this](bool) { lbChangePCClick(); }));
    connect(lbDefCallTypes, &QPushButton::clicked, this, Guarded([this](bool) { lbDefCallTypesClick(); }));
}

TfrmCallType::~TfrmCallType() = default;

void TfrmCallType::BindFields()
{
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    rows->addRow(lblInCallType, cmbInCallType);
    FWrappers->CreateWrapper(QStringLiteral("in_call_type_name"), cmbInCallType, lblInCallType);
    // The classes are the program's own list: a proxy over it, the code kept in service_class.
    auto *lblClass = Make<QLabel>(body, "lblServiceClass");
    rows->addRow(lblClass, cbServiceClass);
    // FindField results are tested before use, so such fields are optional here. FieldByName
    // results are used directly, so those fields must exist.
    if (TbuField *f = FContainer->FindField(u"$service_class"))
        lblClass->setText(FieldCaptionText(f, true));
    if (TbuDataContainer *classes = FContainer->Database()->FindContainer(QStringLiteral("service_classes"))) {
        classes->SQLCheckUp(true, false);
        FprSrvClass = std::make_unique<TComboBoxProxy>(cbServiceClass, classes->Records(), QStringLiteral("name"),
                                                       QStringLiteral("service_class"), false);
        // The proxy is filled by hand because it is not one of the field wrappers. For a new type
        // BeforePost carries the choice back to the record.
        FprSrvClass->SetValue(FContainer->FieldByName(u"service_class")->GetAsVariant(FRecord));
    }
    rows->addRow(Separator(body));
    BindRow(rows, QStringLiteral("call_type"), edCode);
    BindRow(rows, QStringLiteral("name"), edName);
    BindRow(rows, QStringLiteral("$direction"), cbDirection);
    BindCheck(rows, QStringLiteral("use_local_dir"), cbUseLocalDir);
    rows->addRow(Separator(body));
    lbDefCallTypes->setText(CaptionWithoutMarks(FContainer, "def_call_types") + QStringLiteral("..."));
    rows->addRow(lbDefCallTypes);
    // This panel only displays the phone code. No wrapper binds phone_code_id; the value lives in
    // FPhoneCodeID until BeforePost writes it.
    auto *pnl = new QWidget(body);
    pnl->setObjectName(QStringLiteral("pnlPhoneCode"));
    auto *pl = new QVBoxLayout(pnl);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(lblPhoneCodeName);
    auto *links = new QHBoxLayout;
    links->addWidget(lbChangePC);
    links->addWidget(lbClearPC);
    links->addStretch(1);
    pl->addLayout(links);
    pl->addWidget(lbPhoneCode);
    rows->addRow(pnl);
    if (TbuField *f = FContainer->FindField(u"phone_code_name")) {
        lblPhoneCodeName->setText(FieldCaptionText(f, false) + u' ');
        lblPhoneCodeName->setToolTip(f->Hint());
        lbPhoneCode->setToolTip(f->Hint());
    }
    BindCheck(rows, QStringLiteral("change_ctype"), cbChangeType);
    BindCheck(rows, QStringLiteral("is_fixed"), chkIsFixed);
    rows->addRow(Separator(body));
    BindRow(rows, QStringLiteral("color"), cpbColor);
    rows->addRow(Separator(body));
    BindRow(rows, QStringLiteral("prefix_code"), edPrefix);
    auto *lblReplace = new QLabel(QStringLiteral("Заменить на:"), body);
    lblReplace->setObjectName(QStringLiteral("lblReplace"));
    rows->addRow(lblReplace, edReplace);
    // No label is passed, since this row has a fixed text instead of the field's caption.
    FWrappers->CreateWrapper(QStringLiteral("replace_prefix"), edReplace, nullptr);
}

void TfrmCallType::AfterLoad()
{
    // Only who may edit call types saves one.
    btnOk->setEnabled(TbvxPermissions::Allow(FContainer, avEdit, QString(), true));
    // Called by hand because Qt sends no change signal when a loaded value equals what the control
    // already shows.
    chkIsFixedClick();
    edReplaceChange();
    TbuField *pc = FContainer->FieldByName(u"phone_code_id");
    // Zero means no default phone code throughout this form; a NULL field is turned into it here.
    FPhoneCodeID = pc->IsNull(FRecord) ? 0 : pc->GetAsInt64(FRecord);
    // The class is remembered together with the code, so that CheckBeforePost can notice when the
    // two drift apart.
    FPhoneCodeSrvClass =
        FPhoneCodeID > 0 ? FContainer->FieldByName(u"service_class")->GetAsString(FRecord) : QString();
    ShowPhoneCodePath();
    // An existing type keeps its code, direction, incoming type and class. The rule list finds its
    // rows by class and code, so a changed key would no longer match them.
    if (FContainer->UserEditMode() == uemEdit)
    {
        for (const char *f : {"call_type", "$direction", "in_call_type_name"})
            if (TDataWrapper *w = FWrappers->WrapperByField(QString::fromLatin1(f)))
                w->SetIsReadOnly(true);
        if (FprSrvClass)
            FprSrvClass->SetIsReadOnly(true);
    }
    cbServiceClassChange();
    // The form keeps its width: long captions are cut and shown whole in their hints.
    for (QCheckBox *c : {cbUseLocalDir, cbChangeType, chkIsFixed}) {
        c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (c->toolTip().isEmpty())
            c->setToolTip(c->text());
    }
    FitHeightToRows(this);
}

// The selection in the control wins. Without a proxy or a valid selection the record's class is
// used, and without a record the result is empty.
QString TfrmCallType::ChosenServiceClass() const
{
    if (FprSrvClass && FprSrvClass->Value().isValid())
        return FprSrvClass->Value().toString();
    return FRecord ? FContainer->FieldByName(u"service_class")->GetAsString(FRecord) : QString();
}

// Not a plain getter: it first saves the typed code into the record, so the rule dialog sees the
// code of a type not yet posted. A read-only control is skipped and the stored code returned.
QString TfrmCallType::GetCallType()
{
    if (TDataWrapper *w = FWrappers->WrapperByField(QStringLiteral("call_type")); w && !w->IsReadOnly())
        w->SaveValue(FRecord);
    return FContainer->FieldByName(u"call_type")->GetAsString(FRecord);
}

void TfrmCallType::cbServiceClassChange()
{
    // Only the first letter counts: a class "IP" enables the box, while "T" or an empty class
    // disables it.
    cbUseLocalDir->setEnabled(ChosenServiceClass().left(1) == u"I");
}

void TfrmCallType::chkIsFixedClick()
{
    // Only the enabled state changes here; a tick already set in the other box stays.
    cbChangeType->setEnabled(!chkIsFixed->isChecked());
}

void TfrmCallType::edReplaceChange()
{
    if (!FRecord)
        return;
    TbuField *replace = FContainer->FieldByName(u"replace_prefix");
    // Empty text is stored as NULL, not as an empty string, because the test below relies on
    // IsNull.
    if (edReplace->text().isEmpty())
        replace->SetNull(FRecord);
    else
        replace->SetAsString(FRecord, edReplace->text());
    // A replacement needs a prefix to replace. Typing "8" makes prefix_code required, and clearing
    // the text lifts that again.
    if (TDataWrapper *w = FWrappers->WrapperByField(QStringLiteral("prefix_code")))
        w->SetIsRequired(!replace->IsNull(FRecord));
}

// Keeps the id, its class and the displayed path in step, so changes of the code go through here.
// The record is untouched until BeforePost.
void TfrmCallType::SetPhoneCode(qint64 APhoneCodeID, const QString &AServiceClass)
{
    FPhoneCodeID = APhoneCodeID;
    FPhoneCodeSrvClass = APhoneCodeID > 0 ? AServiceClass : QString();
    ShowPhoneCodePath();
}

void TfrmCallType::lbChangePCClick()
{
    const QString serviceClass = ChosenServiceClass().trimmed();
    // The class comes first, since it is passed to the chooser hook and stored beside the chosen
    // code.
    if (serviceClass.isEmpty())
        throw Exception(QStringLiteral("Укажите класс услуг"));
    TbuDBConnection *db = ConnOf(FContainer);
    // The full code is looked up only when one is already set; otherwise the dialog gets an empty
    // string.
    const QString findCode =
        FPhoneCodeID > 0 ? TPhoneCodeRoutines::FullPhoneCode(db, FPhoneCodeID) : QString();
    QList<qint64> chosen;
    // When the hook is set, it replaces the built-in dialog. A false result counts as a cancel and
    // keeps the present code.
    if (PhoneCodeChooser) {
        if (!PhoneCodeChooser(this, serviceClass, FPhoneCodeID, chosen))
            return;
    } else {
        TfrmSelectPhoneCodes f(this, db, FPhoneCodeID, findCode);
        if (f.exec() != QDialog::Accepted)
            return;
        chosen = f.Chosen();
    }
    // Both an empty and a multiple choice are refused. The exception leaves before SetPhoneCode,
    // so the previous code stays.
    if (chosen.size() != 1)
        throw Exception(QStringLiteral("Код не выбран"));
    SetPhoneCode(chosen.first(), serviceClass);
}

void TfrmCallType::lbClearPCClick()
{
    SetPhoneCode(0, QString());
}

void TfrmCallType::ShowPhoneCodePath()
{
    // Cleared before the test below, so that removing the code also empties the list.
    lbPhoneCode->clear();
    if (FPhoneCodeID <= 0)
        return;
    for (const TPhoneCodeStep &step : TPhoneCodeRoutines::CodePath(ConnOf(FContainer), FPhoneCodeID)) {
        // Three spaces per level: a step of depth 2 named "Centre" with code "495" is shown as six
        // spaces, then "• Centre [495]".
        const QString indent(step.Depth * 3, u' ');
        // Both values go in with a single arg call, so a percent sign inside a name is not taken
        // for a placeholder.
        QString line = QStringLiteral("%1• %2").arg(indent, step.Name);
        if (step.HasCode)
            line = QStringLiteral("%1 [%2]").arg(line, step.Code);
        lbPhoneCode->addItem(line);
    }
    // Making the last step current scrolls it into view, as the list is only 64 pixels high.
    if (lbPhoneCode->count() > 0)
        lbPhoneCode->setCurrentRow(lbPhoneCode->count() - 1);
}

// Builds the dialog without showing it. The frame is handed back through AFrame because the caller
// must call Done on it, and it belongs to the returned dialog.
std::unique_ptr<TswDataFormDialog> TfrmCallType::CreateRulesDialog(TframeWrapperEdit *&AFrame)
{
    auto dlg = std::make_unique<TswDataFormDialog>(this);
    dlg->setObjectName(QStringLiteral("frmDefCallTypesList"));
    dlg->setWindowTitle(CaptionWithoutMarks(FContainer, "def_call_types") + QStringLiteral(": ") + edName->text());
    dlg->SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    dlg->resize(640, 360);
    TbuDataContainer *shared = FContainer->Database()->GetContainer(QStringLiteral("def_call_types"));
    // A clone is used so that filtering by one call type does not disturb the rows other users of
    // the shared container see.
    std::shared_ptr<TbuDataContainer> rules(shared->CreateClone(QString(), QStringLiteral("_ct"), {}, QString()));
    // Class and code are read once and copied into OnRefresh, so the filter stays the same while
    // the dialog is open.
    const QString serviceClass = ChosenServiceClass();
    const QString callType = GetCallType();
    auto *frame = new TframeWrapperEdit(dlg.get());
    frame->setObjectName(QStringLiteral("frDefCallTypes"));
    auto *client = new QWidget(dlg.get());
    new QVBoxLayout(client);
    client->layout()->setContentsMargins(0, 0, 0, 0);
    // Goes in above the buttons, and the stretch of 1 lets the list take the spare height.
    if (auto *l = qobject_cast<QBoxLayout *>(dlg->layout()))
        l->insertWidget(0, client, 1);
    TswDataFrame::PlaceOn(frame, client);
    frame->Init();
    // The frame gets a plain pointer. The clone is kept alive by the shared pointer captured in
    // the connection to the dialog's destroyed signal.
    frame->SetContainer(rules.get());
    TbuDataContainer *c = rules.get();
    TbuField *fClass = c->FieldByName(u"service_class");
    TbuField *fType = c->FieldByName(u"call_type");
    frame->OnRefresh = [c, fClass, fType, serviceClass, callType](TswDataFrame *) {
        // For class T and code 12 the condition reads service_class = 'T' and call_type = '12',
        // with the field names as SQLName gives them.
        c->SQLCheckUp(true, true,
                      QStringLiteral("%1 = %2 and %3 = %4")
                          .arg(fClass->SQLName(), QuoteStrWith(serviceClass, u'\''), fType->SQLName(),
                               QuoteStrWith(callType, u'\'')));
    };
    // The rule form takes its container from the frame, and the call type from this form above it.
    frame->EditFormClass = [frame](QWidget *) -> std::unique_ptr<TBaseForm> {
        return std::make_unique<TfrmDefCallTypes>(frame);
    };
    // The clone lives as long as the dialog.
    connect(dlg.get(), &QObject::destroyed, [rules] {});
    frame->Open();
    frame->Refresh();
    AFrame = frame;
    return dlg;
}

void TfrmCallType::lbDefCallTypesClick()
{
    TframeWrapperEdit *frame = nullptr;
    std::unique_ptr<TswDataFormDialog> dlg = CreateRulesDialog(frame);
    // The rules were edited through the clone, so after OK the shared container is invalidated. If
    // it is not found there is nothing to mark.
    if (dlg->ShowModal() == mrOk)
        if (TbuDataContainer *shared = FContainer->Database()->FindContainer(QStringLiteral("def_call_types")))
            shared->Invalidate();
    // Runs after either button, while the dialog still owns the frame.
    frame->Done();
}

void TfrmCallType::CheckBeforePost()
{
    // The class of a new type comes from its control; an existing type keeps its own.
    const QString srvClass = FContainer->UserEditMode() == uemEdit
                                 ? FContainer->FieldByName(u"service_class")->GetAsString(FRecord)
                                 : ChosenServiceClass();
    // A code picked under class T is refused once the class is switched to another one. Without a
    // phone code there is nothing to compare.
    if (FPhoneCodeID > 0 && FPhoneCodeSrvClass != srvClass)
        throw Exception(QStringLiteral("Класс услуг типа направления и направления по умолчанию не совпадают"));
}

void TfrmCallType::BeforePost()
{
    // Only a new type receives the class from the control, which AfterLoad makes read-only for an
    // existing one.
    if (FContainer->UserEditMode() == uemInsert)
        FContainer->FieldByName(u"service_class")->SetAsString(FRecord, ChosenServiceClass());
    TbuField *pc = FContainer->FieldByName(u"phone_code_id");
    // Turns the form's zero back into NULL, the reverse of the reading in AfterLoad.
    if (FPhoneCodeID > 0)
        pc->SetAsInt64(FRecord, FPhoneCodeID);
    else
        pc->SetNull(FRecord);
}

// ---- call-type rule ----

TfrmDefCallTypes::TfrmDefCallTypes(QWidget *AOwner)
    : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner), sqoCommit)
{
    setObjectName(QStringLiteral("frmDefCallTypes"));
    setMinimumWidth(400);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    PageControl->tabBar()->hide();
    // Opened from the rule list of a call type form: that type is fixed.
    for (QObject *o = AOwner; o; o = o->parent() ? o->parent() : OwnerOf(o))
        if (auto *ct = qobject_cast<TfrmCallType *>(o)) {
            // The climb follows QObject parents and, where there is none, a frame's Owner. If it
            // meets no call type form, both values stay empty and the user picks class and type
            // freely.
            FDefCallType = ct->GetCallType();
            FDefServiceClass = ct->ChosenServiceClass();
            break;
        }
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    cmbServiceClass = Make<QComboBox>(body, "cmbServiceClass");
    lblServiceClass = Make<QLabel>(body, "lblServiceClass");
    cmbCallType = Make<QComboBox>(body, "cmbCallType");
    cbWireTypeIn = Make<QComboBox>(body, "cbWireTypeIn");
    cbWireTypeOut = Make<QComboBox>(body, "cbWireTypeOut");
    cbSide = Make<QComboBox>(body, "cbSide");
    cbSources = Make<QComboBox>(body, "cbSources");
    edWireIn = Make<QLineEdit>(body, "edWireIn");
    edWireOut = Make<QLineEdit>(body, "edWireOut");
    deBeginDt = Make<QDateEdit>(body, "deBeginDt");
    deEndDt = Make<QDateEdit>(body, "deEndDt");
    edPhone = Make<QLineEdit>(body, "edPhone");
}

TfrmDefCallTypes::~TfrmDefCallTypes() = default;

// Empty until BindFields has created the proxy. The list filters of this form call it each time
// they test a record.
QString TfrmDefCallTypes::ChosenServiceClass() const
{
    return FprServiceClasses ? FprServiceClasses->Value().toString() : QString();
}

void TfrmDefCallTypes::BindFields()
{
    TbuDatabase *db = FContainer->Database();
    // A new rule gets the fixed class and type before any control is bound, so that the controls
    // start with these values.
    if (FContainer->UserEditMode() == uemInsert && !FDefCallType.isEmpty()) {
        FContainer->FieldByName(u"service_class")->SetAsString(FRecord, FDefServiceClass);
        FContainer->FieldByName(u"call_type")->SetAsString(FRecord, FDefCallType);
    }
    QFormLayout *rows = MainRows();
    // The classes that have call types at all.
    TbuDataContainer *classes = db->GetContainer(QStringLiteral("service_classes"));
    TbuDataContainer *types = db->GetContainer(QStringLiteral("call_types"));
    classes->SQLCheckUp(true, false);
    types->SQLCheckUp(true, false);
    TbuField *typeClass = types->FieldByName(u"service_class");
    TbuField *className = classes->FieldByName(u"service_class");
    auto filter = std::make_unique<TbuCustomRecordsFilter>(classes, true);
    filter->SetOnAccept([types, typeClass, className](TbuRecord R, bool &Accept) {
        TbuRecord found = nullptr;
        Accept = types->Locate(typeClass, className->GetAsVariant(R), found);
    });
    // The index is built after the accept handler is set and before the proxy reads the filter.
    filter->FullReindex();
    // The member keeps the filter alive after this method, as the proxy below receives only a
    // plain pointer to it.
    FrsServiceClasses = std::move(filter);
    FprServiceClasses = std::make_unique<TComboBoxProxy>(cmbServiceClass, FrsServiceClasses.get(), QStringLiteral("name"),
                                                         QStringLiteral("service_class"), false);
    rows->addRow(lblServiceClass, cmbServiceClass);
    if (TbuField *f = FContainer->FindField(u"$service_class_name")) {
        lblServiceClass->setText(FieldCaptionText(f, true));
        lblServiceClass->setToolTip(f->Hint());
    }
    FprServiceClasses->SetValue(FContainer->FieldByName(u"service_class")->GetAsVariant(FRecord));
    cmbServiceClass->setEnabled(FDefCallType.isEmpty());
    // Called before the wire type lists are made, because their filter reads FWireTypesString,
    // which this call fills. FFiltered has no entries yet, so no list is refreshed.
    cmbServiceClassChange();
    connect(cmbServiceClass, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cmbServiceClassChange(); }));

    auto *lblCallType = Make<QLabel>(rows->parentWidget(), "lblCallType");
    rows->addRow(lblCallType, cmbCallType);
    // Bound to class and code as a pair, so equal codes in different classes stay apart. The
    // filter narrows the list to the chosen class.
    FwrCallType = new TComboBoxWrapper(FWrappers.get(), QStringLiteral("service_class;call_type"), cmbCallType,
                                       types->Records(), QStringLiteral("name"), QStringLiteral("service_class;call_type"),
                                       lblCallType, [this, typeClass](TbuRecord R, bool &Accept) {
                                           Accept = typeClass->GetAsString(R) == ChosenServiceClass();
                                       });
    lblCallType->setText(QStringLiteral("Тип направления:"));
    if (!FDefCallType.isEmpty())
        FwrCallType->SetIsReadOnly(true);
    // FFiltered collects the combos whose lists depend on the class. A new combo of that kind has
    // to be added too, or it keeps the old rows after a class change.
    FFiltered.push_back(FwrCallType);
    TbuDataContainer *wireTypes = db->GetContainer(QStringLiteral("wire_types"));
    TbuField *wireType = wireTypes->FieldByName(u"wire_type");
    auto byWireType = [this, wireType](TbuRecord R, bool &Accept) {
        const QString code = wireType->GetAsString(R);
        // The class holds its wire types in one string, searched for the code: with "PE" the codes
        // P and E pass and S does not. An empty code is excluded first, because every string
        // contains the empty one.
        Accept = !code.isEmpty() && FWireTypesString.contains(code);
    };
    auto *lblIn = Make<QLabel>(rows->parentWidget(), "lblWireTypeIn");
    rows->addRow(lblIn, cbWireTypeIn);
    FFiltered.push_back(FWrappers->CreateWrapperWithFilter(QStringLiteral("$wire_type_in"), cbWireTypeIn, lblIn, byWireType));
    auto *lblOut = Make<QLabel>(rows->parentWidget(), "lblWireTypeOut");
    rows->addRow(lblOut, cbWireTypeOut);
    FFiltered.push_back(FWrappers->CreateWrapperWithFilter(QStringLiteral("$wire_type_out"), cbWireTypeOut, lblOut, byWireType));
    BindRow(rows, QStringLiteral("$side"), cbSide);
    TbuDataContainer *sources = db->GetContainer(QStringLiteral("sources"));
    TbuField *srcClass = sources->FindField(u"service_class");
    auto *lblSources = Make<QLabel>(rows->parentWidget(), "lblSources");
    rows->addRow(lblSources, cbSources);
    // If the sources container has no service_class field, the filter accepts no source at all.
    FFiltered.push_back(FWrappers->CreateWrapperWithFilter(
        QStringLiteral("$source_name"), cbSources, lblSources,
        [this, srcClass](TbuRecord R, bool &Accept) { Accept = srcClass && srcClass->GetAsString(R) == ChosenServiceClass(); }));
    BindRow(rows, QStringLiteral("wire_in"), edWireIn);
    BindRow(rows, QStringLiteral("wire_out"), edWireOut);
    auto *period = new QWidget(rows->parentWidget());
    auto *pl = new QHBoxLayout(period);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(deBeginDt);
    pl->addWidget(new QLabel(QStringLiteral("по"), period));
    pl->addWidget(deEndDt);
    rows->addRow(new QLabel(QStringLiteral("Период действия с:"), rows->parentWidget()), period);
    FWrappers->CreateWrapper(QStringLiteral("begin_dt"), deBeginDt, nullptr);
    FWrappers->CreateWrapper(QStringLiteral("end_dt"), deEndDt, nullptr);
    BindRow(rows, QStringLiteral("phone"), edPhone);
    connect(cbSide, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbSideChange(); }));
}

void TfrmDefCallTypes::AfterLoad()
{
    // Sets the required mark for the loaded side, since the signal is connected only at the end of
    // BindFields.
    cbSideChange();
    FitHeightToRows(this);
}

void TfrmDefCallTypes::cmbServiceClassChange()
{
    // Cleared first, so that with no class selected the string stays empty and both wire type
    // lists accept nothing.
    FWireTypesString.clear();
    if (TbuRecord r = FprServiceClasses ? FprServiceClasses->SelRecord() : nullptr)
        FWireTypesString = FContainer->Database()->GetContainer(QStringLiteral("service_classes"))
                               ->FieldByName(u"wire_types")->GetAsString(r);
    // Comes last, because the filters read the new class and the new wire type string.
    for (TComboBoxWrapper *w : FFiltered)
        w->UpdateLookupRecords();
}

void TfrmDefCallTypes::cbSideChange()
{
    if (!FRecord)
        return;
    // The choice is saved to the record first, so that the side read below is the one now on
    // screen and not the earlier one.
    if (TDataWrapper *w = FWrappers->WrapperByField(QStringLiteral("$side")))
        w->SaveValue(FRecord);
    const bool calledSide = FContainer->FieldByName(u"side")->GetAsInt64(FRecord) == 2;
    // Side 2 makes the outgoing wire type required, and another side lifts it. BeforePost tests
    // the same condition again on the record.
    if (TDataWrapper *w = FWrappers->WrapperByField(QStringLiteral("$wire_type_out")))
        w->SetIsRequired(calledSide);
}

void TfrmDefCallTypes::BeforePost()
{
    // With no fixed type the class comes from the combo. Otherwise the values taken from the call
    // type form are written again, so the rule stays with that type.
    if (FDefCallType.isEmpty())
        FContainer->FieldByName(u"service_class")->SetAsVariant(FRecord, FprServiceClasses->Value());
    else {
        FContainer->FieldByName(u"service_class")->SetAsString(FRecord, FDefServiceClass);
        FContainer->FieldByName(u"call_type")->SetAsString(FRecord, FDefCallType);
    }
    // The called side is told by the outgoing resource.
    if (FContainer->FieldByName(u"side")->GetAsInt64(FRecord) == 2 && FContainer->FieldByName(u"wire_type_out")->IsNull(FRecord))
        throw Exception(QStringLiteral("Укажите исходящий тип ресурса"));
}

void RegisterCallTypeForms()
{
    TbvxClassRegistry::Register<TfrmCallType>();
    TbvxClassRegistry::Register<TfrmDefCallTypes>();
}
