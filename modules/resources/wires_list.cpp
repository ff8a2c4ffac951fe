// The general resource list (see the header).
#include "resources/wires_list.h"

#include "resources/dependent_wires.h"
#include "resources/data/wire_pane_routines.h"

#include "resources/wire_history.h"
#include "resources/wires_group_edit.h"

#include "resources/wire_card.h"

#include "clientcard/all_clients.h"
#include "clientcard/staff_picker.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"
#include "parameters/custom_params.h"
#include "parameters/extra_columns.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/data_form.h"
#include "ui/field_editors.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSplitter>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The project's own Exception carries its text ready as a QString and is asked for it directly.
// For other exceptions what() gives plain bytes, which are decoded with the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The order is shared by three places that must change together: this list, BaseColumnCaptions and
// the texts built in FillTree. colCount (9) is also the index of the first extra column, so extra
// column 2 stands in tree column 11.
enum TCol { colName, colType, colSource, colPeriod, colState, colClient, colGroup, colReserved, colRemark, colCount };

QStringList BaseColumnCaptions()
{
    return {QStringLiteral("Ресурс"),       QStringLiteral("Тип"),           QStringLiteral("Источник"),
            QStringLiteral("Период"),       QStringLiteral("Состояние"),     QStringLiteral("Клиент"),
            QStringLiteral("Группа услуг"), QStringLiteral("Зарезервирован"), QStringLiteral("Примечание")};
}

// An open-ended resource shows only its start, since an invalid EndDt adds no second part. UseTime
// switches both ends to hours and minutes together.
QString Period(const TClientWireRow &R, bool UseTime)
{
    const QString f = UseTime ? QStringLiteral("dd.MM.yyyy hh:mm") : QStringLiteral("dd.MM.yyyy");
    QString t = u"с "_qs + R.BeginDt.toString(f);
    if (R.EndDt.isValid())
        t += u" по "_qs + R.EndDt.toString(f);
    return t;
}

// The rights of the session; without one (a test, a tool) the default answer stands.
bool Right(const QString &Object, TAllowVerb Verb, bool Default)
{
    try {
        return TbvxPermissions::Allow(Object, Verb, QString(), Default);
    } catch (const EbvxException &) {
        return Default;
    }
}

} // namespace

// The programs' choosers: a client of the clients list, a member of staff (the first selected
// resource's manager preselected).
qint64 ChooseClientOfList(QWidget *Owner)
{
    // Returns 0 when the dialog was left without a choice; acReserveExecute takes this as "do
    // nothing".
    qint64 id = 0;
    QString name;
    return ChooseClient(Owner, id, name, 0, true) ? id : 0;
}

// Runs the staff frame as a modal dialog and talks to it only through the callback: after opening,
// the callback moves to the current manager; after closing with OK, it picks up the first chosen
// id. Returns 0 on Cancel or when OK was pressed with nobody chosen.
qint64 ChooseStaffMember(QWidget *Owner, qint64 Current)
{
    struct TData
    {
        qint64 Current = 0, Chosen = 0;
    } data{Current, 0};
    // The lambda captures nothing; its state comes in through ExtraData, which is the address of
    // data below.
    auto callback = [](TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &) {
        auto *f = qobject_cast<TframeSelectPersonal *>(Sender);
        auto *d = static_cast<TData *>(ExtraData);
        if (!f)
            return;
        // A Current of 0 means that there is no manager yet, and the frame then keeps its own
        // starting position.
        if (Operation == fcboAfterOpen && d->Current > 0)
            f->GoToID(d->Current);
        else if (Operation == fcboAfterClose && f->ModalResult() == mrOk && !f->FChosenIDs.isEmpty())
            d->Chosen = f->FChosenIDs.first();
    };
    // data lives on this function's stack. That holds because the call is modal: the after-close
    // callback has run before the function goes on to read Chosen.
    const int result = ShowFramerModal(Owner, TswDataFrameClass::Of<TframeSelectPersonal>(), dtDialog,
                                       TswDlgOptions(doSelectMode) | doReadOnly, {}, callback, &data);
    return result == mrOk ? data.Chosen : 0;
}

// ---- the frame ----

TframeClientWires::TframeClientWires(QWidget *Parent) : QWidget(Parent)
{
    // A chooser set beforehand is kept; the list's own one only fills an empty slot.
    if (!ChooseClient)
        ChooseClient = ChooseClientOfList;
    if (!ChooseManager)
        ChooseManager = ChooseStaffMember;
    // SectionName builds the settings section from this name, so renaming the frame makes it look
    // for its saved layout elsewhere.
    setObjectName(QStringLiteral("frameClientWires"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbCaption = new QLabel(this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lbCaption->setVisible(false);
    layout->addWidget(lbCaption);

    tbFilter = new QToolBar(this);
    tbFilter->setObjectName(QStringLiteral("tbFilter"));
    tbFilter->addWidget(new QLabel(QStringLiteral(" Маска: ")));
    edMask = new QLineEdit;
    edMask->setObjectName(QStringLiteral("edMask"));
    edMask->setToolTip(QStringLiteral("Маска названия: \"?\" - любой символ, \"*\" - любая последовательность,\n"
                                      "\"\\\" в конце - точное совпадение; без учёта регистра;\n"
                                      "диапазон номеров, например 200-250"));
    edMask->setMinimumWidth(140);
    tbFilter->addWidget(edMask);
    tbFilter->addWidget(new QLabel(QStringLiteral(" По состоянию на: ")));
    edDateTime = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    edDateTime->setObjectName(QStringLiteral("edDateTime"));
    edDateTime->SetValue(QDate::currentDate());
    tbFilter->addWidget(edDateTime);
    tbiOnlyReserved = tbFilter->addAction(QStringLiteral("Только зарезервированные"));
    tbiOnlyReserved->setObjectName(QStringLiteral("tbiOnlyReserved"));
    tbiOnlyReserved->setCheckable(true);
    tbiOnlyReserved->setVisible(false);
    layout->addWidget(tbFilter);

    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    // Builds an action owned by the frame. Handlers given here run inside Guarded, so that an
    // exception becomes a message instead of passing through Qt's signal delivery, which does not
    // support that. With a null Slot the caller connects the action itself.
    auto make = [this](const char *Name, const QString &Caption, void (TframeClientWires::*Slot)()) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(QString::fromLatin1(Name));
        if (Slot)
            connect(a, &QAction::triggered, this, [this, Slot] { Guarded([this, Slot] { (this->*Slot)(); }); });
        // Attaching the action to the frame as well lets its shortcut work there and not just
        // through a tool bar. Tool bar and context menu share the same object, so one setEnabled
        // or setVisible reaches both.
        addAction(a);
        return a;
    };
    acRefresh = make("acRefresh", QStringLiteral("Обновить"), &TframeClientWires::Refresh);
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acNew = make("acNew", QStringLiteral("Создать..."), &TframeClientWires::acNewExecute);
    acEdit = make("acEdit", QStringLiteral("Изменить..."), &TframeClientWires::acEditExecute);
    acDelete = make("acDelete", QStringLiteral("Удалить"), &TframeClientWires::acDeleteExecute);
    acReserve = make("acReserve", QStringLiteral("Зарезервировать за..."), &TframeClientWires::acReserveExecute);
    acClearReserve =
        make("acClearReserve", QStringLiteral("Отменить резервирование"), &TframeClientWires::acClearReserveExecute);
    acAssignManager =
        make("acAssignManager", QStringLiteral("Назначить менеджера..."), &TframeClientWires::acAssignManagerExecute);
    acClearManager = make("acClearManager", QStringLiteral("Отменить менеджера"), &TframeClientWires::acClearManagerExecute);
    acShowHideHistory = make("acShowHideHistory", QStringLiteral("История изменений состояния ресурса"), nullptr);
    acShowHideHistory->setCheckable(true);
    // Bound to toggled and not to triggered, because LoadData restores the saved state with
    // setChecked, which emits only toggled. The pane is shown first: ShowHistory, called by
    // SelectionChange, reads nothing while it is hidden.
    connect(acShowHideHistory, &QAction::toggled, this, [this](bool On) {
        vstHistory->setVisible(On);
        SelectionChange();
    });
    acWireReserveHistory = make("acWireReserveHistory", QStringLiteral("История резервирования ресурсов..."), nullptr);
    connect(acWireReserveHistory, &QAction::triggered, this, [this] {
        QList<qint64> ids;
        for (const TClientWireRow &r : SelectedRows())
            ids << r.WireId;
        ShowWireReserveHistory(this, FDB, ids);
    });
    // Its caption, picture and handler come with the extra columns (Init).
    acAddColumns = new TbvxAction(QStringLiteral("acAddColumns"), QStringLiteral("Дополнительные столбцы..."), this);
    addAction(acAddColumns);
    acAddColumns->setVisible(false);
    acAddColumns->setEnabled(false);
    for (QAction *a : {acRefresh, acNew, acEdit, acDelete})
        tbData->addAction(a);
    tbData->addSeparator();
    for (QAction *a : {acReserve, acClearReserve, acAssignManager, acClearManager})
        tbData->addAction(a);
    tbData->addSeparator();
    tbData->addAction(acShowHideHistory);
    tbData->addAction(acAddColumns);
    layout->addWidget(tbData);

    splHistory = new QSplitter(Qt::Vertical, this);
    splHistory->setObjectName(QStringLiteral("splHistory"));
    vstData = new QTreeWidget;
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstData->setHeaderLabels(BaseColumnCaptions());
    // With this policy Qt builds the context menu from the widget's own actions, in the order in
    // which they are added below.
    vstData->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction *a : {acNew, acEdit, acDelete, acReserve, acClearReserve, acAssignManager, acClearManager})
        vstData->addAction(a);
    vstData->addAction(acWireReserveHistory);
    vstData->addAction(acAddColumns);
    splHistory->addWidget(vstData);
    vstHistory = new QTreeWidget;
    vstHistory->setObjectName(QStringLiteral("vstHistory"));
    vstHistory->setRootIsDecorated(false);
    vstHistory->setHeaderLabels({QStringLiteral("Дата перехода в новое состояние"), QStringLiteral("Прежнее состояние"),
                                 QStringLiteral("Новое состояние"), QStringLiteral("С даты"),
                                 QStringLiteral("Пользователь")});
    vstHistory->setVisible(false);
    splHistory->addWidget(vstHistory);
    splHistory->setStretchFactor(0, 3);
    splHistory->setStretchFactor(1, 1);
    vstHistory->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(splHistory, 1);

    connect(vstData, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChange(); });
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] { emit RowActivated(); });
    // Goes through the action and not straight to Refresh, so that errors of the query are caught
    // by Guarded.
    connect(edMask, &QLineEdit::returnPressed, acRefresh, &QAction::trigger);
    edDateTime->installEventFilter(this);
    UpdateActions();
}

TframeClientWires::~TframeClientWires()
{
    // An exception that left a destructor would end the program, so nothing from SaveState may get
    // out.
    try {
        SaveState();
    } catch (const std::exception &) {
        // A settings store that cannot be written loses the layout, nothing else.
    }
    // The helper's fields live in the container: the helper goes first.
    FChildFields.reset();
    FContainer.reset();
}

// For a database named "main" the section is "frameClientWires\main"; before Init there is no
// connection and the bare object name is used.
QString TframeClientWires::SectionName() const
{
    // Layouts are kept per database.
    return FDB ? objectName() + u'\\' + FDB->Database() : objectName();
}

void TframeClientWires::SaveState()
{
    // Without a connection the section would lack its database part, so nothing is written then.
    TGlobalConfig *c = GlobalConfig();
    if (!c || !FDB)
        return;
    const QString section = SectionName();
    c->WriteBoolean(section, u"HistoryOpen"_qs, acShowHideHistory->isChecked());
    const QList<int> sizes = splHistory->sizes();
    // The height is stored only while the pane is open. A hidden pane has size 0 in the splitter,
    // and writing that would wipe out the height the user had chosen.
    if (acShowHideHistory->isChecked() && sizes.size() == 2)
        c->WriteInteger(section, u"HistorySize"_qs, sizes.at(1));
    if (FChildFields && FCWOptions.testFlag(cwoCanChangeCustomParams))
        FChildFields->SaveState(section);
}

// Reads rows together with the values of the chosen extra columns. The select items give two
// parallel lists, expressions for the query and headers for the tree; FillTree later pairs value
// and header by index alone, so both must be filled in the same pass and order.
QList<TClientWireRow> TframeClientWires::LoadRows(const QString &Condition, const QVariantList &Params)
{
    QList<TClientWireExtraColumn> extra;
    QList<TExtraHeader> headers;
    if (FChildFields)
        for (const TChildFieldSelectItem &i : FChildFields->SelectItems(u"cw.wire_id"_qs)) {
            extra << TClientWireExtraColumn{i.Expression, i.Binds};
            headers << TExtraHeader{i.Field->Name(), i.Field->Caption(), i.Field->Hint(),
                                    i.Field->Align() == taRightJustify};
        }
    QList<TClientWireRow> rows = LoadClientWireRows(FDB, Condition, Params, extra);
    // Replaced only after the query has succeeded. If it throws, the old headers stay with the old
    // rows they belong to.
    FExtraHeaders = headers;
    return rows;
}

void TframeClientWires::ApplyExtraColumns()
{
    // A list with rows was read again with its new columns; an empty one only shows them.
    if (!FRows.isEmpty() || !FChildFields)
        return;
    QList<TExtraHeader> headers;
    for (const TChildFieldSelectItem &i : FChildFields->SelectItems(u"cw.wire_id"_qs))
        headers << TExtraHeader{i.Field->Name(), i.Field->Caption(), i.Field->Hint(),
                                i.Field->Align() == taRightJustify};
    // Compares the columns by their names in order, so a mere change of order also counts as a
    // difference and rebuilds the tree.
    const auto names = [](const QList<TExtraHeader> &L) {
        QStringList n;
        for (const TExtraHeader &h : L)
            n << h.Name;
        return n;
    };
    if (names(headers) == names(FExtraHeaders))
        return;
    FExtraHeaders = headers;
    FillTree();
}

bool TframeClientWires::eventFilter(QObject *Watched, QEvent *Event)
{
    // Enter in the date box re-reads, as in the mask box.
    if (Watched == edDateTime && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            acRefresh->trigger();
            // The key press is swallowed here, so the date box itself does not handle Enter.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// The common error border of the actions. EAbort ends an action silently, while other standard
// exceptions are shown as a message. SetWireColumn and acDeleteExecute rely on this: they report
// skipped rows by throwing after their work is done.
void TframeClientWires::Guarded(const std::function<void()> &F)
{
    try {
        F();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

// Binds the frame to a connection; call it before LoadData, SetBeginDt or Refresh, which depend on
// the connection or the time setting read here. A repeated call drops the old container and helper
// and builds new ones.
void TframeClientWires::Init(TbuDBConnection *ADB)
{
    FDB = ADB;
    FUseTime = WiresUseTime(ADB);
    if (FUseTime)
        edDateTime->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    // CanChangeRecord compares this id with the manager of a resource.
    FUserId = WireSessionPersonalId(ADB);
    // The extra columns need the program's containers: their fields live on a clone of its
    // resources container, the list's own select reads their values.
    FChildFields.reset();
    FContainer.reset();
    TbuDatabase *base = ParamsDatabase();
    // When there is no parameters database or it has no such container, the helper stays null. The
    // other methods check for that, and the list works with its base columns only.
    if (TbuDataContainer *wires = base ? base->FindContainer(QStringLiteral("client_wires")) : nullptr) {
        FContainer = wires->CreateClone(QString(), QStringLiteral("_list"), {}, QString());
        FChildFields = std::make_unique<TChildFieldsHelper>(this, FContainer.get(), acAddColumns);
        FChildFields->OnRefresh = [this](TChildFieldsHelper *) { Refresh(); };
        FChildFields->RowCount = [this] { return int(FRows.size()); };
        if (auto *a = qobject_cast<TbvxAction *>(acAddColumns)) {
            // The handler is copied before it is replaced; calling a->OnExecute from inside the
            // new one would call itself without end. The wrapper lets the user choose first and
            // then shows the new columns, which matters for an empty list that is not read again.
            const TbvxAction::TActionEvent choose = a->OnExecute;
            a->OnExecute = [this, choose](TbvxAction *Sender) {
                choose(Sender);
                ApplyExtraColumns();
            };
        }
    }
}

// Restores the saved view after Init: rights on the buttons first, then the extra columns, then
// the history pane, and the rows last, so that the first read already includes the chosen columns.
// Only a list with fixed ids is read at once; a filtered one waits for a Refresh.
void TframeClientWires::LoadData()
{
    // Passing the current options back in is not idle: it applies the visibility rules to the
    // controls again.
    SetCWOptions(FCWOptions);
    if (FChildFields && FCWOptions.testFlag(cwoCanChangeCustomParams)) {
        FChildFields->LoadState(SectionName());
        ApplyExtraColumns();
    } else {
        acAddColumns->setVisible(false);
        acAddColumns->setEnabled(false);
    }
    if (TGlobalConfig *c = GlobalConfig(); c && FDB) {
        const QString section = SectionName();
        acShowHideHistory->setChecked(c->ReadBoolean(section, u"HistoryOpen"_qs, false));
        const int size = c->ReadInteger(section, u"HistorySize"_qs, 0);
        // A size of 0 means that no height was stored. With a splitter 500 high and a stored 150,
        // the panes get 350 and 150; with one 200 high, the list asks for 100 instead of 50, and
        // the splitter scales both to fit.
        if (size > 0)
            splHistory->setSizes({qMax(100, splHistory->height() - size), size});
    }
    if (FWireIDList)
        Refresh();
}

// The options decide which actions can be seen at all; UpdateActions then decides which of them
// are enabled for the current selection.
void TframeClientWires::SetCWOptions(TClientWiresOptions V)
{
    FCWOptions = V;
    acNew->setVisible(V.testFlag(cwoCanCreate));
    for (QAction *a : {acEdit, acReserve, acClearReserve, acAssignManager, acClearManager})
        a->setVisible(V.testFlag(cwoCanEdit));
    // Without a chooser of the programs there is nobody to pick.
    if (!ChooseClient)
        acReserve->setVisible(false);
    if (!ChooseManager)
        acAssignManager->setVisible(false);
    acDelete->setVisible(V.testFlag(cwoCanDelete));
    tbFilter->setVisible(V.testFlag(cwoCanChangeFilter));
    UpdateActions();
}

// The date box may hold a date or a date with time. A plain date counts from the start of that
// day, and an empty box gives an invalid value.
QDateTime TframeClientWires::BeginDt() const
{
    const QVariant v = edDateTime->Value();
    if (v.isNull())
        return QDateTime();
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

// An invalid V empties the box. FUseTime is settled by Init, so set the moment after it; without
// that setting the time part is cut off.
void TframeClientWires::SetBeginDt(const QDateTime &V)
{
    if (!V.isValid())
        edDateTime->SetValue(QVariant());
    else if (FUseTime)
        edDateTime->SetValue(V);
    else
        edDateTime->SetValue(V.date());
}

// The "only reserved" button makes sense only with a client given, so it is shown for an id above
// 0. Each call also switches it off; call SetOnlyReserved afterwards, not before.
void TframeClientWires::SetReservedClientId(qint64 V)
{
    FReservedClientId = V;
    tbiOnlyReserved->setVisible(V > 0);
    tbiOnlyReserved->setChecked(false);
}

void TframeClientWires::SetCustomCaption(const QString &V)
{
    FCustomCaption = V;
    lbCaption->setText(V);
    lbCaption->setVisible(!V.isEmpty());
}

QString TframeClientWires::Mask() const { return edMask->text().trimmed(); }
// Like SetBeginDt and SetOnlyReserved, this only fills the control. The rows change at the next
// Refresh.
void TframeClientWires::SetMask(const QString &V) { edMask->setText(V); }
bool TframeClientWires::OnlyReserved() const { return tbiOnlyReserved->isChecked(); }
void TframeClientWires::SetOnlyReserved(bool V) { tbiOnlyReserved->setChecked(V); }

// Gathers the settings of the frame and its controls into one filter. ExtraTables is filled along
// with the condition, and the two belong together: Refresh hands both to StageFilteredIds.
QString TframeClientWires::BuildFilterCondition(QString &ExtraTables) const
{
    TWireListFilter f;
    f.DisplayMode = FDisplayMode;
    f.PeriodKind = FPeriodKind;
    f.DisplayOptions = FDisplayOptions;
    f.BeginDt = BeginDt();
    f.EndDt = FEndDt;
    f.UseTime = FUseTime;
    f.HasHiddenUntil = FHasHiddenUntil;
    f.OnlyReserved = OnlyReserved();
    f.ServiceClass = FServiceClass;
    f.WireType = FWireType;
    f.Mask = Mask();
    f.SourceId = FSourceID;
    f.ReservedClientId = FReservedClientId;
    f.WireSubType = FWireSubType;
    return TWireListRoutines::FilterCondition(FDB, f, ExtraTables);
}

// Reads the list in one of three ways, in this order of precedence: the fixed ids of FWireIDList,
// a partial re-read of the ids left by ReselectAfter, or the filter of the tool bar.
void TframeClientWires::Refresh()
{
    if (!FDB)
        return;
    QString condition;
    QVariantList params;
    auto listCondition = [](const QList<qint64> &Ids) { return u"cw.wire_id in ("_qs + WireIdListText(Ids) + u')'; };
    if (FWireIDList) {
        condition = listCondition(*FWireIDList);
    } else if (!FWireIDListReselect.isEmpty()) {
        // Only the re-read records change; the rest of the list stays as read.
        const QList<qint64> ids = FWireIDListReselect;
        // Cleared before the query, hence the copy above. If the query throws, the next refresh is
        // a full one and not a repeat of this partial one.
        FWireIDListReselect.clear();
        const QList<TClientWireRow> fresh = LoadRows(listCondition(ids), params);
        QHash<qint64, TClientWireRow> byId;
        for (const TClientWireRow &r : fresh)
            byId.insert(r.WireId, r);
        QList<TClientWireRow> merged;
        QSet<qint64> seen;
        // Keeps the order of the list. With rows 1, 2, 3, asked ids 2, 3, 4 and found ids 2, 4,
        // the result is 1 as it was, 2 replaced, 3 dropped because it was asked for but not found,
        // and 4 added at the end by the next loop.
        for (const TClientWireRow &r : FRows) {
            seen.insert(r.WireId);
            if (byId.contains(r.WireId))
                merged << byId.value(r.WireId);
            else if (!ids.contains(r.WireId))
                merged << r;
        }
        for (const TClientWireRow &r : fresh)
            if (!seen.contains(r.WireId))
                merged << r;
        FRows = merged;
        FillTree();
        return;
    } else {
        QString extra;
        const QString filter = BuildFilterCondition(extra);
        // An empty filter stages nothing and leaves the condition empty as well.
        if (!filter.isEmpty()) {
            condition = TWireListRoutines::StageFilteredIds(FDB, extra, filter);
        }
    }
    // If the query throws, FRows and the tree keep what they showed before.
    FRows = LoadRows(condition, params);
    FillTree();
}

// Rebuilds the whole tree from FRows and FExtraHeaders without a query, and selects again the ids
// in FSelWireIDList that are still present. To have other rows selected, set that list before
// calling.
void TframeClientWires::FillTree()
{
    const QList<qint64> selected = FSelWireIDList;
    // Clearing and selecting would otherwise call SelectionChange in the middle of the rebuild,
    // reading the history for half-built states. Only the tree is silenced; the frame's own
    // SelectionChanged signal still goes out at the end.
    const QSignalBlocker block(vstData);
    vstData->clear();
    QStringList captions = BaseColumnCaptions();
    for (const TExtraHeader &h : FExtraHeaders)
        captions << h.Caption;
    // Needed besides the labels: setHeaderLabels adds columns but never removes them, so dropped
    // extra columns would stay.
    vstData->setColumnCount(captions.size());
    vstData->setHeaderLabels(captions);
    for (int c = 0; c < FExtraHeaders.size(); ++c)
        // Tool tips take markup: the names of parameters are shown as text.
        vstData->headerItem()->setToolTip(colCount + c, Qt::convertFromPlainText(FExtraHeaders[c].Hint, Qt::WhiteSpaceNormal));
    QHash<qint64, QTreeWidgetItem *> items;
    QHash<qint64, int> index;
    for (int i = 0; i < FRows.size(); ++i)
        index.insert(FRows[i].WireId, i);
    const QDateTime now = QDateTime::currentDateTime();
    // Parents first, so that dependents find their parent's item; a loop ends at the top.
    std::function<QTreeWidgetItem *(int, int)> itemOf = [&](int i, int depth) -> QTreeWidgetItem * {
        const TClientWireRow &r = FRows[i];
        if (QTreeWidgetItem *done = items.value(r.WireId))
            return done;
        QTreeWidgetItem *parent = nullptr;
        // Rows may come in any order. If dependent 7 stands before its parent 3, building 7 first
        // builds 3 and hangs 7 under it; when the loop reaches 3, its item is found in items and
        // reused. A resource whose parent is not in the list stands at the top level.
        if (r.ParWireId > 0 && index.contains(r.ParWireId) && depth < FRows.size())
            parent = itemOf(index.value(r.ParWireId), depth + 1);
        QStringList texts{r.Name,      r.WireTypeName, r.SourceName,       Period(r, FUseTime),
                          r.StateName, r.ClientCode,   r.ServiceGroupName, r.ReservedClientCode,
                          r.Remark};
        for (int c = 0; c < FExtraHeaders.size(); ++c)
            texts << r.Extra.value(c);
        auto *item = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(vstData, texts);
        // The id in column 0 is the only link from an item back to its row; SelectedRows and
        // GoToID read it from there.
        item->setData(0, Qt::UserRole, r.WireId);
        for (int c = 0; c < FExtraHeaders.size(); ++c)
            if (FExtraHeaders[c].RightAligned)
                item->setTextAlignment(colCount + c, Qt::AlignRight | Qt::AlignVCenter);
        // A resource still hidden at the moment of the rebuild is shown in grey across all its
        // columns.
        if (r.HiddenUntil.isValid() && r.HiddenUntil > now)
            for (int c = 0; c < texts.size(); ++c)
                item->setForeground(c, QColor(Qt::gray));
        items.insert(r.WireId, item);
        return item;
    };
    for (int i = 0; i < FRows.size(); ++i)
        itemOf(i, 0);
    vstData->expandAll();
    // Ids that are no longer in the list are passed over.
    for (qint64 id : selected)
        if (QTreeWidgetItem *item = items.value(id))
            item->setSelected(true);
    for (int c = 0; c < captions.size(); ++c) {
        vstData->resizeColumnToContents(c);
        vstData->setColumnWidth(c, vstData->columnWidth(c) + 12);
    }
    // The tree's signals were blocked, so the selected ids, the history and the actions are
    // brought up to date by hand.
    SelectionChange();
}

// Returns copies, so the result stays valid when a later refresh replaces FRows. With nothing
// selected the current item stands in, which lets the actions work on the row that has the focus.
// The order follows the tree's selection and need not be that of the list.
QList<TClientWireRow> TframeClientWires::SelectedRows() const
{
    QList<TClientWireRow> list;
    QList<QTreeWidgetItem *> items = vstData->selectedItems();
    if (items.isEmpty() && vstData->currentItem())
        items << vstData->currentItem();
    for (QTreeWidgetItem *item : items) {
        const qint64 id = item->data(0, Qt::UserRole).toLongLong();
        for (const TClientWireRow &r : FRows)
            if (r.WireId == id)
                list << r;
    }
    return list;
}

// Returns false and leaves the selection alone when the id is not in the list. On success the
// found row becomes the only selected one.
bool TframeClientWires::GoToID(qint64 WireId)
{
    for (QTreeWidgetItemIterator it(vstData); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == WireId) {
            vstData->clearSelection();
            vstData->setCurrentItem(*it);
            (*it)->setSelected(true);
            vstData->scrollToItem(*it);
            return true;
        }
    return false;
}

// An ordinary resource may be changed unless the frame is read-only. One with IsBeautiful needs
// the edit right on that field, or the user must be its manager. The check ManagerId > 0 matters:
// without it a resource with no manager (0) would match a session whose user id is 0.
bool TframeClientWires::CanChangeRecord(const TClientWireRow &R) const
{
    if (FReadOnly)
        return false;
    if (!R.IsBeautiful)
        return true;
    return HasFieldRight(QStringLiteral("client_wires.is_beautiful"), avEdit)
           || (R.ManagerId > 0 && R.ManagerId == FUserId);
}

bool TframeClientWires::HasFieldRight(const QString &Object, int Verb) const
{
    // The default is false: when the rights cannot be asked, the right counts as missing.
    return Right(Object, static_cast<TAllowVerb>(Verb), false);
}

// The ids are collected first because ShowHistory reads them; listeners are told last, when the
// frame is already consistent.
void TframeClientWires::SelectionChange()
{
    FSelWireIDList.clear();
    for (const TClientWireRow &r : SelectedRows())
        FSelWireIDList << r.WireId;
    ShowHistory();
    UpdateActions();
    emit SelectionChanged();
}

void TframeClientWires::ShowHistory()
{
    vstHistory->clear();
    // The log is read for exactly one resource, and a hidden pane costs no query.
    if (!vstHistory->isVisible() || FSelWireIDList.size() != 1 || !FDB)
        return;
    for (const TWireStateLogRow &r : TWireListRoutines::StateLog(FDB, FSelWireIDList.first()))
        new QTreeWidgetItem(vstHistory, {r.ChangeDt.toString(u"dd.MM.yyyy hh:mm:ss"_qs), r.OldState, r.NewState,
                                         r.BeginDt.toString(u"dd.MM.yyyy"_qs), r.Changer});
}

void TframeClientWires::UpdateActions()
{
    const QList<TClientWireRow> rows = SelectedRows();
    const QDateTime today = QDate::currentDate().startOfDay();
    // One fitting row that may be changed is enough to enable the action, also in a mixed
    // selection.
    auto any = [&](const std::function<bool(const TClientWireRow &)> &P) {
        for (const TClientWireRow &r : rows)
            if (CanChangeRecord(r) && P(r))
                return true;
        return false;
    };
    const bool loaded = FDB != nullptr;
    acNew->setEnabled(loaded && !FReadOnly);
    acEdit->setEnabled(loaded && !rows.isEmpty() && !FReadOnly);
    acDelete->setEnabled(loaded && !rows.isEmpty() && !FReadOnly);
    // A resource can be reserved when it is not reserved yet and is free: either in no service
    // group, or its period ended before today began. An end at today's midnight does not count as
    // past yet.
    acReserve->setEnabled(loaded && any([&](const TClientWireRow &r) {
                              return r.ReservedClientId == 0
                                     && (r.ServiceGroupId == 0 || (r.EndDt.isValid() && r.EndDt < today));
                          }));
    acClearReserve->setEnabled(loaded && any([](const TClientWireRow &r) { return r.ReservedClientId > 0; }));
    acAssignManager->setEnabled(loaded && any([](const TClientWireRow &r) { return r.ManagerId == 0; }));
    acClearManager->setEnabled(loaded && any([](const TClientWireRow &r) { return r.ManagerId > 0; }));
}

void TframeClientWires::ReselectAfter(const QList<qint64> &Ids)
{
    // Callers may pass FSelWireIDList itself, which the rebuild overwrites, so the ids are copied
    // before Refresh. An empty list leads to a full re-read, because Refresh takes the partial way
    // only when there are ids.
    FWireIDListReselect = Ids;
    Refresh();
}

void TframeClientWires::acNewExecute()
{
    TfrmClientWire card(this);
    card.SetupInsert(FDB, TClientWireRow());
    if (card.exec() == QDialog::Accepted) {
        // FillTree selects what this list holds, so the newly created resources end up selected.
        FSelWireIDList = card.NewWireIds;
        ReselectAfter(card.NewWireIds);
    }
}

void TframeClientWires::acEditExecute()
{
    const QList<TClientWireRow> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    if (rows.size() > 1) {
        // Several resources: the group edit of their common properties.
        if (EditClientWires(this, FDB, rows)) {
            QList<qint64> ids;
            for (const TClientWireRow &r : rows)
                ids << r.WireId;
            ReselectAfter(ids);
        }
        return;
    }
    TfrmClientWire card(this);
    // Opened from the list of all resources: existing dependents can only be unlinked.
    card.ShowMode = cwAllWires;
    card.SetupEdit(FDB, rows.first().WireId);
    if (card.exec() == QDialog::Accepted)
        ReselectAfter(FSelWireIDList);
}

// One column of the permitted selected rows set to Id (0: cleared) in one committed statement;
// the rows that may not change are counted in the raised message.
void TframeClientWires::SetWireColumn(const QList<TClientWireRow> &ARows, const char *Column, qint64 Id,
                                      const QString &SetFailure, const QString &ClearFailure)
{
    int skipped = 0;
    QList<qint64> ids;
    for (const TClientWireRow &r : ARows)
        if (CanChangeRecord(r))
            ids << r.WireId;
        else
            ++skipped;
    if (!ids.isEmpty())
        TWireListRoutines::SetIdColumn(FDB, QString::fromLatin1(Column), Id, ids);
    // The re-read comes before the exception. With 5 rows of which 2 may not change, 3 are written
    // and shown with their new values, and only then is the message about the 2 raised.
    ReselectAfter(FSelWireIDList);
    if (skipped > 0)
        throw EbvxException((Id > 0 ? SetFailure : ClearFailure).arg(RecordCountText(skipped)));
}

void TframeClientWires::SetReservation(const QList<TClientWireRow> &ARows, qint64 ClientId)
{
    SetWireColumn(ARows, "reserved_client_id", ClientId, QStringLiteral("Ошибка резервирования для %1"),
                  QStringLiteral("Ошибка отмены резервирования для %1"));
}

void TframeClientWires::SetManager(const QList<TClientWireRow> &ARows, qint64 ManagerId)
{
    SetWireColumn(ARows, "manager_id", ManagerId, QStringLiteral("Ошибка назначения менеджера для %1"),
                  QStringLiteral("Ошибка отмены менеджера для %1"));
}

void TframeClientWires::acReserveExecute()
{
    const QList<TClientWireRow> rows = SelectedRows();
    if (rows.isEmpty() || !ChooseClient)
        return;
    const qint64 client = ChooseClient(this);
    // The check for a real id matters: 0 passed to SetReservation means clearing, so a cancelled
    // chooser would remove existing reservations.
    if (client > 0)
        SetReservation(rows, client);
}

void TframeClientWires::acClearReserveExecute()
{
    const QList<TClientWireRow> rows = SelectedRows();
    if (rows.isEmpty()
        || ConfirmationDlg(this, QStringLiteral("Отменить резервирование для ") + RecordCountText(rows.size()) + u'?',
                           {bvx_mbOK, bvx_mbCancel})
               != mrOk)
        return;
    SetReservation(rows, 0);
}

void TframeClientWires::acAssignManagerExecute()
{
    const QList<TClientWireRow> rows = SelectedRows();
    if (rows.isEmpty() || !ChooseManager)
        return;
    const qint64 manager = ChooseManager(this, rows.first().ManagerId);
    if (manager > 0)
        SetManager(rows, manager);
}

void TframeClientWires::acClearManagerExecute()
{
    const QList<TClientWireRow> rows = SelectedRows();
    if (rows.isEmpty()
        || ConfirmationDlg(this, QStringLiteral("Отменить менеджера для ") + RecordCountText(rows.size()) + u'?',
                           {bvx_mbOK, bvx_mbCancel})
               != mrOk)
        return;
    SetManager(rows, 0);
}

// Deletes the selected rows that may be changed and counts the others. With 4 rows of which 1 is
// barred, 3 are deleted and committed, and then a message about the 1 is raised for Guarded to
// show.
void TframeClientWires::acDeleteExecute()
{
    const QList<TClientWireRow> rows = SelectedRows();
    if (rows.isEmpty()
        || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(RecordCountText(rows.size())),
                           {bvx_mbOK, bvx_mbCancel})
               != mrOk)
        return;
    int skipped = 0;
    QList<TWireToDelete> doomed;
    QList<qint64> ids;
    for (const TClientWireRow &r : rows) {
        if (!CanChangeRecord(r)) {
            ++skipped;
            continue;
        }
        TWireToDelete w;
        w.Id = r.WireId;
        w.GroupId = r.ServiceGroupId;
        w.Name = r.Name;
        w.IsActive = r.IsActive;
        w.NoExt = r.NoExt;
        // A missing start goes on as a null value and not as an invalid date.
        w.BeginDt = r.BeginDt.isValid() ? QVariant(r.BeginDt) : QVariant();
        doomed << w;
        ids << r.WireId;
    }
    if (!doomed.isEmpty()) {
        // The checks of the resources pane, then the re-count question; one transaction.
        try {
            if (!FDB->InTransaction())
                FDB->StartTransaction();
            const bool done = DeleteWiresChecked(FDB, this, doomed);
            // The question is asked only after the deletion has gone through and only when a
            // handler is set; its "cancelled" answer takes the deletion back.
            const bool cancelled =
                done && RecountChargesCancelled
                && RecountChargesCancelled(
                    this, QStringLiteral("Найдены причины для запуска пересчета абон. плат услуг. Вы можете "
                                         "запустить пересчет сейчас или запустить пересчет позже (в "
                                         "приложении bxBilling)."));
            TWirePaneRoutines::ForgetDroppedLocks(FDB);
            if (!done || cancelled) {
                FDB->Rollback();
                // Nothing was deleted, so the list stays as it is, and the message about skipped
                // rows is left out too.
                return;
            }
            FDB->Commit();
        } catch (...) {
            // Also reached when starting or committing fails, so the rollback is made only if a
            // transaction is still open. The error then goes on to Guarded.
            if (FDB->InTransaction() || FDB->InWriteTransaction())
                FDB->Rollback();
            throw;
        }
        // The deleted rows are dropped from memory without a new query. Dependents still in the
        // list whose parent is gone move to the top level when the tree is rebuilt.
        QList<TClientWireRow> kept;
        for (const TClientWireRow &r : FRows)
            if (!ids.contains(r.WireId))
                kept << r;
        FRows = kept;
        FillTree();
    }
    if (skipped > 0)
        throw EbvxException(QStringLiteral("Ошибка удаления для %1").arg(RecordCountText(skipped)));
}

#include "moc_wires_list.cpp"
