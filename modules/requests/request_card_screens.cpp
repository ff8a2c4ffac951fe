// The card of a routed request on screen (see requests_screens.h).
#include "requests/requests_screens.h"
#include "requests/data/stored_files.h"
#include "clientcard/all_clients.h"
#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "session/permissions.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include "requests/requests_screens_p.h"

using namespace RequestScreens;

// ================================================================ card

TfrmCmplnt::TfrmCmplnt(QWidget *Parent, qint64 Id, qint64 ClientId, qint64 ParentId, bool View)
    : QDialog(Parent), FId(Id), FClientId(ClientId), FParentId(ParentId), FView(View && Id > 0)
{
    setObjectName(u"frmCmplnt"_qs);
    // A card with an Id of 0 or less is a new request, and View is ignored for it because FView
    // also needs a positive Id. Id 7 opened for viewing gives "Заявка № 7 (просмотр)", otherwise
    // "Заявка № 7".
    setWindowTitle(Id <= 0 ? u"Новая заявка"_qs : (FView ? u"Заявка № %1 (просмотр)"_qs : u"Заявка № %1"_qs).arg(Id));
    resize(660, 640);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    auto *tsMain = new QWidget(PageControl);
    auto *main = new QVBoxLayout(tsMain);
    // Receives the caption label of rows whose caption is not needed again. The "Значение:" row
    // passes lblValue instead, because MethodChanged rewrites that caption for the chosen method.
    QLabel *label = nullptr;
    auto combo = [](bool Editable = false) {
        auto *c = new QComboBox;
        c->setEditable(Editable);
        // With this policy the combo's width does not follow its longest entry, so a long building
        // or subject name cannot stretch the dialog.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    cmbType = combo();
    main->addWidget(Row(tsMain, label, u"Тип заявки:"_qs, cmbType));
    cmbState = combo();
    main->addWidget(Row(tsMain, label, u"Состояние:"_qs, cmbState));
    cmbWebState = combo();
    main->addWidget(Row(tsMain, label, u"Web-состояние:"_qs, cmbWebState));
    cmbMethod = combo();
    main->addWidget(Row(tsMain, label, u"Способ:"_qs, cmbMethod));
    cmbValue = combo(true);
    cmbValue->setObjectName(u"cmbValue"_qs);
    main->addWidget(Row(tsMain, lblValue, u"Значение:"_qs, cmbValue));
    cmbKnownBuilding = combo();
    cmbKnownBuilding->setObjectName(u"cmbKnownBuilding"_qs);
    main->addWidget(Row(tsMain, label, u"Объект:"_qs, cmbKnownBuilding));
    cmbClientGroup = combo();
    cmbClientGroup->setObjectName(u"cmbClientGroup"_qs);
    // The row widget is kept so that the caption and the combo are hidden and shown together.
    // pnlClient, pnlContract and pnlPerson are kept in the same way.
    pnlClientGroup = Row(tsMain, label, u"Группа клиентов:"_qs, cmbClientGroup);
    main->addWidget(pnlClientGroup);
    auto *clientBox = new QWidget;
    auto *cl = new QHBoxLayout(clientBox);
    cl->setContentsMargins(0, 0, 0, 0);
    edClient = new QLineEdit(clientBox);
    edClient->setReadOnly(true);
    cl->addWidget(edClient, 1);
    btnSelectClient = new QToolButton(clientBox);
    btnSelectClient->setObjectName(u"btnSelectClient"_qs);
    btnSelectClient->setText(u"..."_qs);
    btnSelectClient->setToolTip(u"Выбрать клиента..."_qs);
    cl->addWidget(btnSelectClient);
    // Slots run inside GuardedCall because Qt does not support an exception leaving a slot, and
    // the database calls behind these handlers may throw.
    connect(btnSelectClient, &QToolButton::clicked, this, [this] { GuardedCall([this] { SelectClient(); }); });
    pnlClient = Row(tsMain, label, u"Клиент:"_qs, clientBox);
    main->addWidget(pnlClient);
    cmbContract = combo();
    cmbContract->setObjectName(u"cmbContract"_qs);
    pnlContract = Row(tsMain, label, u"Договор:"_qs, cmbContract);
    main->addWidget(pnlContract);
    cmbPerson = combo(true);
    cmbPerson->setObjectName(u"cmbPerson"_qs);
    pnlPerson = Row(tsMain, label, u"Представитель:"_qs, cmbPerson);
    main->addWidget(pnlPerson);
    cmbManager = combo();
    main->addWidget(Row(tsMain, label, u"Ответственный менеджер:"_qs, cmbManager));
    cmbDepartment = combo();
    cmbDepartment->setObjectName(u"cmbDepartment"_qs);
    main->addWidget(Row(tsMain, label, u"Назначенное подразделение:"_qs, cmbDepartment));
    cmbPGroup = combo();
    cmbPGroup->setObjectName(u"cmbPGroup"_qs);
    main->addWidget(Row(tsMain, label, u"Назначенная группа:"_qs, cmbPGroup));
    cmbPersonal = combo();
    main->addWidget(Row(tsMain, label, u"Назначенный исполнитель:"_qs, cmbPersonal));
    edPlanDt = new QDateTimeEdit;
    edPlanDt->setDisplayFormat(u"dd/MM/yyyy HH:mm"_qs);
    edPlanDt->setCalendarPopup(true);
    // Qt shows the special text while the editor holds its minimum, so 01/01/2000 00:00 looks
    // blank and stands for "not planned". Load sets the minimum when there is no valid date, and
    // Save writes null for it. The text is a space because an empty one would switch the feature
    // off.
    edPlanDt->setSpecialValueText(u" "_qs);
    edPlanDt->setMinimumDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    main->addWidget(Row(tsMain, label, u"Запланировано:"_qs, edPlanDt));
    // The additional executors: their count here, the check list in a dialog of its own.
    auto *pnlPersonalN = new QWidget(tsMain);
    auto *pn = new QHBoxLayout(pnlPersonalN);
    pn->setContentsMargins(0, 0, 0, 0);
    edPersonalN = new QLineEdit(pnlPersonalN);
    edPersonalN->setObjectName(u"edPersonalN"_qs);
    edPersonalN->setReadOnly(true);
    edPersonalN->setToolTip(u"Назначенные исполнители (дополнительно)"_qs);
    pn->addWidget(edPersonalN, 1);
    btnPersonalN = new QToolButton(pnlPersonalN);
    btnPersonalN->setObjectName(u"btnPersonalN"_qs);
    btnPersonalN->setText(u"..."_qs);
    pn->addWidget(btnPersonalN);
    main->addWidget(Row(tsMain, label, u"Назначенные исполнители:"_qs, pnlPersonalN));
    // The dialog is built once and lives as long as the card. Its list holds the ticks between
    // openings, and Save reads them from there, so the dialog must exist even if the user never
    // opens it.
    dlgPersonalN = new QDialog(this);
    dlgPersonalN->setObjectName(u"dlgPersonalN"_qs);
    dlgPersonalN->setWindowTitle(u"Выбор: назначенные исполнители"_qs);
    dlgPersonalN->resize(360, 420);
    auto *dn = new QVBoxLayout(dlgPersonalN);
    chkShowFired = new QCheckBox(u"Показывать уволенных"_qs, dlgPersonalN);
    chkShowFired->setObjectName(u"chkShowFired"_qs);
    dn->addWidget(chkShowFired);
    lstPersonalN = new QListWidget(dlgPersonalN);
    lstPersonalN->setObjectName(u"lstPersonalN"_qs);
    dn->addWidget(lstPersonalN, 1);
    auto *dnButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlgPersonalN);
    connect(dnButtons, &QDialogButtonBox::accepted, dlgPersonalN, &QDialog::accept);
    connect(dnButtons, &QDialogButtonBox::rejected, dlgPersonalN, &QDialog::reject);
    dn->addWidget(dnButtons);
    main->addStretch(1);
    PageControl->addTab(tsMain, u"Заявка"_qs);

    auto *tsSubj = new QWidget(PageControl);
    auto *subj = new QVBoxLayout(tsSubj);
    cmbSubject = combo(true);
    subj->addWidget(Row(tsSubj, label, u"Суть:"_qs, cmbSubject));
    subj->addWidget(new QLabel(u"Подробности:"_qs, tsSubj));
    memMessage = new QPlainTextEdit(tsSubj);
    subj->addWidget(memMessage, 1);
    PageControl->addTab(tsSubj, u"Подробности"_qs);

    tsRemarks = new QWidget(PageControl);
    auto *rem = new QVBoxLayout(tsRemarks);
    auto *remBar = new QToolBar(tsRemarks);
    tbRemarks = remBar;
    remBar->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { AddRemark(); }); });
    remBar->addAction(u"Цитировать"_qs, this, [this] { GuardedCall([this] { AddRemark(true); }); });
    remBar->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { EditRemark(); }); });
    rem->addWidget(remBar);
    lstRemarks = new QListWidget(tsRemarks);
    lstRemarks->setWordWrap(true);
    rem->addWidget(lstRemarks, 1);
    PageControl->addTab(tsRemarks, u"Комментарии"_qs);

    tsFiles = new QWidget(PageControl);
    auto *fl = new QVBoxLayout(tsFiles);
    frameFiles = new TframeFiles(tsFiles);
    fl->addWidget(frameFiles, 1);
    PageControl->addTab(tsFiles, u"Вложения"_qs);

    tsHistory = new QWidget(PageControl);
    auto *hl = new QVBoxLayout(tsHistory);
    tvHistory = new QTreeWidget(tsHistory);
    tvHistory->setHeaderLabels({u"Дата"_qs, u"Сотрудник"_qs, u"Поле"_qs, u"Старое значение"_qs, u"Новое значение"_qs});
    tvHistory->setRootIsDecorated(false);
    hl->addWidget(tvHistory);
    PageControl->addTab(tsHistory, u"История"_qs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Load must run before the handlers below are connected. Were cmbDepartment to trigger
    // FilterExecutors while being filled, cmbPersonal would get its entries before
    // FCurrentExecutor is read, and the later call would keep that empty choice instead of the
    // stored executor. Load calls the handlers it needs itself, in its own order.
    Load();
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { TypeChanged(); }); });
    connect(cmbMethod, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { MethodChanged(); }); });
    connect(cmbContract, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { ContractChanged(); }); });
    connect(cmbDepartment, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { FilterExecutors(); }); });
    connect(cmbPGroup, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { FilterExecutors(); }); });
    connect(chkShowFired, &QCheckBox::toggled, this, [this] { GuardedCall([this] { FilterExecutors(); }); });
    connect(btnPersonalN, &QToolButton::clicked, this, [this] { GuardedCall([this] { ChoosePersonalN(); }); });
}

// Fills the whole card for either a stored or a new request. The order matters: lists that depend
// on type, method or client are filled before the stored values are put into them, and the access
// rules come last. A missing request throws, which ends the constructor.
void TfrmCmplnt::Load()
{
    const QVariantMap r = FId > 0 ? TRequestRoutines::Request(DB(), FId) : QVariantMap();
    if (FId > 0 && r.isEmpty())
        throw Exception(u"Заявка не найдена в БД"_qs);
    FMe = TRequestRoutines::CurrentStaffId(DB());
    const QList<TRequestRef> types = TRequestRoutines::Types(DB()), methods = TRequestRoutines::Methods(DB());
    // Finds the id for a code; 0 when the list has no such code, in which case no default is
    // picked out.
    auto byCode = [](const QList<TRequestRef> &Refs, const QString &Code) {
        for (const TRequestRef &x : Refs)
            if (x.Code == Code)
                return x.Id;
        return qint64(0);
    };
    // For a new request r is empty, so every id read here is 0 and every text is empty. That lets
    // most of the code below run the same way for new and stored requests.
    auto value = [&r](const char *Name) { return r.value(QString::fromLatin1(Name)).toLongLong(); };
    // A new request: method "i.call", type "ticket", the user as manager.
    const qint64 type = FId > 0 ? value("cmplnt_type_id") : byCode(types, u"ticket"_qs);
    FillCombo(cmbType, types, type);
    // Type and method can be chosen only while the request is new; Save sends these two fields
    // under the same condition.
    cmbType->setEnabled(FId == 0);
    FillCombo(cmbMethod, methods, FId > 0 ? value("cmplnt_method_id") : byCode(methods, u"i.call"_qs));
    cmbMethod->setEnabled(FId == 0);
    // The subject goes in before TypeChanged, which reads the current text, rebuilds the list and
    // puts the text back. Set afterwards, it would bypass the rule for types with a fixed subject
    // list.
    cmbSubject->setCurrentText(r.value(u"subject"_qs).toString());
    TypeChanged();
    if (FId > 0) {
        // TypeChanged has just filled both state lists, so the stored states can be looked up now.
        // findData gives -1 for a state that is not offered, and max turns that into index 0, the
        // first entry.
        cmbState->setCurrentIndex(std::max(0, cmbState->findData(value("cmplnt_state_id"))));
        cmbWebState->setCurrentIndex(std::max(0, cmbWebState->findData(value("public_cmplnt_state_id"))));
        // The stored client replaces the one given to the constructor, and must be known before
        // the visibility, contract and building steps below, which all depend on FClientId.
        FClientId = value("client_id");
    }
    if (FClientId > 0)
        edClient->setText(TRequestRoutines::ClientName(DB(), FClientId));
    // A client's request has no group; a request without a client may be a group's.
    FillCombo(cmbClientGroup, FClientId > 0 ? QList<TRequestRef>() : TRequestRoutines::ClientGroups(DB(), value("client_group_id")),
              value("client_group_id"), u""_qs);
    // A request that has a client keeps it; one without may be given one.
    btnSelectClient->setVisible(FClientId <= 0 && !FView);
    pnlClientGroup->setVisible(FClientId <= 0);
    // Contract and representative belong to a client's request only.
    pnlContract->setVisible(FClientId > 0);
    pnlPerson->setVisible(FClientId > 0);
    FillCombo(cmbContract, FClientId > 0 ? TRequestRoutines::Contracts(DB(), FClientId) : QList<TRequestRef>(),
              value("contract_id"), u""_qs);
    // A stored request shows its own building, even when that is empty. A new one starts with the
    // building found for its client, with 0 standing for no contract.
    const QVariant building = FId > 0 ? r.value(u"known_building_id"_qs) : TRequestRoutines::BuildingOf(DB(), FClientId, 0);
    FillCombo(cmbKnownBuilding, TRequestRoutines::Buildings(DB()), building.toLongLong(), u""_qs);
    // This refills the value and representative lists, so it has to come before the stored texts
    // are set.
    MethodChanged();
    cmbValue->setCurrentText(r.value(u"method_value"_qs).toString());
    cmbPerson->setCurrentText(r.value(u"person_name"_qs).toString());
    // The name alone leaves the current index where it was. Selecting the entry by id makes text
    // and index agree, which Save requires before it writes person_id. A person no longer listed
    // stays as plain text.
    if (const qint64 person = value("person_id"); person > 0 && cmbPerson->findData(person) >= 0)
        cmbPerson->setCurrentIndex(cmbPerson->findData(person));
    const qint64 manager = FId > 0 ? value("manager_id") : FMe;
    FillCombo(cmbManager, TRequestRoutines::Staff(DB(), manager), manager, u"( не назначен )"_qs);
    FillCombo(cmbDepartment, TRequestRoutines::Departments(DB()), value("department_id"), u""_qs);
    FillCombo(cmbPGroup, TRequestRoutines::StaffGroups(DB()), value("personal_group_id"), u""_qs);
    // Held here until FilterExecutors fills cmbPersonal for the first time; from then on the combo
    // itself is the source.
    FCurrentExecutor = value("personal_id");
    const QDateTime plan = QDateTime::fromString(r.value(u"plan_dt"_qs).toString(), Qt::ISODate);
    edPlanDt->setDateTime(plan.isValid() ? plan : edPlanDt->minimumDateTime());
    const QList<qint64> executors = FId > 0 ? TRequestRoutines::Executors(DB(), FId) : QList<qint64>();
    FStaff = TRequestRoutines::StaffOfGroup(DB(), 0);
    // The staff still at work first: the fired ones are shown only on demand.
    std::stable_sort(FStaff.begin(), FStaff.end(), [](const TRequestRef &A, const TRequestRef &B) { return A.Flag < B.Flag; });
    // The list gets its full staff once. Later filtering hides rows and does not remove them, so a
    // tick survives a change of department or group.
    for (const TRequestRef &s : FStaff) {
        auto *item = new QListWidgetItem(s.Name, lstPersonalN);
        item->setData(Qt::UserRole, s.Id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(executors.contains(s.Id) ? Qt::Checked : Qt::Unchecked);
        if (s.Flag)
            item->setForeground(Qt::gray);
        else if (s.Id == FMe)
            item->setForeground(Qt::blue);
    }
    // Needs the department and group combos, FCurrentExecutor, FMe and the ticked list, all of
    // which are ready only at this point.
    FilterExecutors();
    // Takes the stored executors as the selection that Cancel in the dialog goes back to, and
    // shows their number.
    RememberPersonalN();
    memMessage->setPlainText(r.value(u"message"_qs).toString());

    // A request in a read-only state changes only its state, web state, value and building;
    // a request opened for viewing changes nothing.
    FReadOnly = FView;
    // Judged by the stored state, not by the one in the combo: choosing another state in an open
    // card does not lock or unlock the controls.
    if (FId > 0 && !FView)
        FReadOnly = TRequestRoutines::StateReadOnly(DB(), value("cmplnt_state_id"));
    for (QWidget *w : std::initializer_list<QWidget *>{btnSelectClient, cmbClientGroup, cmbContract, cmbPerson, cmbManager,
                                                       cmbDepartment, cmbPGroup, cmbPersonal, edPlanDt, lstPersonalN,
                                                       chkShowFired, edPersonalN, btnPersonalN, cmbSubject, memMessage})
        w->setEnabled(!FReadOnly);
    for (QWidget *w : std::initializer_list<QWidget *>{cmbState, cmbWebState, cmbValue, cmbKnownBuilding})
        w->setEnabled(!FView);
    // Tied to FView and not to FReadOnly, so comments can still be added and changed while the
    // request is in a read-only state.
    tbRemarks->setEnabled(!FView);
    // Comments, files and history exist only once the request does.
    PageControl->setTabVisible(PageControl->indexOf(tsRemarks), FId > 0);
    PageControl->setTabVisible(PageControl->indexOf(tsFiles), FId > 0);
    PageControl->setTabVisible(PageControl->indexOf(tsHistory), FId > 0);
    LoadPages();
}

// Rebuilds what depends on the type: the two state lists and the subjects. Load calls it directly,
// later the type combo does, which is enabled for new requests only.
void TfrmCmplnt::TypeChanged()
{
    // Both choices are read before the lists are refilled, as refilling loses them; they are then
    // handed to FillCombo as the ids to select.
    const qint64 keep = ComboId(cmbState), keepWeb = ComboId(cmbWebState);
    QList<TRequestRef> internal, web;
    // One query gives both kinds of state: Flag marks a web state here, whereas in the staff list
    // the same field marks a fired employee.
    for (const TRequestRef &s : TRequestRoutines::States(DB(), ComboId(cmbType)))
        (s.Flag ? web : internal) << s;
    FillCombo(cmbState, internal, keep);
    FillCombo(cmbWebState, web, keepWeb, u""_qs);
    // The parent is the row widget, so the caption disappears together with the combo when the
    // type has no web states.
    cmbWebState->parentWidget()->setVisible(!web.isEmpty());
    // A type that restricts its subjects offers them as a list only: another text is dropped.
    const QString subject = cmbSubject->currentText();
    const bool strict = TRequestRoutines::TypeIsStrict(DB(), ComboId(cmbType));
    cmbSubject->clear();
    for (const TRequestRef &x : TRequestRoutines::Subjects(DB(), ComboId(cmbType)))
        cmbSubject->addItem(x.Name);
    // The mode is switched before the text is put back, because an editable combo accepts free
    // text and a fixed one only its entries. For a strict type offering "A" and "B", the earlier
    // text "C" gives findText -1, so nothing is selected and the subject reads as empty.
    cmbSubject->setEditable(!strict);
    if (strict)
        cmbSubject->setCurrentIndex(cmbSubject->findText(subject));
    else
        cmbSubject->setCurrentText(subject);
}

// Adapts the value field to the method: its caption, then its suggestions. The text already
// entered is kept, even if it is not among the new suggestions.
void TfrmCmplnt::MethodChanged()
{
    const QString keep = cmbValue->currentText();
    const QString valueName = TRequestRoutines::MethodValueName(DB(), ComboId(cmbMethod));
    const QString caption = (valueName.isEmpty() ? u"Значение"_qs : valueName) + u":"_qs;
    lblValue->setText(caption);
    lblValue->setToolTip(caption);
    // The suggestions depend on the method, so the lists count as stale; without this PrepareLists
    // would return at once and leave those of the previous method.
    FPrepared = false;
    PrepareLists();
    cmbValue->setCurrentText(keep);
}

// Fills the representatives and the value suggestions for the current client and method. FPrepared
// prevents repeated queries, so whoever changes the client or the method must clear it first.
// Without a client there is nothing to suggest and the controls stay as they are.
void TfrmCmplnt::PrepareLists()
{
    if (FPrepared || FClientId <= 0)
        return;
    FPrepared = true;
    // Text and id are both taken before clear() wipes them. If the id is found in the new list
    // that entry is selected, otherwise the text is put back as it was.
    const QString person = cmbPerson->currentText();
    const qint64 personId = cmbPerson->currentIndex() >= 0 ? cmbPerson->currentData().toLongLong() : 0;
    cmbPerson->clear();
    for (const TRequestRef &p : TRequestRoutines::Representatives(DB(), FClientId))
        cmbPerson->addItem(p.Name, QVariant(p.Id));
    const int i = personId > 0 ? cmbPerson->findData(QVariant(personId)) : -1;
    if (i >= 0)
        cmbPerson->setCurrentIndex(i);
    else
        cmbPerson->setCurrentText(person);
    const QString value = cmbValue->currentText();
    cmbValue->clear();
    cmbValue->addItems(TRequestRoutines::MethodValues(DB(), FClientId, ComboId(cmbMethod)));
    cmbValue->setCurrentText(value);
}

// Gives a reference to one function shared by all cards, so assigning to the result replaces the
// chooser for every later call. ExecPersonalN and EditRemarkText work the same way.
std::function<bool(QWidget *, qint64 &, QString &)> &TfrmCmplnt::ChooseClientOf()
{
    static std::function<bool(QWidget *, qint64 &, QString &)> f = [](QWidget *P, qint64 &Id, QString &Name) {
        return ChooseClient(P, Id, Name, 0, false);
    };
    return f;
}

void TfrmCmplnt::SelectClient()
{
    // A client is given once: a request that already has one keeps it, whatever path leads here.
    if (FClientId > 0 || FReadOnly)
        return;
    qint64 id = 0;
    QString name;
    // Cancel and a choice without a valid id both leave the card untouched.
    if (!ChooseClientOf()(this, id, name) || id <= 0)
        return;
    SetClient(id, name.isEmpty() ? TRequestRoutines::ClientName(DB(), id) : name);
}

// Turns a request without a client into a client's request on screen. Nothing is written to the
// database until Save.
void TfrmCmplnt::SetClient(qint64 ClientId, const QString &Name)
{
    // Set first, because PrepareLists and the queries below read FClientId.
    FClientId = ClientId;
    edClient->setText(Name);
    btnSelectClient->hide();
    // A client's request is no group's; its contracts, people, values and building follow.
    cmbClientGroup->setCurrentIndex(0);
    pnlClientGroup->hide();
    pnlContract->show();
    pnlPerson->show();
    {
        // Filling the contracts would otherwise fire ContractChanged in the middle of the switch;
        // the building is looked up once, at the end, for the client without a contract.
        const QSignalBlocker block(cmbContract);
        FillCombo(cmbContract, TRequestRoutines::Contracts(DB(), FClientId), 0, u""_qs);
    }
    FPrepared = false;
    PrepareLists();
    // The chosen building changes only if the client has one and the combo lists it.
    const QVariant building = TRequestRoutines::BuildingOf(DB(), FClientId, 0);
    if (!building.isNull() && building.toLongLong() > 0)
        if (const int i = cmbKnownBuilding->findData(QVariant(building.toLongLong())); i >= 0)
            cmbKnownBuilding->setCurrentIndex(i);
}

// Connected after Load, so it reacts to later changes of the contract and not to the first filling
// of the card.
void TfrmCmplnt::ContractChanged()
{
    // The contract's building (or its client's) replaces the chosen one; none leaves it.
    const QVariant building = TRequestRoutines::BuildingOf(DB(), FClientId, ComboId(cmbContract));
    if (!building.isNull() && building.toLongLong() > 0) {
        // A building that the combo does not list gives -1 and leaves the present choice alone.
        const int i = cmbKnownBuilding->findData(QVariant(building.toLongLong()));
        if (i >= 0)
            cmbKnownBuilding->setCurrentIndex(i);
    }
}

std::function<bool(QDialog *)> &TfrmCmplnt::ExecPersonalN()
{
    static std::function<bool(QDialog *)> f = [](QDialog *D) { return D->exec() == QDialog::Accepted; };
    return f;
}

// Copies the ticks into FrsPersonalN, the last accepted selection. Called after loading and after
// OK in the dialog.
void TfrmCmplnt::RememberPersonalN()
{
    FrsPersonalN.clear();
    for (int i = 0; i < lstPersonalN->count(); ++i)
        if (lstPersonalN->item(i)->checkState() == Qt::Checked)
            FrsPersonalN << lstPersonalN->item(i)->data(Qt::UserRole).toLongLong();
    ShowPersonalN();
}

void TfrmCmplnt::ShowPersonalN()
{
    edPersonalN->setText(FrsPersonalN.isEmpty() ? u"< не выбрано >"_qs : u"выбрано: %1"_qs.arg(FrsPersonalN.size()));
}

// Lets the user edit the ticks directly in the list and makes that undoable: OK takes them over as
// the accepted selection, Cancel restores the previous one.
void TfrmCmplnt::ChoosePersonalN()
{
    if (!btnPersonalN->isEnabled())
        return;
    if (ExecPersonalN()(dlgPersonalN)) {
        RememberPersonalN();
        return;
    }
    // With 4 and 9 accepted, a user who unticks 4, ticks 12 and cancels gets 4 ticked and 12
    // unticked again.
    for (int i = 0; i < lstPersonalN->count(); ++i) {
        QListWidgetItem *item = lstPersonalN->item(i);
        item->setCheckState(FrsPersonalN.contains(item->data(Qt::UserRole).toLongLong()) ? Qt::Checked : Qt::Unchecked);
    }
    // Which rows are visible depends on the ticks, so it is worked out again after they are
    // restored.
    FilterExecutors();
}

// Narrows both executor choices to the chosen department and group without dropping anyone already
// picked. Runs at loading, when department, group or the fired switch changes, and after a
// cancelled dialog.
void TfrmCmplnt::FilterExecutors()
{
    // The main executor: the current one, the user, and the staff of the department and group.
    const qint64 department = ComboId(cmbDepartment), group = ComboId(cmbPGroup);
    // An empty combo means the first call, which takes the stored executor. Later the combo's own
    // choice counts, so a user who has set "( не назначен )" does not get the stored executor back
    // when the department changes.
    const qint64 keep = cmbPersonal->count() > 0 ? ComboId(cmbPersonal) : FCurrentExecutor;
    const QList<TRequestRef> accepted = TRequestRoutines::ExecutorChoices(DB(), department, group, keep, false);
    {
        const QSignalBlocker block(cmbPersonal);
        FillCombo(cmbPersonal, accepted, keep, u"( не назначен )"_qs);
    }
    // The additional executors: the ticked ones, the user, and the same staff, fired ones on demand.
    QSet<qint64> shown;
    // No id to keep is passed here, since ticked rows are kept visible by the test below.
    for (const TRequestRef &s : TRequestRoutines::ExecutorChoices(DB(), department, group, 0, chkShowFired->isChecked()))
        shown.insert(s.Id);
    for (int i = 0; i < lstPersonalN->count(); ++i) {
        QListWidgetItem *item = lstPersonalN->item(i);
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        // A row is hidden only when all three fail: not ticked, not the user, not in the filtered
        // staff. A fired employee with the box cleared is thus hidden when unticked but still
        // visible when ticked, so a tick cannot go unnoticed.
        item->setHidden(item->checkState() != Qt::Checked && id != FMe && !shown.contains(id));
    }
}

// Reads comments, files and history again from the database. Besides Load, adding or editing a
// comment calls it; a new request has none of these pages and returns at once.
void TfrmCmplnt::LoadPages()
{
    if (FId <= 0)
        return;
    lstRemarks->clear();
    for (const TRequestRemark &r : TRequestRoutines::Remarks(DB(), FId)) {
        auto *item = new QListWidgetItem(r.Info + u"\n"_qs + r.Message, lstRemarks);
        // The visible text joins the heading and the message, so the id, the bare message and the
        // public flag are stored separately. Quoting and editing work from these roles, not from
        // the text shown.
        item->setData(Qt::UserRole, r.RemarkId);
        item->setData(Qt::UserRole + 1, r.Message);
        item->setData(Qt::UserRole + 2, r.IsPublic);
    }
    // The owner callbacks are handed over once; the "bound" property remembers that, and later
    // calls just refresh the frame.
    if (!frameFiles->property("bound").toBool()) {
        frameFiles->setProperty("bound", true);
        frameFiles->SetOwner(FilesOwner(), FView);
    } else {
        frameFiles->Refresh();
    }
    tvHistory->clear();
    for (const TRequestHistoryRow &h : TRequestRoutines::History(DB(), FId))
        tvHistory->addTopLevelItem(new QTreeWidgetItem(QStringList{DtText(h.ChangeDt), h.Changer, h.Field, h.OldValue, h.NewValue}));
}

// Collects the fields the user was allowed to change and stores them in one call. Errors are left
// to the caller: done() relies on them to keep the card open.
void TfrmCmplnt::Save()
{
    if (FView)
        return;
    QVariantMap f;
    f.insert(u"cmplnt_state_id"_qs, IdOrNull(ComboId(cmbState)));
    f.insert(u"public_cmplnt_state_id"_qs, IdOrNull(ComboId(cmbWebState)));
    f.insert(u"method_value"_qs, cmbValue->currentText());
    f.insert(u"known_building_id"_qs, IdOrNull(ComboId(cmbKnownBuilding)));
    // These are fixed when the request is created, so an edit leaves them out of the set, apart
    // from the client, which may be added below.
    if (FId == 0) {
        f.insert(u"cmplnt_type_id"_qs, IdOrNull(ComboId(cmbType)));
        f.insert(u"cmplnt_method_id"_qs, IdOrNull(ComboId(cmbMethod)));
        f.insert(u"client_id"_qs, IdOrNull(FClientId));
    }
    // Without a value in a read-only state, which is not the same as an empty list: that one means
    // that nobody is ticked.
    std::optional<QList<qint64>> executors;
    if (!FReadOnly) {
        // A typed representative is a name only; the id stays with a listed person kept as shown.
        const int person = cmbPerson->findText(cmbPerson->currentText());
        // The id is taken only if the text matches the selected entry. With "A" at index 0
        // selected and "B" at index 1 typed over it, findText gives 1 while the index is still 0,
        // so only the name is stored.
        const qint64 personId = FClientId > 0 && person >= 0 && person == cmbPerson->currentIndex()
                                    ? cmbPerson->itemData(person).toLongLong()
                                    : 0;
        f.insert(u"person_name"_qs, FClientId > 0 ? QVariant(cmbPerson->currentText()) : QVariant());
        f.insert(u"person_id"_qs, IdOrNull(personId));
        // Contract and client group exclude each other: with a client the group is cleared,
        // without one the contract is.
        f.insert(u"contract_id"_qs, IdOrNull(FClientId > 0 ? ComboId(cmbContract) : 0));
        f.insert(u"client_group_id"_qs, IdOrNull(FClientId > 0 ? 0 : ComboId(cmbClientGroup)));
        if (FClientId > 0)
            f.insert(u"client_id"_qs, FClientId);
        f.insert(u"manager_id"_qs, IdOrNull(ComboId(cmbManager)));
        f.insert(u"department_id"_qs, IdOrNull(ComboId(cmbDepartment)));
        f.insert(u"personal_group_id"_qs, IdOrNull(ComboId(cmbPGroup)));
        f.insert(u"personal_id"_qs, IdOrNull(ComboId(cmbPersonal)));
        f.insert(u"plan_dt"_qs, edPlanDt->dateTime() == edPlanDt->minimumDateTime() ? QVariant() : QVariant(edPlanDt->dateTime()));
        f.insert(u"subject"_qs, cmbSubject->currentText());
        f.insert(u"message"_qs, memMessage->toPlainText());
        QList<qint64> ticked;
        // Goes through all rows, hidden ones included, so the filter has no effect on what is
        // saved.
        for (int i = 0; i < lstPersonalN->count(); ++i)
            if (lstPersonalN->item(i)->checkState() == Qt::Checked)
                ticked << lstPersonalN->item(i)->data(Qt::UserRole).toLongLong();
        executors = ticked;
    }
    // The parent is written only for a new child; editing leaves the link alone.
    const std::optional<qint64> parent = FId == 0 && FParentId > 0 ? std::optional<qint64>(FParentId) : std::nullopt;
    // FId takes the returned id only when the call succeeds. If it throws for a new request, FId
    // stays 0 and the next attempt is again an insert.
    FId = TRequestRoutines::Save(DB(), FId, f, executors, parent);
}

// QDialog sends both OK and Cancel through here, which makes it the one place to save before
// closing. A card opened for viewing closes on OK without saving.
void TfrmCmplnt::done(int R)
{
    if (R == QDialog::Accepted && !FView) {
        // Becomes true only after Save has returned; if GuardedCall catches an exception it stays
        // false, and QDialog::done is not reached.
        bool ok = false;
        // A refused save keeps the card open with the user's input.
        GuardedCall([&] {
            Save();
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

TStoredFilesOwner TfrmCmplnt::FilesOwner() const
{
    // The callbacks copy the id and do not capture the card, so they stay bound to this request
    // and do not depend on the dialog's lifetime.
    const qint64 id = FId;
    TStoredFilesOwner o;
    o.Files = [id] { return TRequestRoutines::Files(DB(), id); };
    o.Content = [](qint64 FileId) { return TRequestRoutines::FileContent(DB(), FileId); };
    o.Add = [id](const QString &Name, const QDateTime &Date, const QString &Remark, const QByteArray &Content) {
        return TRequestRoutines::AttachFile(DB(), id, Name, Date, Remark, Content);
    };
    // The date comes last in the frame's callback but third from the end in UpdateFile, so the
    // arguments are reordered here. Content is optional, so a file's name or remark can be passed
    // without new content.
    o.Update = [id](qint64 FileId, const QString &Name, const QString &Remark, const std::optional<QByteArray> &Content,
                    const QDateTime &Date) { TRequestRoutines::UpdateFile(DB(), id, FileId, Name, Date, Remark, Content); };
    o.Remove = [id](qint64 FileId) { TRequestRoutines::DetachFile(DB(), id, FileId); };
    return o;
}

std::function<bool(QWidget *, QString &)> &TfrmCmplnt::EditRemarkText()
{
    static std::function<bool(QWidget *, QString &)> f = [](QWidget *P, QString &Text) {
        QDialog d(P);
        d.setWindowTitle(u"Комментарий"_qs);
        auto *l = new QVBoxLayout(&d);
        l->addWidget(new QLabel(u"Комментарий:"_qs, &d));
        auto *memo = new QPlainTextEdit(&d);
        memo->setPlainText(Text);
        // Puts the cursor after the existing text, so that a reply is typed below the quotation.
        memo->moveCursor(QTextCursor::End);
        l->addWidget(memo);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        l->addWidget(buttons);
        if (d.exec() != QDialog::Accepted)
            return false;
        // The caller's text is overwritten on OK only; after Cancel it still holds what was passed
        // in.
        Text = memo->toPlainText();
        return true;
    };
    return f;
}

// Adds a comment, starting from an empty text or from a quotation of the selected one. It is
// stored at once, independently of the card's OK and Cancel.
void TfrmCmplnt::AddRemark(bool Quote)
{
    if (FId <= 0)
        return;
    QString text;
    if (Quote) {
        // Quoting with no comment selected does nothing, rather than opening an empty editor.
        QListWidgetItem *item = lstRemarks->currentItem();
        if (!item)
            return;
        text = QuoteRequestRemark(item->data(Qt::UserRole + 1).toString());
    }
    if (!EditRemarkText()(this, text))
        return;
    // Staff comments start internal: publishing to the client's web view is a choice.
    TRequestRoutines::AddRemark(DB(), FId, text, false);
    LoadPages();
}

// Changes the text of the selected comment, and like AddRemark writes it immediately.
void TfrmCmplnt::EditRemark()
{
    QListWidgetItem *item = lstRemarks->currentItem();
    if (!item)
        return;
    QString text = item->data(Qt::UserRole + 1).toString();
    if (!EditRemarkText()(this, text))
        return;
    // The public flag is passed back as it was read, so editing the text does not change whether
    // the comment is public.
    TRequestRoutines::EditRemark(DB(), item->data(Qt::UserRole).toLongLong(), text, item->data(Qt::UserRole + 2).toBool());
    // Reloading rebuilds the list, which also renews the stored texts that the next edit or
    // quotation starts from.
    LoadPages();
}

