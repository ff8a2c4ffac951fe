// Tariffing conditions: the list frame of one level and the card of one row (see the header).
#include "tariffs/tariff_methods.h"

#include "ui/card_save.h"
#include "clientcard/contracts_list_routines.h"

#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_form.h"
#include "ui/data_wrappers.h"
#include "ui/period_selector.h"
#include "session/session.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char kContainer[] = "service_tariff_methods";

// Looks the container up in the current database and throws when either is absent, so the caller
// gets a non-null pointer. DoInit uses the result only as the pattern for the frame's own clone.
TbuDataContainer *SharedContainer()
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QString::fromLatin1(kContainer)) : nullptr;
    if (!c)
        throw Exception(QStringLiteral("Нет набора данных %1").arg(QString::fromLatin1(kContainer)));
    return c;
}

// A level id of zero or below is stored as null, which is what RefreshRows searches for with "is
// null": 0 gives null, 7 gives 7.
QVariant IdOrNull(qint64 Id)
{
    return Id > 0 ? QVariant(Id) : QVariant();
}

} // namespace

// ---------------------------------------------------------------- the list frame

TframeServiceTariffMethods::TframeServiceTariffMethods(QObject *AOwner) : TframeWrapperEdit(AOwner)
{
    setObjectName(QStringLiteral("frameServiceTariffMethods"));
    setProperty("HelpContext", 527);
    // The card gets this frame as its owner, not the widget passed in, because its constructor
    // casts the owner back to the frame to read the level and the call type switch.
    EditFormClass = [this](QWidget *) -> std::unique_ptr<TBaseForm> { return std::make_unique<TfrmTariffMethod>(this); };
    OnRefresh = [this](TswDataFrame *) { RefreshRows(); };
}

TframeServiceTariffMethods::~TframeServiceTariffMethods() = default;

TframeServiceTariffMethods *TframeServiceTariffMethods::CreateOnPage(QObject *AOwner, QWidget *APage)
{
    auto *frame = new TframeServiceTariffMethods(AOwner);
    TswDataFrame::PlaceOn(frame, APage);
    return frame;
}

// Turns false as soon as the frame works on a buffer; DoLoadData hides the refresh action by the
// same answer.
bool TframeServiceTariffMethods::CanRefresh()
{
    // Buffered rows would be lost by a reload.
    return !FBufferedMode && TframeWrapperEdit::CanRefresh();
}

// Only a buffered frame can report changes. On the defaults FBuffer is null and the answer stays
// false, since those rows are not held back for a later save.
bool TframeServiceTariffMethods::IsModified() const
{
    return FBuffer && FBuffer->IsModified();
}

// Picks the storage by FBufferedMode, so that flag and FShowCallType must be set before Init runs,
// as the static Load does. Buffered rows wait for the owner's save; the defaults work directly on
// a clone of the shared container.
void TframeServiceTariffMethods::DoInit()
{
    TbuDataContainer *shared = SharedContainer();
    if (FBufferedMode) {
        std::unique_ptr<TswContainerBuffer> buffer = TswContainerBuffer::CreateWithClone(shared, true);
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        // The frame owns the buffer through SetOwnContainer; FBuffer is just a typed view of it
        // and must not be deleted.
        FBuffer = buffer.get();
        SetOwnContainer(std::move(buffer));
    } else {
        FBuffer = nullptr;
        SetContainerAsClone(shared, QString(), QStringLiteral("_frame"));
        // Its own window holds the defaults, as the menu item that opens it says.
        SetFramerCaption(QStringLiteral("Условия тарификации по умолчанию"));
    }
    // Fetched after the branch above, so the columns are hidden on the container this frame has
    // just been given.
    TbuDataContainer *c = Container();
    if (TbuField *f = c->FindField(QStringLiteral("$call_type")))
        f->SetNotVisible(!FShowCallType);
    // The class is chosen per row among the defaults only; a group's or service's rows have it from their owner.
    if (TbuField *f = c->FindField(QStringLiteral("$service_class")))
        f->SetNotVisible(FBufferedMode);
    TframeWrapperEdit::DoInit();
    Refresh();
}

void TframeServiceTariffMethods::DoLoadData()
{
    TframeWrapperEdit::DoLoadData();
    acRefresh->setVisible(CanRefresh());
}

// FBuffer is dropped once the base has finished, so that IsModified, Save and Saved see null
// afterwards and not a pointer to a buffer the frame may no longer hold.
void TframeServiceTariffMethods::DoDone()
{
    TframeWrapperEdit::DoDone();
    FBuffer = nullptr;
}

// Reloads the rows of exactly one level. Both id columns always take part in the condition: group
// 7 without a service asks for service_group_id equal to 7 and service_id null, while the defaults
// ask for null in both.
void TframeServiceTariffMethods::RefreshRows()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // The guard covers every exit, including the early return below that leaves a new owner with
    // an empty list.
    TbuUpdateGuard guard(c);
    c->Clear();
    // A new group or service has no rows yet.
    if (FBufferedMode && FServiceGroupId <= 0 && FServiceId <= 0)
        return;
    // In buffered mode the query runs on the buffer's source container and the rows are copied
    // over at the end; otherwise the frame's container is queried itself.
    TbuDataContainer *target = FBuffer ? FBuffer->Source() : c;
    // Variables bound by an earlier refresh are removed first, since cond adds one under the same
    // field name each time an id is set.
    target->ClearBindVars();
    QStringList where;
    auto cond = [&](const char *Field, qint64 Id) {
        const QString name = target->FieldByName(QString::fromLatin1(Field))->SQLName();
        if (Id <= 0) {
            where << name + QStringLiteral(" is null");
            return;
        }
        // The id travels as a bind variable named after the field, so the name added here and the
        // one placed after the colon below must stay the same.
        target->BindVariables()->Add(ftuInt64, QString::fromLatin1(Field), btIn)->SetAsVariant(Id);
        where << QStringLiteral("%1 = :%2").arg(name, QString::fromLatin1(Field));
    };
    cond("service_group_id", FServiceGroupId);
    cond("service_id", FServiceId);
    target->SQLCheckUp(true, true, where.join(QStringLiteral(" and ")));
    if (FBuffer)
        FBuffer->AddAllRecordsFromSourceContainer();
}

void TframeServiceTariffMethods::Load()
{
    Init();
    Open();
}

// Opens the frame for a group or a service. The fields are filled before the member Load, because
// Init and the first refresh read them; negative ids become 0, meaning not set.
void TframeServiceTariffMethods::Load(TframeServiceTariffMethods *Frame, qint64 AServiceGroupId, qint64 AServiceId,
                                      bool AShowCallType)
{
    if (!Frame)
        return;
    Frame->FBufferedMode = true;
    Frame->FServiceGroupId = qMax<qint64>(AServiceGroupId, 0);
    Frame->FServiceId = qMax<qint64>(AServiceId, 0);
    Frame->FShowCallType = AShowCallType;
    Frame->Load();
}

// Takes the ids again because a new owner may have had none when the rows were loaded. They are
// stamped on every buffered record before the write: a group saved as 42 gives its rows
// service_group_id 42 and a null service_id.
void TframeServiceTariffMethods::Save(TframeServiceTariffMethods *Frame, qint64 AServiceGroupId, qint64 AServiceId,
                                      bool AutoCommit)
{
    // No frame means nothing to write: with OfferTariffMethodsPage the frame exists only after its
    // page was visited, so an owner can call this unconditionally.
    if (!Frame)
        return;
    Frame->FServiceGroupId = qMax<qint64>(AServiceGroupId, 0);
    Frame->FServiceId = qMax<qint64>(AServiceId, 0);
    if (TswContainerBuffer *b = Frame->FBuffer) {
        b->SetFieldValueForAllRecs(QStringLiteral("service_group_id"), IdOrNull(Frame->FServiceGroupId));
        b->SetFieldValueForAllRecs(QStringLiteral("service_id"), IdOrNull(Frame->FServiceId));
    }
    Save(Frame, AutoCommit);
}

// Writes the buffered changes to the database. With AutoCommit the buffer is settled at once;
// without it the rows remain marked as changed, and the caller must call Saved after its own
// commit. Should that transaction be rolled back, the changes are still there for another attempt.
void TframeServiceTariffMethods::Save(TframeServiceTariffMethods *Frame, bool AutoCommit)
{
    if (!Frame || !Frame->FBuffer || !Frame->FBuffer->IsModified())
        return;
    // A failed apply leaves nothing of itself in the database; the buffer keeps every row.
    Frame->FBuffer->ApplyBatchOnDBSide(AutoCommit, rmAuto, false, AllBatchOperations);
    if (AutoCommit)
        Frame->FBuffer->ApplyBatchOnAppSide();
}

// Second half of a save made without AutoCommit: it settles the buffer and writes nothing to the
// database. Called before the commit, it would lose the marks needed to repeat a failed save.
void TframeServiceTariffMethods::Saved(TframeServiceTariffMethods *Frame)
{
    if (Frame && Frame->FBuffer && Frame->FBuffer->IsModified())
        Frame->FBuffer->ApplyBatchOnAppSide();
}

// ---------------------------------------------------------------- the card of one row

TfrmTariffMethod::TfrmTariffMethod(QWidget *AOwner)
    : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner), sqoCommit),
      FFrame(qobject_cast<TframeServiceTariffMethods *>(AOwner))
{
    setObjectName(QStringLiteral("frmTariffMethod"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // An existing layout is reused, and the unchecked cast below requires it to be a QVBoxLayout.
    if (!tsMain->layout())
        new QVBoxLayout(tsMain);
    auto *main = static_cast<QVBoxLayout *>(tsMain->layout());
    main->setContentsMargins(8, 8, 8, 4);
    main->setSpacing(2);
    // Panels top to bottom: class, method and period, call type, rounding; their labels align.
    auto panel = [&](QWidget *&P, const char *Name) {
        P = Make<QWidget>(tsMain, Name);
        auto *rows = new QFormLayout(P);
        rows->setContentsMargins(0, 2, 0, 2);
        rows->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        main->addWidget(P);
        return rows;
    };
    auto label = [](QWidget *Parent, const char *Name, const QString &Text) {
        auto *l = new QLabel(Text, Parent);
        l->setObjectName(QString::fromLatin1(Name));
        // Each panel has a form layout of its own, and separate layouts do not share column
        // widths. The common minimum width and right alignment line the labels up across panels.
        l->setMinimumWidth(190);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    QFormLayout *rows = panel(pnlSrvClass, "pnlSrvClass");
    cbSrvClass = Make<QComboBox>(pnlSrvClass, "cbSrvClass");
    rows->addRow(label(pnlSrvClass, "lblSrvClass", QStringLiteral("Класс услуг:")), cbSrvClass);

    rows = panel(pnlMain, "pnlMain");
    cbDiscountMethod = Make<QComboBox>(pnlMain, "cbDiscountMethod");
    rows->addRow(label(pnlMain, "lblDiscountMethod", QStringLiteral("Метод округления значения:")), cbDiscountMethod);
    auto *period = Make<QWidget>(pnlMain, "pnlPeriod");
    auto *h = new QHBoxLayout(period);
    h->setContentsMargins(0, 0, 0, 0);
    edBegin = Make<QDateEdit>(period, "edBegin");
    edEnd = Make<QDateEdit>(period, "edEnd");
    btnPeriods = Make<QToolButton>(period, "btnPeriods");
    auto *lblTo = new QLabel(QStringLiteral("по"), period);
    lblTo->setObjectName(QStringLiteral("lblEnd"));
    h->addWidget(edBegin);
    h->addWidget(lblTo);
    h->addWidget(edEnd);
    h->addWidget(btnPeriods);
    h->addStretch(1);
    rows->addRow(label(pnlMain, "lblBegin", QStringLiteral("Период действия с")), period);

    rows = panel(pnlCallType, "pnlCallType");
    cbxCallType = Make<QComboBox>(pnlCallType, "cbxCallType");
    lblCallType = label(pnlCallType, "lblCallType", QStringLiteral("Тип направления:"));
    rows->addRow(lblCallType, cbxCallType);

    rows = panel(pnlRound, "pnlRound");
    edRound = Make<QDoubleSpinBox>(pnlRound, "edRound");
    edRound->setDecimals(0);
    // Left empty here; BindFields supplies the text from the field's caption.
    lblRound = label(pnlRound, "lblRound", QString());
    rows->addRow(lblRound, edRound);
    main->addStretch(1);

    FPeriod = std::make_unique<TswTBPeriod>(edBegin, edEnd, nullptr, lblTo, btnPeriods, false);
    FPeriod->SetSkipCheckDates(true);
    setMinimumWidth(560);
}

TfrmTariffMethod::~TfrmTariffMethod() = default;

// Needs a frame as owner, its call type switch on, and the field present in the container.
// BindFields uses this one answer both to show the panel and to bind the combo, so the two cannot
// disagree.
bool TfrmTariffMethod::ShowsCallType() const
{
    return FFrame && FFrame->ShowCallType() && FContainer->FindField(QStringLiteral("$call_type"));
}

// Puts the starting values into a new record before any control is bound to it, then creates the
// wrappers that tie the controls to the fields.
void TfrmTariffMethod::BindFields()
{
    // A new row belongs to the frame's level.
    if (IsInserting() && FFrame) {
        FContainer->FieldByName(QStringLiteral("service_group_id"))->SetAsVariant(FRecord, IdOrNull(FFrame->ServiceGroupId()));
        FContainer->FieldByName(QStringLiteral("service_id"))->SetAsVariant(FRecord, IdOrNull(FFrame->ServiceId()));
    }
    // A new row starts today (the work date while one is set).
    if (TbuField *begin = FContainer->FieldByName(QStringLiteral("begin_dt")); IsInserting() && begin->IsNull(FRecord))
        begin->SetAsString(FRecord, QStringLiteral("now"));
    // The filters below capture this pointer by value, so they do not depend on a local of this
    // method if they are called after it returns.
    TbuDatabase *db = FContainer->Database();
    // The cast gives null if the wrapper is of another kind, which is why AfterLoad tests
    // FwrSrvClass before using it.
    FwrSrvClass = dynamic_cast<TComboBoxWrapper *>(
        FWrappers->CreateWrapper(QStringLiteral("$service_class"), cbSrvClass, pnlSrvClass->findChild<QLabel *>()));
    // Only the methods that round a value.
    FWrappers->CreateWrapperWithFilter(QStringLiteral("$discount_method_name"), cbDiscountMethod,
                                       pnlMain->findChild<QLabel *>(QStringLiteral("lblDiscountMethod")),
                                       [db](TbuRecord R, bool &Accept) {
                                           // If the container or its type field cannot be found,
                                           // every row is refused, so the combo offers nothing
                                           // instead of unsuitable methods. A null type is refused
                                           // too.
                                           TbuDataContainer *m = db->FindContainer(QStringLiteral("discount_methods"));
                                           TbuField *t = m ? m->FindField(QStringLiteral("type")) : nullptr;
                                           Accept = t && !t->IsNull(R) && t->AsString(R) == QLatin1String("V");
                                       });
    FWrappers->CreateWrapper(QStringLiteral("begin_dt"), edBegin, nullptr);
    FWrappers->CreateWrapper(QStringLiteral("end_dt"), edEnd, nullptr);
    pnlCallType->setVisible(ShowsCallType());
    if (ShowsCallType())
        // Only the call types of telephony.
        FWrappers->CreateWrapperWithFilter(QStringLiteral("$call_type"), cbxCallType, lblCallType,
                                           [db](TbuRecord R, bool &Accept) {
                                               TbuDataContainer *t = db->FindContainer(QStringLiteral("call_types"));
                                               TbuField *c = t ? t->FindField(QStringLiteral("service_class")) : nullptr;
                                               Accept = c && !c->IsNull(R) && c->AsString(R) == QLatin1String("T");
                                           });
    FWrappers->CreateWrapper(QStringLiteral("round_len"), edRound, lblRound);
    // Applies only if binding left the label blank; a text already set there is kept.
    if (lblRound->text().isEmpty())
        lblRound->setText(FContainer->FieldByName(QStringLiteral("round_len"))->Caption() + QLatin1Char(':'));
}

void TfrmTariffMethod::AfterLoad()
{
    // The class belongs to a default; a group's or service's row is not asked for one.
    auto id = [this](const char *Field) {
        TbuField *f = FContainer->FieldByName(QString::fromLatin1(Field));
        // Null is read as 0, so one comparison with zero covers both an empty and an unset id.
        return f->IsNull(FRecord) ? 0 : f->AsInt64(FRecord);
    };
    const bool owned = id("service_group_id") > 0 || id("service_id") > 0;
    if (FwrSrvClass) {
        // Read-only, required and visible change together, so a hidden combo is never left
        // demanding a value.
        FwrSrvClass->SetIsReadOnly(owned);
        FwrSrvClass->SetIsRequired(!owned);
    }
    pnlSrvClass->setVisible(!owned);
    PageControl->tabBar()->hide();
    adjustSize();
    // Runs after the panels are shown or hidden, so the height fits what is left, while the width
    // does not fall below the 560 set in the constructor.
    resize(qMax(width(), minimumWidth()), sizeHint().height());
}

// Reversed dates are swapped without a message: 31.03 to 01.03 becomes 01.03 to 31.03. Equal dates
// stay as a one-day period, and a period with an open end is left alone.
void TfrmTariffMethod::CheckBeforePost()
{
    // The period keeps its ends in order. The bindings judge an empty date by their own mark,
    // which the selector does not know, so the order is kept here.
    TDataWrapper *begin = FWrappers->WrapperByControl(edBegin), *end = FWrappers->WrapperByControl(edEnd);
    if (begin && end && !begin->IsNull() && !end->IsNull() && edBegin->date() > edEnd->date()) {
        // The begin date is kept aside because the next line overwrites it.
        const QDate d = edBegin->date();
        edBegin->setDate(edEnd->date());
        edEnd->setDate(d);
    }
}

// False leaves posting to the base form, the case of the defaults. For a buffer the row is posted
// into memory only and reaches the database through the frame's Save.
bool TfrmTariffMethod::PostByOwnMeans()
{
    if (!FContainer->IsBuffer())
        return false;
    // The owning card writes the buffer with its own record.
    FRecord = FContainer->UserPost();
    return true;
}

// ---------------------------------------------------------------- entry points

void OfferTariffMethodsPage(QTabWidget *APages, QWidget *APage, QObject *AOwner, const QString &AHeading,
                            TframeServiceTariffMethods *&AFrame, std::function<void(TframeServiceTariffMethods *)> ALoad)
{
    // The address of the caller's variable is captured, so that variable must live as long as the
    // page can still be visited. It stays null until the first visit, which Load, Save and Saved
    // accept.
    TframeServiceTariffMethods **frame = &AFrame;
    OnFirstVisit(APages, APage, [APage, AOwner, AHeading, frame, ALoad] {
        // A visit whose load failed made the frame already; the next one only loads again.
        if (!*frame) {
            if (!APage->layout())
                new QVBoxLayout(APage);
            if (!AHeading.isEmpty()) {
                auto *heading = new QLabel(AHeading, APage);
                heading->setObjectName(QStringLiteral("lblTariffConditions"));
                heading->setContentsMargins(6, 4, 6, 2);
                APage->layout()->addWidget(heading);
            }
            auto *host = new QWidget(APage);
            host->setObjectName(QStringLiteral("pnlTariffConditions"));
            // The stretch gives the frame all height left under the heading. The cast needs a box
            // layout, so a page that brings its own layout must bring one of that kind.
            static_cast<QBoxLayout *>(APage->layout())->addWidget(host, 1);
            *frame = TframeServiceTariffMethods::CreateOnPage(AOwner, host);
        }
        ALoad(*frame);
    });
}

// Opens the frame in its own window without passing a group or service, unlike the pages that go
// through OfferTariffMethodsPage.
void ShowServiceTariffMethods(QWidget *AOwner)
{
    ShowFramer(AOwner, TswDataFrameClass::Of<TframeServiceTariffMethods>(), dtStatus, doAppWindow);
}

void RegisterTariffMethodClasses()
{
    TbvxClassRegistry::Register<TframeServiceTariffMethods>(QStringLiteral("TframeServiceTariffMethods"));
}
