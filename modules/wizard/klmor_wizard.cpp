// The wizards of the Kelmor installation: what both share (see the header).
#include "wizard/klmor_wizard.h"

#include "clientcard/client_list_frame.h"
#include "clientcard/contact_person.h"
#include "reports/report_module.h"
#include "wizard/data/orvtl_wizard_routines.h"
#include "wizard/wizard_parts.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/address_dialog.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_marks.h"
#include "ui/input_checks.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include "wizard/klmor_wizard_parts.h"

using namespace wizardparts;

using namespace klmorwizard;

// ---- the seams ----

std::function<void(qint64)> &TfrmClientWizardKlmorBase::GoTo()
{
    // The function object is made on the first call and handed out by reference, so assigning to
    // GoTo() replaces it for the whole process. It starts empty, and calling an empty
    // std::function throws, so a caller tests it first.
    static std::function<void(qint64)> f;
    return f;
}

std::function<bool(QWidget *, QString &)> &TfrmClientWizardKlmorBase::AddressEditor()
{
    static std::function<bool(QWidget *, QString &)> f = [](QWidget *AOwner, QString &AAddress) {
        return EditAddress(AOwner, AAddress, false, true, true, false, u"clients.postal_address_str"_qs);
    };
    return f;
}

TfrmClientWizardKlmorBase::TFreeResourcePicker &TfrmClientWizardKlmorBase::FreeResourcePicker()
{
    static TFreeResourcePicker f = PickFromList;
    return f;
}

TfrmClientWizardKlmorBase::TStartFormPrinter &TfrmClientWizardKlmorBase::StartFormPrinter()
{
    static TStartFormPrinter f = [](QWidget *AOwner, qint64 AReportId, qint64 AContractId, const QString &ACode,
                                    bool APreview) {
        // Without a report module the printer raises instead of returning quietly. PrintStartForm
        // runs it inside GuardedCall, so the message reaches the user after the client is already
        // written.
        TDR *dr = TDR::Instance();
        if (!dr)
            throw EbvxException(QStringLiteral("Отчёты недоступны: бланк не напечатан"));
        const QVariantMap record{{u"contract_id"_qs, AContractId}};
        // The report module reports its own failures; they are shown, never swallowed.
        if (APreview)
            dr->ShowContextReport(AOwner, AReportId, record, ACode, QString());
        else
            dr->PrintReport(AOwner, AReportId, record, ACode);
    };
    return f;
}

// ---- the common part ----

TfrmClientWizardKlmorBase::TfrmClientWizardKlmorBase(TKlmorWizardKind AKind, QWidget *AOwner)
    : TswDataFormDialogPC(AOwner), FKind(AKind)
{
    // The pages are not built here: SetupUi calls SetupPage1, which is pure in this class, and a
    // virtual call made from a base constructor does not reach the derived class. The derived
    // constructor calls SetupUi once its base part exists.
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QStringLiteral("OK"), QStringLiteral("Отмена"), QString());
    if (!Conn())
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
}

TfrmClientWizardKlmorBase::~TfrmClientWizardKlmorBase()
{
    ReleaseWizard(FMarks, frameClientPersons);
}

TbuDBConnection *TfrmClientWizardKlmorBase::Conn() const
{
    return Connection();
}

bool TfrmClientWizardKlmorBase::IsEnabledFor(TKlmorWizardKind AKind)
{
    // The installation name is tested first, so elsewhere the permissions are not even asked. The
    // second right depends on the kind, so a user may have one wizard and not the other.
    const QString name = TbvxFeatures::GetClientName();
    return (name == QLatin1String("KELMOR") || name == QLatin1String("KORVALD"))
           && TbvxPermissions::Allow(u"clients"_qs, avNew, QString(), true)
           && TbvxPermissions::Allow(TKlmorWizardRoutines::Schema(AKind), avNew, QString(), true);
}

QWidget *TfrmClientWizardKlmorBase::AddPage(QWidget *Sheet, const char *Name)
{
    return wizardparts::AddPage(PageControl, Sheet, Name);
}

QLineEdit *TfrmClientWizardKlmorBase::Edit(QWidget *Parent, const char *Name, int MaxLength)
{
    // A MaxLength of 0 leaves the limit QLineEdit sets itself, 32767 characters.
    auto *e = Make<QLineEdit>(Parent, Name);
    if (MaxLength > 0)
        e->setMaxLength(MaxLength);
    return e;
}

// Names the label after its control, which must therefore have its object name already: edFlat
// gives lblFlat, and ed_cp_inn, losing three characters, gives lblcp_inn. The label is also kept
// in FLabels, where it can be found by its control.
QLabel *TfrmClientWizardKlmorBase::Caption(QWidget *Parent, QWidget *Control, const QString &Text)
{
    auto *l = new QLabel(Text, Parent);
    const QString n = Control->objectName();
    l->setObjectName(u"lbl"_qs + n.mid(n.startsWith(u"ed_"_qs) ? 3 : 2));
    FLabels.insert(Control, l);
    return l;
}

QHBoxLayout *TfrmClientWizardKlmorBase::AddressRow(QWidget *Parent, QLineEdit *&E, QToolButton *&B, const char *EName,
                                                   const char *BName)
{
    return PickerRow(Parent, E, B, EName, BName, QStringLiteral("Редактировать адрес"));
}

void TfrmClientWizardKlmorBase::AddBindingGroup(QVBoxLayout *Page, bool WithEngineer)
{
    // The layout must already be installed on its page. Otherwise parentWidget() is null and the
    // group box would have no parent.
    QWidget *sheet = Page->parentWidget();
    auto *gb = Make<QGroupBox>(sheet, "gbBinding");
    gb->setTitle(QStringLiteral(" Привязка: "));
    auto *f = new QFormLayout(gb);
    cmbCre = Make<QComboBox>(gb, "cmbCre");
    f->addRow(Caption(gb, cmbCre, QStringLiteral("Объект:")), cmbCre);
    // The row is built in a statement of its own because it fills edPostalAddress, and Caption
    // reads the name of that edit. Inside one addRow call the order of the two would not be fixed.
    auto *row = AddressRow(gb, edPostalAddress, btnPostalAddress, "edPostalAddress", "btnPostalAddress");
    f->addRow(Caption(gb, edPostalAddress, QStringLiteral("Фактический адрес:")), row);
    auto *flatRow = new QHBoxLayout;
    edFlat = Edit(gb, "edFlat", 32);
    edBeginDt = Make<QDateEdit>(gb, "edBeginDt");
    edBeginDt->setCalendarPopup(true);
    edBeginDt->setDisplayFormat(kDateFormat);
    flatRow->addWidget(edFlat);
    flatRow->addSpacing(12);
    flatRow->addWidget(new QLabel(QStringLiteral("Дата начала:"), gb));
    flatRow->addWidget(edBeginDt);
    flatRow->addStretch(1);
    // The caption follows the same choice of kind as FlatSuffix, so the word on the page agrees
    // with the one written into a free-text address.
    f->addRow(Caption(gb, edFlat, FKind == TKlmorWizardKind::Legal ? QStringLiteral("Помещение:")
                                                                    : QStringLiteral("Квартира:")),
              flatRow);
    (void)WithEngineer;
    FBindingForm = f;
    Page->addWidget(gb);
}

void TfrmClientWizardKlmorBase::SetupUi()
{
    setMinimumSize(600, 560);
    // With the tab bar hidden the user moves by the navigation actions. These go through SetPage
    // and so run PageEntered, which loads pages 5 and 6 and sets the title; a click on a tab would
    // bypass that.
    PageControl->tabBar()->hide();
    lblHello = AddHeading(PageControl);

    // Page 1: the wizard's own.
    tsStep1 = AddPage(tsMain, "tsStep1");
    // SetupPage1 has to create the legal address edit and its button, and the binding group by
    // AddBindingGroup. The connections at the end of SetupUi use these controls, and ShowAddresses
    // writes to both address edits without testing them for null.
    SetupPage1(static_cast<QVBoxLayout *>(tsStep1->layout()));
    static_cast<QVBoxLayout *>(tsStep1->layout())->addStretch(1);

    // Page 2.
    tsStep2 = AddPage(nullptr, "tsStep2");
    auto *v2 = static_cast<QVBoxLayout *>(tsStep2->layout());
    auto *f2 = new QFormLayout;
    cbDefGroup = Make<QComboBox>(tsStep2, "cbDefGroup");
    f2->addRow(new QLabel(QStringLiteral("Основная группа:"), tsStep2), cbDefGroup);
    v2->addLayout(f2);
    v2->addWidget(new QLabel(QStringLiteral("Дополнительные группы, в которые входит клиент:"), tsStep2));
    frameClientGroups2 = Make<QListWidget>(tsStep2, "frameClientGroups2");
    v2->addWidget(frameClientGroups2, 1);

    // Page 3.
    tsStep3 = AddPage(nullptr, "tsStep3");
    BuildConfirmationPage(tsStep3);

    // Page 4.
    tsStep4 = AddPage(nullptr, "tsStep4");
    frameClientPersons = BuildPersonsPage(this, tsStep4);

    // Page 5.
    tsStep5 = AddPage(nullptr, "tsStep5");
    BuildContractPage(tsStep5, cmbContracts, Label4, Label6);
    Label6->setVisible(false);

    // Page 6.
    tsStep6 = AddPage(nullptr, "tsStep6");
    auto *v6 = static_cast<QVBoxLayout *>(tsStep6->layout());
    auto *f6 = new QFormLayout;
    edSrvBeginDt = Make<QDateEdit>(tsStep6, "edSrvBeginDt");
    edSrvBeginDt->setCalendarPopup(true);
    edSrvBeginDt->setDisplayFormat(kDateFormat);
    lblSrvBeginDt = new QLabel(QStringLiteral("Дата начала предоставления услуг:"), tsStep6);
    lblSrvBeginDt->setObjectName(u"lblSrvBeginDt"_qs);
    f6->addRow(lblSrvBeginDt, edSrvBeginDt);
    v6->addLayout(f6);
    pnlPrintDoc = Make<QWidget>(tsStep6, "pnlPrintDoc");
    auto *hp = new QHBoxLayout(pnlPrintDoc);
    hp->setContentsMargins(0, 0, 0, 0);
    hp->addWidget(new QLabel(QStringLiteral("Распечатать бланк:"), pnlPrintDoc));
    cmbReports = Make<QComboBox>(pnlPrintDoc, "cmbReports");
    hp->addWidget(cmbReports, 1);
    btnIsPreview = Make<QToolButton>(pnlPrintDoc, "btnIsPreview");
    btnIsPreview->setCheckable(true);
    btnIsPreview->setText(QStringLiteral("Просмотр"));
    btnIsPreview->setIcon(QIcon::fromTheme(u"document-print-preview"_qs));
    btnIsPreview->setToolTip(
        QStringLiteral("Выводить квитанцию на просмотр (кнопка нажата) или сразу на печать (кнопка отпущена)"));
    hp->addWidget(btnIsPreview);
    v6->addWidget(pnlPrintDoc);
    const auto wireRow = [](QWidget *Parent, QLineEdit *&E, QToolButton *&B, const char *EName, const char *BName) {
        return PickerRow(Parent, E, B, EName, BName, QStringLiteral("Выбрать свободный ресурс"));
    };
    auto *gbT = Make<QGroupBox>(tsStep6, "gbTelephony");
    gbT->setTitle(QStringLiteral("Телефония:"));
    auto *ft = new QFormLayout(gbT);
    ft->addRow(new QLabel(QStringLiteral("Выделенный телефонный номер:"), gbT),
               wireRow(gbT, edTWire, btnTWire, "edTWire", "btnTWire"));
    cmbTTP = Make<QComboBox>(gbT, "cmbTTP");
    ft->addRow(new QLabel(QStringLiteral("Тарифный план:"), gbT), cmbTTP);
    v6->addWidget(gbT);
    auto *gbI = Make<QGroupBox>(tsStep6, "gbInternet");
    gbI->setTitle(QStringLiteral("Интернет:"));
    auto *fi = new QFormLayout(gbI);
    fi->addRow(new QLabel(QStringLiteral("Логин для PPPoE:"), gbI),
               wireRow(gbI, edIWire, btnIWire, "edIWire", "btnIWire"));
    // The group of plans exists for a legal entity only. For a private person cmbITPG stays null,
    // so code that touches it must test it, as the connection below and PrepareServicesPage do.
    if (FKind == TKlmorWizardKind::Legal) {
        cmbITPG = Make<QComboBox>(gbI, "cmbITPG");
        fi->addRow(new QLabel(QStringLiteral("Группа планов:"), gbI), cmbITPG);
    }
    cmbITP = Make<QComboBox>(gbI, "cmbITP");
    fi->addRow(new QLabel(QStringLiteral("Тарифный план:"), gbI), cmbITP);
    v6->addWidget(gbI);
    v6->addStretch(1);

    // The actions and the bottom bar.
    BuildNavigation(this, pnlBottom, btnOk, btnCancel, {acBack, acFrwrd, acOk, acCancel, btnBack, btnFrwrd});
    // The handlers may raise, as acFrwrdExecute does for an empty required field, and Qt does not
    // support an exception leaving a slot. That is why the handlers connected here are wrapped in
    // Guarded.
    connect(acBack, &QAction::triggered, this, Guarded([this](bool) { acBackExecute(); }));
    connect(acFrwrd, &QAction::triggered, this, Guarded([this](bool) { acFrwrdExecute(); }));

    // The signal activated comes only from a choice made by the user. Preload selects the stored
    // object in code, and with currentIndexChanged that would replace the client's stored address
    // by the object's.
    connect(cmbCre, &QComboBox::activated, this, Guarded([this](int) { CreChanged(); }));
    connect(btnPostalAddress, &QToolButton::clicked, this, Guarded([this](bool) { EditAddressOf(FPostalAddress, true); }));
    connect(btnLegalAddress, &QToolButton::clicked, this, Guarded([this](bool) { EditAddressOf(FLegalAddress, false); }));
    // The signal textEdited is not sent for setText, so filling the flat from the address does not
    // write it back into the address.
    connect(edFlat, &QLineEdit::textEdited, this, Guarded([this](const QString &) { FlatChanged(); }));
    connect(cmbContracts, &QComboBox::currentIndexChanged, this, Guarded([this](int) { ContractChanged(); }));
    connect(btnTWire, &QToolButton::clicked, this, Guarded([this](bool) { SelectTWire(); }));
    connect(btnIWire, &QToolButton::clicked, this, Guarded([this](bool) { SelectIWire(); }));
    if (cmbITPG)
        connect(cmbITPG, &QComboBox::currentIndexChanged, this, Guarded([this](int) { FillInternetPackages(); }));
    // This comes last because PageEntered ends in UpdateActions, which needs the actions built
    // above. It also calls Page1Complete before Preload has run, so that method must cope with
    // empty fields.
    SetPage(tsStep1);
}

int TfrmClientWizardKlmorBase::Page() const
{
    // The position in this array plus one is the page number. The arrays in acBackExecute and
    // acFrwrdExecute must keep the same order.
    const QWidget *const pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    return PageNumber(PageControl, pages);
}

// The page is switched first, since PageEntered asks Page() which one is open.
void TfrmClientWizardKlmorBase::SetPage(QWidget *Sheet)
{
    PageControl->setCurrentWidget(Sheet);
    PageEntered();
}

void TfrmClientWizardKlmorBase::PageEntered()
{
    static const char *titles[] = {"Основные реквизиты клиента", "Группы клиента", "Подтверждение сохранения",
                                   "Контактные лица клиента", "Договор", "Договор: "};
    const int p = Page();
    // The contracts are read anew on each entry, whereas page 6 is prepared once. Going back from
    // page 6 and forward again thus keeps the plans and resources chosen there.
    if (p == 5)
        FillContracts();
    if (p == 6 && !FStep6Initialized)
        PrepareServicesPage();
    // Titles are indexed from 0, so page 5 takes titles[4]. The sixth ends in a colon and a space
    // because the name found by EnsureContract is appended to it.
    if (p >= 1)
        lblHello->setText(QString::fromUtf8(titles[p - 1]) + (p == 6 ? FContractName : QString()));
    UpdateActions();
}

void TfrmClientWizardKlmorBase::UpdateActions()
{
    // The actions are null until BuildNavigation has run in SetupUi. A handler that gets here
    // earlier must do nothing.
    if (!acBack)
        return;
    const int p = Page();
    acBack->setEnabled(p > 1);
    // On pages 1 and 2 OK needs a client already in the database. From page 3 on it is enabled for
    // a new client too, since FinishWizard writes him itself. Page 6 is the last, so Forward is
    // off there.
    switch (p) {
    case 1:
        acFrwrd->setEnabled(Page1Complete());
        acOk->setEnabled(FClientSaved);
        break;
    case 2:
        acFrwrd->setEnabled(true);
        acOk->setEnabled(FClientSaved);
        break;
    case 6:
        acFrwrd->setEnabled(false);
        acOk->setEnabled(true);
        break;
    default:
        acFrwrd->setEnabled(true);
        acOk->setEnabled(true);
        break;
    }
    acCancel->setEnabled(true);
}

// ---- loading ----

void TfrmClientWizardKlmorBase::FillChoices()
{
    TbuDBConnection *c = Conn();
    FillComboNoneChosen(cmbCre, TOrvtlWizardRoutines::KnownBuildings(c), true);
    const QList<TWizardChoice> groups = TOrvtlWizardRoutines::ClientGroups(c);
    FillGroups(cbDefGroup, frameClientGroups2, groups);
}

// An id above 0 loads an existing client and marks him as saved, which opens OK on page 1 and
// makes WriteClient skip AfterCreateClient. Any other id starts a new client from the defaults.
// The record is read before the controls are filled from it.
void TfrmClientWizardKlmorBase::Preload(qint64 AClientId)
{
    FClientId = AClientId;
    if (AClientId > 0) {
        if (!LoadRecord(AClientId))
            throw EbvxException(QStringLiteral("Запись не найдена в БД"));
        FClientSaved = true;
    } else
        SetNewClientDefaults();
    FLoading = true;
    // The lists must be filled before the Select calls and the loop over the groups, which look
    // for the stored keys among their items.
    FillChoices();
    Select(cmbCre, FCreId);
    // The stored date may come with a time, as a plain date or not at all. The first is cut to its
    // date and the last becomes today.
    const QVariant begin = FRecordBeginDt;
    edBeginDt->setDate(begin.typeId() == QMetaType::QDateTime ? begin.toDateTime().date()
                       : begin.toDate().isValid()               ? begin.toDate()
                                                                : QDate::currentDate());
    Select(cbDefGroup, FClientGroupId);
    cbDefGroup->setEnabled(TbvxPermissions::Allow(u"clients"_qs, avEdit, u"$client_group"_qs, true));
    // Without the right the ticks stay visible but do not react to clicks. Code can still change
    // them, so CreChanged goes on ticking the object's group and StoreGroups goes on collecting
    // it.
    const bool canTick = TbvxPermissions::Allow(u"clients"_qs, avEdit, u"ext_client_group"_qs, true);
    for (int i = 0; i < frameClientGroups2->count(); ++i) {
        QListWidgetItem *item = frameClientGroups2->item(i);
        item->setCheckState(FExtGroups.contains(item->data(Qt::UserRole).toLongLong()) ? Qt::Checked : Qt::Unchecked);
        if (!canTick)
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    ShowPage1();
    ShowAddresses();
    FLoading = false;
    // The flat shown is the one of the stored actual address.
    PostalAddressChanged();
    UpdateActions();
}

// The edits receive what Shown makes of the addresses; the stored forms stay in FLegalAddress and
// FPostalAddress. A change is made in those members first and then shown.
void TfrmClientWizardKlmorBase::ShowAddresses()
{
    edLegalAddress->setText(Shown(FLegalAddress));
    edPostalAddress->setText(Shown(FPostalAddress));
}

// ---- the object, the address and the flat ----

void TfrmClientWizardKlmorBase::CreChanged()
{
    // The group ticked for the previous object is taken off before the new one is looked up. If
    // object A brought group 7 and object B brings group 9, changing from A to B clears 7, then
    // ticks 9 and remembers it. A group missing from the list is not remembered.
    if (FAddClientGroupId > 0) {
        for (int i = 0; i < frameClientGroups2->count(); ++i)
            if (frameClientGroups2->item(i)->data(Qt::UserRole).toLongLong() == FAddClientGroupId)
                frameClientGroups2->item(i)->setCheckState(Qt::Unchecked);
        FAddClientGroupId = -1;
    }
    FCreId = Chosen(cmbCre);
    if (FCreId > 0) {
        // The object's own group (named like its short name in lower case) is ticked with it.
        const qint64 group = TKlmorWizardRoutines::KnownBuildingGroup(Conn(), FCreId);
        if (group > 0) {
            for (int i = 0; i < frameClientGroups2->count(); ++i)
                if (frameClientGroups2->item(i)->data(Qt::UserRole).toLongLong() == group) {
                    frameClientGroups2->item(i)->setCheckState(Qt::Checked);
                    FAddClientGroupId = group;
                }
        }
        // Choosing an object replaces the whole actual address, a flat typed earlier included, and
        // edFlat is then refreshed from the new value. Choosing none leaves the address as it was.
        FPostalAddress = TKlmorWizardRoutines::KnownBuildingAddress(Conn(), FCreId);
        ShowAddresses();
        PostalAddressChanged();
    }
    UpdateActions();
}

namespace {

// The stored address as a record; a plain text (an object's address as typed) is kept as the
// free text of the record, so that a flat added to it loses nothing.
TAddress DecodeActual(const QString &AStored)
{
    TAddress a;
    TbvxAddress::Decode(AStored, a);
    if (TbvxAddress::IsEmpty(a) && !AStored.trimmed().isEmpty() && !AStored.contains(TbvxAddress::LegacySeparator)) {
        qint64 id = 0;
        if (!TbvxAddress::TryStrToAddressId(AStored, id))
            a.NonStdAddr = AStored;
    }
    return a;
}

// Marks the reactions of the address and the flat as running, whatever leaves them.
struct TAddressGuard
{
    // The destructor sets the flag to false rather than to its former value. That is enough
    // because both users return at once when the flag is already set, so two guards never overlap
    // on it.
    bool &Flag;
    explicit TAddressGuard(bool &AFlag) : Flag(AFlag) { Flag = true; }
    ~TAddressGuard() { Flag = false; }
};

} // namespace

// The same text is written by FlatChanged and searched for by PostalAddressChanged. If it were
// altered, flats already stored inside free-text addresses would no longer be found.
QString TfrmClientWizardKlmorBase::FlatSuffix() const
{
    return FKind == TKlmorWizardKind::Legal ? QStringLiteral(", пом. ") : QStringLiteral(", кв. ");
}

// Carries the flat from the address to edFlat, the opposite way to FlatChanged; the shared flag
// keeps one from starting the other. A structured address supplies its Room, a free text the part
// behind the last suffix.
void TfrmClientWizardKlmorBase::PostalAddressChanged()
{
    if (FAddressGuard)
        return;
    const TAddressGuard guard(FAddressGuard);
    const TAddress a = DecodeActual(FPostalAddress);
    QString flat = a.Room;
    if (!a.NonStdAddr.isEmpty()) {
        // A free-text address holds its flat at its end.
        const qsizetype at = a.NonStdAddr.lastIndexOf(FlatSuffix());
        // For a private person "Мира 5, кв. 12" gives 12. A text without the suffix shows an empty
        // flat. Searching from the end ignores an earlier occurrence of the same words.
        flat = at >= 0 ? a.NonStdAddr.mid(at + FlatSuffix().size()).trimmed() : QString();
    }
    {
        const QSignalBlocker block(edFlat);
        edFlat->setText(flat);
    }
    UpdateActions();
}

void TfrmClientWizardKlmorBase::FlatChanged()
{
    if (FAddressGuard)
        return;
    const TAddressGuard guard(FAddressGuard);
    TAddress a = DecodeActual(FPostalAddress);
    const QString flat = edFlat->text().trimmed();
    if (!a.NonStdAddr.isEmpty()) {
        // A free text keeps no room of its own (a normalized one drops it): the flat is written into it.
        QString base = a.NonStdAddr;
        const qsizetype at = base.lastIndexOf(FlatSuffix());
        // The old flat is cut off before the new one is added, since this runs on every keystroke.
        // Typing 14 after "Мира 5" gives "Мира 5, кв. 1" and then "Мира 5, кв. 14"; without the
        // cut both endings would pile up. An emptied flat leaves just "Мира 5".
        if (at >= 0)
            base.truncate(at);
        a.NonStdAddr = flat.isEmpty() ? base : base + FlatSuffix() + flat;
    } else
        a.Room = flat;
    // An address with nothing in it is stored as an empty string, not as an encoded empty record.
    FPostalAddress = TbvxAddress::IsEmpty(a) ? QString() : TbvxAddress::Encode(a);
    // Only the address edit is refreshed. Setting edFlat here would move the cursor to its end
    // while the user is typing.
    edPostalAddress->setText(Shown(FPostalAddress));
    UpdateActions();
}

void TfrmClientWizardKlmorBase::EditAddressOf(QString &Stored, bool APostal)
{
    // The editor works on a copy, so a cancelled dialog leaves the stored address untouched. An
    // unset editor counts as cancelled. The flat is re-read for the actual address alone, as the
    // legal one has none on the page.
    QString value = Stored;
    if (!AddressEditor() || !AddressEditor()(this, value))
        return;
    Stored = value;
    ShowAddresses();
    if (APostal)
        PostalAddressChanged();
    UpdateActions();
}

// ---- navigation ----

void TfrmClientWizardKlmorBase::acBackExecute()
{
    const int p = BackPage(Page());
    if (p < 1)
        return;
    const QWidget *pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    SetPage(const_cast<QWidget *>(pages[p - 1]));
}

void TfrmClientWizardKlmorBase::acFrwrdExecute()
{
    // The method is public and can be called without the action, so the state of the action is
    // checked here as well.
    if (!acFrwrd->isEnabled())
        return;
    int p = Page();
    if (p == 1)
        StorePage1(true);
    // A client already saved skips the confirmation: p becomes 3, the block below writes him at
    // once, and pages[3] opens page 4. A new client goes from page 2 to page 3 and is written on
    // leaving that.
    if (p == 2 && FClientSaved)
        p = 3;
    if (p == 3) {
        SaveClient();
        OpenPersons(frameClientPersons, FClientId, FPersonsLoaded);
    }
    // Going forward creates a missing contract in a transaction of its own, before page 6 opens,
    // because that page shows its name and CreateServices needs its id.
    if (p == 5)
        Unit([this](TbuDBConnection *C) { EnsureContract(C); });
    // Page numbers start at 1 and the array at 0, so pages[p] is the page after p. If a step above
    // raises, this is not reached and the wizard does not move on.
    const QWidget *pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    if (p < 6)
        SetPage(const_cast<QWidget *>(pages[p]));
}

// RequireOnPage is given PageEntered so that title and actions match the page it turns to. As this
// method does not return, code behind a check can rely on the value being there.
[[noreturn]] void TfrmClientWizardKlmorBase::Required(QWidget *AControl, const QString &ACaption)
{
    RequireOnPage(PageControl, AControl, ACaption, [this] { PageEntered(); });
}

void TfrmClientWizardKlmorBase::RequireText(QLineEdit *E, const QString &ACaption)
{
    if (E->text().trimmed().isEmpty())
        Required(E, ACaption);
}

// Collects the ticks afresh on every save, so FExtGroups matches the list, including a group
// ticked by CreChanged.
void TfrmClientWizardKlmorBase::StoreGroups()
{
    FRecordBeginDt = edBeginDt->date();
    FClientGroupId = Chosen(cbDefGroup);
    FExtGroups.clear();
    for (int i = 0; i < frameClientGroups2->count(); ++i)
        if (frameClientGroups2->item(i)->checkState() == Qt::Checked)
            FExtGroups << frameClientGroups2->item(i)->data(Qt::UserRole).toLongLong();
}

// ---- saving ----

void TfrmClientWizardKlmorBase::Unit(const std::function<void(TbuDBConnection *)> &AWork)
{
    TbuDBConnection *c = Conn();
    // The work changes these members while it writes. Their values are kept because a rollback
    // restores the database but not the object, which would otherwise hold ids of rows that are
    // gone.
    const qint64 client = FClientId, contract = FContractId;
    const bool saved = FClientSaved;
    const QString contractName = FContractName;
    // The transaction starts outside the try, so a failed start triggers no rollback. Commit is
    // inside it, so a failed commit restores the members too. Units are not nested: WriteClient,
    // EnsureContract and CreateServices take the connection and open none themselves.
    c->StartTransaction();
    try {
        AWork(c);
        c->Commit();
    } catch (...) {
        c->Rollback();
        // Nothing of the unit stays: a new client is inserted again on the next try.
        FClientId = client;
        FClientSaved = saved;
        FContractId = contract;
        FContractName = contractName;
        throw;
    }
    // Set only after the commit. While the work runs the flag still tells whether the client
    // existed before, and WriteClient depends on that.
    FClientSaved = FClientId > 0;
}

// Page 1 and the groups are read again at every save, since the user may have gone back and
// changed them. WriteRecord must set FClientId for a new client, because AfterCreateClient uses it
// straight after.
void TfrmClientWizardKlmorBase::WriteClient(TbuDBConnection *C)
{
    StorePage1(true);
    StoreGroups();
    const bool isNew = !FClientSaved;
    WriteRecord(C);
    if (isNew)
        TKlmorWizardRoutines::AfterCreateClient(C, FKind, FClientId);
}

void TfrmClientWizardKlmorBase::SaveClient()
{
    Unit([this](TbuDBConnection *C) { WriteClient(C); });
}

void TfrmClientWizardKlmorBase::FillContracts()
{
    // ContractChanged is called explicitly after the filling, because a combo box sends no signal
    // when its index stays the same. FContractId thus agrees with the row shown.
    const QList<TWizardChoice> contracts = TOrvtlWizardRoutines::Contracts(Conn(), FClientId);
    FillContractChoices(cmbContracts, contracts, FContractId);
    ContractChanged();
}

void TfrmClientWizardKlmorBase::ContractChanged()
{
    FContractId = Chosen(cmbContracts);
    UpdateActions();
}

void TfrmClientWizardKlmorBase::EnsureContract(TbuDBConnection *C)
{
    // Zero stands for a new contract. Once it is made the id is no longer 0, so a second call
    // creates no other. The name is looked up afterwards on the same connection, which sees the
    // contract before it is committed.
    if (FContractId == 0)
        FContractId = TKlmorWizardRoutines::CreateNewContract(C, FKind, FClientId);
    FContractName = ContractName(TOrvtlWizardRoutines::Contracts(C, FClientId), FContractId);
}

void TfrmClientWizardKlmorBase::LoadSettings()
{
    const QString section = SectionName();
    const qint64 last = GlobalReadString(section, u"last_report_id"_qs, u"0"_qs).toLongLong();
    // With nothing remembered the id is 0, the key of the row for not printing. A remembered form
    // that is no longer offered is not found, and index 0 again selects that row.
    const int i = cmbReports->findData(QVariant(last));
    cmbReports->setCurrentIndex(i >= 0 ? i : 0);
    btnIsPreview->setChecked(GlobalReadBoolean(section, u"btnIsPreview"_qs, false));
}

void TfrmClientWizardKlmorBase::PrepareServicesPage()
{
    TbuDBConnection *c = Conn();
    if (!RequiredMarkOf(lblSrvBeginDt))
        FMarks << AddRequiredMark(lblSrvBeginDt);
    edSrvBeginDt->setDate(DateTimeToQDateTime(WorkDate()).date());
    cmbReports->clear();
    const QList<TWizardChoice> forms = TKlmorWizardRoutines::StartForms(c, FKind);
    for (const TWizardChoice &f : forms)
        cmbReports->addItem(f.Name, f.Key);
    pnlPrintDoc->setVisible(!forms.isEmpty());
    // The row for not printing goes in front before LoadSettings runs, since LoadSettings searches
    // the finished list and falls back to its first row.
    if (!forms.isEmpty()) {
        cmbReports->insertItem(0, kNoPrint, QVariant(qint64(0)));
        LoadSettings();
    }
    FillComboNoneChosen(cmbTTP, TKlmorWizardRoutines::TariffPackages(c, PhoneGroupName()), true);
    if (cmbITPG) {
        // Clearing and filling would send currentIndexChanged, and each signal would reload the
        // internet plans. They are loaded once below, after the index is set to -1 so that no
        // group is preselected.
        const QSignalBlocker block(cmbITPG);
        cmbITPG->clear();
        for (const TWizardChoice &g : TKlmorWizardRoutines::TariffPackageGroups(c))
            cmbITPG->addItem(g.Name, g.Key);
        cmbITPG->setCurrentIndex(-1);
    }
    FillInternetPackages();
    // Set at the very end, so a preparation that raised halfway is repeated on the next entry. The
    // test for an existing mark above prevents a second one then.
    FStep6Initialized = true;
}

void TfrmClientWizardKlmorBase::SelectFreeResource(const QString &AServiceClass, const QString &AWireType,
                                                   qint64 &AWireId, QLineEdit *AEdit)
{
    if (!FreeResourcePicker())
        return;
    // The picker gets a copy of the current id. The id and the text in the edit change together,
    // and only when a choice is confirmed with an id above 0. A client without an id yet is passed
    // as 0.
    qint64 id = AWireId;
    QString name;
    if (FreeResourcePicker()(this, AServiceClass, AWireType, FClientId > 0 ? FClientId : 0, id, name) && id > 0) {
        AWireId = id;
        AEdit->setText(name);
    }
}

void TfrmClientWizardKlmorBase::SelectTWire()
{
    // The service class given here must stay the one CreateServices passes with FTWireId; the same
    // holds for SelectIWire and FIWireId.
    SelectFreeResource(u"T"_qs, u"H"_qs, FTWireId, edTWire);
}

void TfrmClientWizardKlmorBase::SelectIWire()
{
    SelectFreeResource(u"I"_qs, u"B"_qs, FIWireId, edIWire);
}

void TfrmClientWizardKlmorBase::CreateServices(TbuDBConnection *C)
{
    QString caption = lblSrvBeginDt->text();
    if (caption.endsWith(u':'))
        caption.chop(1);
    if (!edSrvBeginDt->date().isValid())
        Required(edSrvBeginDt, caption);
    // A resource and its plan are valid only as a pair. A number without a plan, or a plan without
    // a number, raises at the missing control, and so does a half-filled internet pair. With all
    // four empty the call raises as well, so at least one complete pair remains below. If only the
    // telephone pair is filled, one service is created.
    const qint64 ttp = Chosen(cmbTTP), itp = Chosen(cmbITP);
    if (FTWireId > 0 && ttp <= 0)
        Required(cmbTTP, QStringLiteral("Тарифный план"));
    if (ttp > 0 && FTWireId <= 0)
        Required(btnTWire, QStringLiteral("Выделенный телефонный номер"));
    if (FIWireId > 0 && itp <= 0)
        Required(cmbITP, QStringLiteral("Тарифный план"));
    if (itp > 0 && FIWireId <= 0)
        Required(btnIWire, QStringLiteral("Логин для PPPoE"));
    if (FTWireId <= 0 && ttp <= 0 && FIWireId <= 0 && itp <= 0)
        throw EbvxException(QStringLiteral("Укажите тарифный план и ресурс"));
    // Both services go with the client in the one unit of OK: none is left half made.
    const QVariant begin = edSrvBeginDt->date();
    if (ttp > 0 && FTWireId > 0)
        TKlmorWizardRoutines::CreateServices(C, FKind, FContractId, begin, u"T"_qs, ttp, FTWireId);
    if (itp > 0 && FIWireId > 0)
        TKlmorWizardRoutines::CreateServices(C, FKind, FContractId, begin, u"I"_qs, itp, FIWireId);
}

void TfrmClientWizardKlmorBase::PrintStartForm()
{
    // The panel is hidden when the kind has no start forms; then nothing is printed or remembered.
    // isVisibleTo asks about the panel within this dialog, whether or not the dialog itself is on
    // screen.
    if (!pnlPrintDoc->isVisibleTo(this))
        return;
    const QString section = SectionName();
    TGlobalConfig *config = GlobalConfig();
    if (cmbReports->currentIndex() >= 0) {
        const qint64 report = Chosen(cmbReports);
        // The choice is remembered before printing, so it survives a failed print. Key 0, for not
        // printing, is remembered too.
        if (config)
            config->WriteString(section, u"last_report_id"_qs, QString::number(report));
        if (report > 0) {
            // A failure is shown, not swallowed; the client and his services stay made.
            GuardedCall([&] {
                TKlmorWizardRoutines::SetContractsTemp(Conn(), FContractId);
                if (StartFormPrinter())
                    StartFormPrinter()(this, report, FContractId, TKlmorWizardRoutines::Schema(FKind),
                                       btnIsPreview->isChecked());
            });
        }
    }
    if (config)
        config->WriteBoolean(section, u"btnIsPreview"_qs, btnIsPreview->isChecked());
}

void TfrmClientWizardKlmorBase::FinishWizard()
{
    // What OK finishes is one unit: the client, the contract and the services together.
    const int p = Page();
    // The page decides what joins the client: on page 5 a contract is created if none is chosen,
    // on page 6 the services are added to the contract made on leaving page 5. If a check in
    // CreateServices raises, the client's changes are rolled back with it.
    Unit([&](TbuDBConnection *C) {
        WriteClient(C);
        if (p == 5)
            EnsureContract(C);
        if (p == 6)
            CreateServices(C);
    });
    // Printing follows the commit and stays outside the unit, so a printer failure cannot undo
    // what was written.
    if (p == 6)
        PrintStartForm();
}

void TfrmClientWizardKlmorBase::DoClose(TCloseAction &Action)
{
    // The inherited close runs first and may refuse, in which case nothing is written. Only a
    // result of mrOk runs FinishWizard; on cancel, whatever earlier pages committed remains in the
    // database.
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk && !FinishedGuarded([this] { FinishWizard(); })) {
        // The message was shown; the dialog stays on its page.
        SetModalResultRaw(mrNone);
        // The result and the action are both reset: the one so the dialog does not count as
        // accepted, the other so it stays open. The contact persons are not closed on this path,
        // as the user goes on working.
        Action = caNone;
        return;
    }
    ClosePersons(frameClientPersons, FPersonsLoaded);
}

// ---- the client list's actions ----

namespace {

// The edit action opens the wizard of the client's kind when its user may use it.
void EditByKlmorWizard(QWidget *AOwner, qint64 AClientId)
{
    // The client is loaded here to learn his kind, because the list supplies only an id. The right
    // is then checked for that kind, and a missing database gives the same message as a missing
    // client.
    TbuDatabase *db = CurrentDatabase();
    TKlmorClient probe;
    if (!db || !TKlmorWizardRoutines::LoadClient(db->DBConnection(), AClientId, probe))
        throw EbvxException(QStringLiteral("Запись не найдена в БД"));
    if (probe.Physical) {
        if (!TfrmClientWizardKlmor::IsEnabled())
            throw EbvxException(QStringLiteral("Недостаточно прав для редактирования физического лица"));
        TfrmClientWizardKlmor::EditClient(AOwner, AClientId);
    } else {
        if (!TfrmClientWizardKlmorCompany::IsEnabled())
            throw EbvxException(QStringLiteral("Недостаточно прав для редактирования юридического лица"));
        TfrmClientWizardKlmorCompany::EditClient(AOwner, AClientId);
    }
}

} // namespace

void RegisterKlmorWizardClasses()
{
    // The rest of the program reaches the wizards through these function pointers, so this must
    // run before they are used. Creating has one entry for each kind, while editing has a single
    // one that picks the wizard from the stored client.
    TbvxClassRegistry::Register<TfrmClientWizardKlmor>();
    TbvxClassRegistry::Register<TfrmClientWizardKlmorCompany>();
    KlmorWizardEnabled = &TfrmClientWizardKlmor::IsEnabled;
    Klmor2WizardEnabled = &TfrmClientWizardKlmorCompany::IsEnabled;
    NewClientWizardKlmor = &TfrmClientWizardKlmor::CreateClient;
    NewClientWizardKlmor2 = &TfrmClientWizardKlmorCompany::CreateClient;
    EditClientWizardKlmor = &EditByKlmorWizard;
}
