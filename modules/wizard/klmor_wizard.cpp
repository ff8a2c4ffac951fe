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

using namespace wizardparts;

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kNoPrint = QStringLiteral("(не печатать)");

// The default picker: the free resources of the type in a list.
bool PickFromList(QWidget *AOwner, const QString &, const QString &AWireType, qint64 AClientId, qint64 &AWireId,
                  QString &AWireName)
{
    TbuDatabase *db = CurrentDatabase();
    if (!db || !db->DBConnection())
        return false;
    const QList<TWizardChoice> wires = TKlmorWizardRoutines::FreeWires(db->DBConnection(), AWireType, AClientId);
    QDialog d(AOwner);
    d.setObjectName(u"dlgFreeResource"_qs);
    d.setWindowTitle(QStringLiteral("Выберите свободный ресурс"));
    auto *v = new QVBoxLayout(&d);
    auto *list = Make<QListWidget>(&d, "lstFreeResources");
    for (const TWizardChoice &w : wires) {
        auto *item = new QListWidgetItem(w.Name, list);
        item->setData(Qt::UserRole, w.Key);
        if (w.Key.toLongLong() == AWireId)
            list->setCurrentItem(item);
    }
    v->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    v->addWidget(buttons);
    if (d.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    AWireId = list->currentItem()->data(Qt::UserRole).toLongLong();
    AWireName = list->currentItem()->text();
    return true;
}

} // namespace

// ---- the seams ----

std::function<void(qint64)> &TfrmClientWizardKlmorBase::GoTo()
{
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
    auto *e = Make<QLineEdit>(Parent, Name);
    if (MaxLength > 0)
        e->setMaxLength(MaxLength);
    return e;
}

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
    QWidget *sheet = Page->parentWidget();
    auto *gb = Make<QGroupBox>(sheet, "gbBinding");
    gb->setTitle(QStringLiteral(" Привязка: "));
    auto *f = new QFormLayout(gb);
    cmbCre = Make<QComboBox>(gb, "cmbCre");
    f->addRow(Caption(gb, cmbCre, QStringLiteral("Объект:")), cmbCre);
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
    PageControl->tabBar()->hide();
    lblHello = AddHeading(PageControl);

    // Page 1: the wizard's own.
    tsStep1 = AddPage(tsMain, "tsStep1");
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
    connect(acBack, &QAction::triggered, this, Guarded([this](bool) { acBackExecute(); }));
    connect(acFrwrd, &QAction::triggered, this, Guarded([this](bool) { acFrwrdExecute(); }));

    connect(cmbCre, &QComboBox::activated, this, Guarded([this](int) { CreChanged(); }));
    connect(btnPostalAddress, &QToolButton::clicked, this, Guarded([this](bool) { EditAddressOf(FPostalAddress, true); }));
    connect(btnLegalAddress, &QToolButton::clicked, this, Guarded([this](bool) { EditAddressOf(FLegalAddress, false); }));
    connect(edFlat, &QLineEdit::textEdited, this, Guarded([this](const QString &) { FlatChanged(); }));
    connect(cmbContracts, &QComboBox::currentIndexChanged, this, Guarded([this](int) { ContractChanged(); }));
    connect(btnTWire, &QToolButton::clicked, this, Guarded([this](bool) { SelectTWire(); }));
    connect(btnIWire, &QToolButton::clicked, this, Guarded([this](bool) { SelectIWire(); }));
    if (cmbITPG)
        connect(cmbITPG, &QComboBox::currentIndexChanged, this, Guarded([this](int) { FillInternetPackages(); }));
    SetPage(tsStep1);
}

int TfrmClientWizardKlmorBase::Page() const
{
    const QWidget *const pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    return PageNumber(PageControl, pages);
}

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
    if (p == 5)
        FillContracts();
    if (p == 6 && !FStep6Initialized)
        PrepareServicesPage();
    if (p >= 1)
        lblHello->setText(QString::fromUtf8(titles[p - 1]) + (p == 6 ? FContractName : QString()));
    UpdateActions();
}

void TfrmClientWizardKlmorBase::UpdateActions()
{
    if (!acBack)
        return;
    const int p = Page();
    acBack->setEnabled(p > 1);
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
    FillChoices();
    Select(cmbCre, FCreId);
    const QVariant begin = FRecordBeginDt;
    edBeginDt->setDate(begin.typeId() == QMetaType::QDateTime ? begin.toDateTime().date()
                       : begin.toDate().isValid()               ? begin.toDate()
                                                                : QDate::currentDate());
    Select(cbDefGroup, FClientGroupId);
    cbDefGroup->setEnabled(TbvxPermissions::Allow(u"clients"_qs, avEdit, u"$client_group"_qs, true));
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

void TfrmClientWizardKlmorBase::ShowAddresses()
{
    edLegalAddress->setText(Shown(FLegalAddress));
    edPostalAddress->setText(Shown(FPostalAddress));
}

// ---- the object, the address and the flat ----

void TfrmClientWizardKlmorBase::CreChanged()
{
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
    bool &Flag;
    explicit TAddressGuard(bool &AFlag) : Flag(AFlag) { Flag = true; }
    ~TAddressGuard() { Flag = false; }
};

} // namespace

QString TfrmClientWizardKlmorBase::FlatSuffix() const
{
    return FKind == TKlmorWizardKind::Legal ? QStringLiteral(", пом. ") : QStringLiteral(", кв. ");
}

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
        if (at >= 0)
            base.truncate(at);
        a.NonStdAddr = flat.isEmpty() ? base : base + FlatSuffix() + flat;
    } else
        a.Room = flat;
    FPostalAddress = TbvxAddress::IsEmpty(a) ? QString() : TbvxAddress::Encode(a);
    edPostalAddress->setText(Shown(FPostalAddress));
    UpdateActions();
}

void TfrmClientWizardKlmorBase::EditAddressOf(QString &Stored, bool APostal)
{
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
    if (!acFrwrd->isEnabled())
        return;
    int p = Page();
    if (p == 1)
        StorePage1(true);
    if (p == 2 && FClientSaved)
        p = 3;
    if (p == 3) {
        SaveClient();
        OpenPersons(frameClientPersons, FClientId, FPersonsLoaded);
    }
    if (p == 5)
        Unit([this](TbuDBConnection *C) { EnsureContract(C); });
    const QWidget *pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    if (p < 6)
        SetPage(const_cast<QWidget *>(pages[p]));
}

[[noreturn]] void TfrmClientWizardKlmorBase::Required(QWidget *AControl, const QString &ACaption)
{
    RequireOnPage(PageControl, AControl, ACaption, [this] { PageEntered(); });
}

void TfrmClientWizardKlmorBase::RequireText(QLineEdit *E, const QString &ACaption)
{
    if (E->text().trimmed().isEmpty())
        Required(E, ACaption);
}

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
    const qint64 client = FClientId, contract = FContractId;
    const bool saved = FClientSaved;
    const QString contractName = FContractName;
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
    FClientSaved = FClientId > 0;
}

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
    if (FContractId == 0)
        FContractId = TKlmorWizardRoutines::CreateNewContract(C, FKind, FClientId);
    FContractName = ContractName(TOrvtlWizardRoutines::Contracts(C, FClientId), FContractId);
}

void TfrmClientWizardKlmorBase::LoadSettings()
{
    const QString section = SectionName();
    const qint64 last = GlobalReadString(section, u"last_report_id"_qs, u"0"_qs).toLongLong();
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
    if (!forms.isEmpty()) {
        cmbReports->insertItem(0, kNoPrint, QVariant(qint64(0)));
        LoadSettings();
    }
    FillComboNoneChosen(cmbTTP, TKlmorWizardRoutines::TariffPackages(c, PhoneGroupName()), true);
    if (cmbITPG) {
        const QSignalBlocker block(cmbITPG);
        cmbITPG->clear();
        for (const TWizardChoice &g : TKlmorWizardRoutines::TariffPackageGroups(c))
            cmbITPG->addItem(g.Name, g.Key);
        cmbITPG->setCurrentIndex(-1);
    }
    FillInternetPackages();
    FStep6Initialized = true;
}

void TfrmClientWizardKlmorBase::SelectFreeResource(const QString &AServiceClass, const QString &AWireType,
                                                   qint64 &AWireId, QLineEdit *AEdit)
{
    if (!FreeResourcePicker())
        return;
    qint64 id = AWireId;
    QString name;
    if (FreeResourcePicker()(this, AServiceClass, AWireType, FClientId > 0 ? FClientId : 0, id, name) && id > 0) {
        AWireId = id;
        AEdit->setText(name);
    }
}

void TfrmClientWizardKlmorBase::SelectTWire()
{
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
    if (!pnlPrintDoc->isVisibleTo(this))
        return;
    const QString section = SectionName();
    TGlobalConfig *config = GlobalConfig();
    if (cmbReports->currentIndex() >= 0) {
        const qint64 report = Chosen(cmbReports);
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
    Unit([&](TbuDBConnection *C) {
        WriteClient(C);
        if (p == 5)
            EnsureContract(C);
        if (p == 6)
            CreateServices(C);
    });
    if (p == 6)
        PrintStartForm();
}

void TfrmClientWizardKlmorBase::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk && !FinishedGuarded([this] { FinishWizard(); })) {
        // The message was shown; the dialog stays on its page.
        SetModalResultRaw(mrNone);
        Action = caNone;
        return;
    }
    ClosePersons(frameClientPersons, FPersonsLoaded);
}

// Builds the pages once the derived class can answer for page 1.
namespace {

template <class W> std::unique_ptr<W> Run(QWidget *AOwner, qint64 AClientId)
{
    auto w = std::make_unique<W>(AOwner);
    w->Preload(AClientId);
    w->ShowModal();
    // No service group is made here: the main window goes to the contract.
    if (const auto &go = TfrmClientWizardKlmorBase::GoTo(); go && w->ContractId() > 0)
        go(w->ContractId());
    return w;
}

} // namespace

// ---- the private person ----

namespace {
const QString kRusLetters = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
const QString kEmailChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890._-@+");
} // namespace

TfrmClientWizardKlmor::TfrmClientWizardKlmor(QWidget *AOwner) : TfrmClientWizardKlmorBase(TKlmorWizardKind::Private, AOwner)
{
    setObjectName(QStringLiteral("frmClientWizardKlmor"));
    setWindowTitle(QStringLiteral("Создание клиента (физическое лицо)"));
    FRusOnly = TbvxGlobalParams::GetBoolean(u"klmr_clnt_wzrd_fio_in_rus_only"_qs, true);
    FEngeneerStuffId = TKlmorWizardRoutines::EngineerStuffId(Conn());
    SetupUi();
}

bool TfrmClientWizardKlmor::IsEnabled()
{
    return IsEnabledFor(TKlmorWizardKind::Private);
}

void TfrmClientWizardKlmor::SetupPage1(QVBoxLayout *Page)
{
    QWidget *sheet = Page->parentWidget();
    AddBindingGroup(Page, true);
    cmbEngeneer = Make<QComboBox>(sheet, "cmbEngeneer");
    FBindingForm->addRow(Caption(sheet, cmbEngeneer, QStringLiteral("Инженер:")), cmbEngeneer);

    // The subscriber.
    auto *gbClient = Make<QGroupBox>(sheet, "gbClient");
    gbClient->setTitle(QStringLiteral("Абонент:"));
    auto *fc = new QFormLayout(gbClient);
    btnFIOKind = Make<QToolButton>(gbClient, "btnFIOKind");
    btnFIOKind->setPopupMode(QToolButton::InstantPopup);
    btnFIOKind->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pmFIOKind = new QMenu(btnFIOKind);
    pmFIOKind->setObjectName(u"pmFIOKind"_qs);
    pmiFIO = pmFIOKind->addAction(QStringLiteral("По умолчанию"));
    pmiFIO->setObjectName(u"pmiFIO"_qs);
    pmiFIO->setData(1);
    pmiCustom = pmFIOKind->addAction(QStringLiteral("Нестандартный формат"));
    pmiCustom->setObjectName(u"pmiCustom"_qs);
    pmiCustom->setData(2);
    btnFIOKind->setMenu(pmFIOKind);
    btnFIOKind->setProperty("tag", 0);
    fc->addRow(new QLabel(QStringLiteral("Формат ФИО:"), gbClient), btnFIOKind);
    edLastName = Edit(gbClient, "edLastName", 100);
    edFirstName = Edit(gbClient, "edFirstName", 100);
    edSecondName = Edit(gbClient, "edSecondName", 100);
    edFullName = Edit(gbClient, "edFullName", 256);
    edShortName = Edit(gbClient, "edShortName", 100);
    fc->addRow(Caption(gbClient, edLastName, QStringLiteral("Фамилия:")), edLastName);
    fc->addRow(Caption(gbClient, edFirstName, QStringLiteral("Имя:")), edFirstName);
    fc->addRow(Caption(gbClient, edSecondName, QStringLiteral("Отчество:")), edSecondName);
    fc->addRow(Caption(gbClient, edFullName, QStringLiteral("ФИО (полностью):")), edFullName);
    fc->addRow(Caption(gbClient, edShortName, QStringLiteral("Краткое имя:")), edShortName);
    ed_cp_inface = Edit(gbClient, "ed_cp_inface", 256);
    ed_cp_inface->setToolTip(QStringLiteral("ФИО в родительном падеже"));
    fc->addRow(Caption(gbClient, ed_cp_inface, QStringLiteral("\"В лице\":")), ed_cp_inface);
    auto *contactRow = new QHBoxLayout;
    ed_cp_phone = Edit(gbClient, "ed_cp_phone");
    ed_cp_phone->setInputMask(u"+7(999)999-99-99; "_qs);
    ed_cp_email = Edit(gbClient, "ed_cp_email", 256);
    contactRow->addWidget(ed_cp_phone);
    contactRow->addSpacing(12);
    contactRow->addWidget(Caption(gbClient, ed_cp_email, QStringLiteral("E-Mail:")));
    contactRow->addWidget(ed_cp_email, 1);
    fc->addRow(Caption(gbClient, ed_cp_phone, QStringLiteral("Телефон:")), contactRow);
    Page->insertWidget(0, gbClient);

    // The passport.
    auto *gbPassport = Make<QGroupBox>(sheet, "gbPassport");
    gbPassport->setTitle(QStringLiteral(" Паспортные данные: "));
    auto *fp = new QFormLayout(gbPassport);
    btnPassportKind = Make<QToolButton>(gbPassport, "btnPassportKind");
    btnPassportKind->setPopupMode(QToolButton::InstantPopup);
    btnPassportKind->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pmPassportKind = new QMenu(btnPassportKind);
    pmPassportKind->setObjectName(u"pmPassportKind"_qs);
    pmiPassDefault = pmPassportKind->addAction(QStringLiteral("По умолчанию"));
    pmiPassDefault->setObjectName(u"pmiPassDefault"_qs);
    pmiPassDefault->setData(1);
    pmiPassCustom = pmPassportKind->addAction(QStringLiteral("Нестандартный формат"));
    pmiPassCustom->setObjectName(u"pmiPassCustom"_qs);
    pmiPassCustom->setData(2);
    btnPassportKind->setMenu(pmPassportKind);
    btnPassportKind->setProperty("tag", 0);
    fp->addRow(new QLabel(QStringLiteral("Формат паспорта:"), gbPassport), btnPassportKind);
    ed_cp_born = Edit(gbPassport, "ed_cp_born", 10);
    ed_cp_ser = Edit(gbPassport, "ed_cp_ser");
    ed_cp_num = Edit(gbPassport, "ed_cp_num");
    ed_cp_who = Edit(gbPassport, "ed_cp_who", 1000);
    ed_cp_when = Edit(gbPassport, "ed_cp_when", 10);
    ed_cp_place = Edit(gbPassport, "ed_cp_place", 1000);
    for (QLineEdit *d : {ed_cp_born, ed_cp_when}) {
        d->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
        d->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_qs), d));
    }
    ed_cp_ser->setToolTip(QStringLiteral("Паспорт: серия"));
    ed_cp_num->setToolTip(QStringLiteral("Паспорт: номер"));
    ed_cp_who->setToolTip(QStringLiteral("Паспорт: кем выдан"));
    ed_cp_when->setToolTip(QStringLiteral("Паспорт: дата выдачи"));
    fp->addRow(Caption(gbPassport, ed_cp_born, QStringLiteral("Дата рождения:")), ed_cp_born);
    auto *passRow = new QHBoxLayout;
    passRow->addWidget(ed_cp_ser);
    passRow->addSpacing(12);
    passRow->addWidget(Caption(gbPassport, ed_cp_num, QStringLiteral("Номер:")));
    passRow->addWidget(ed_cp_num);
    passRow->addStretch(1);
    fp->addRow(Caption(gbPassport, ed_cp_ser, QStringLiteral("Серия:")), passRow);
    fp->addRow(Caption(gbPassport, ed_cp_who, QStringLiteral("Выдан:")), ed_cp_who);
    fp->addRow(Caption(gbPassport, ed_cp_when, QStringLiteral("Дата выдачи:")), ed_cp_when);
    QHBoxLayout *legal = AddressRow(gbPassport, edLegalAddress, btnLegalAddress, "edLegalAddress", "btnLegalAddress");
    fp->addRow(Caption(gbPassport, edLegalAddress, QStringLiteral("Адрес регистрации:")), legal);
    fp->addRow(Caption(gbPassport, ed_cp_place, QStringLiteral("Место рождения:")), ed_cp_place);
    Page->insertWidget(1, gbPassport);

    // Every field of the private person is required; the marks of the name follow its format.
    for (QWidget *w : {static_cast<QWidget *>(cmbCre), static_cast<QWidget *>(edPostalAddress),
                       static_cast<QWidget *>(edFlat), static_cast<QWidget *>(cmbEngeneer),
                       static_cast<QWidget *>(ed_cp_inface), static_cast<QWidget *>(ed_cp_phone),
                       static_cast<QWidget *>(ed_cp_email), static_cast<QWidget *>(ed_cp_born),
                       static_cast<QWidget *>(ed_cp_ser), static_cast<QWidget *>(ed_cp_num),
                       static_cast<QWidget *>(ed_cp_who), static_cast<QWidget *>(ed_cp_when),
                       static_cast<QWidget *>(edLegalAddress), static_cast<QWidget *>(ed_cp_place)})
        FMarks << AddRequiredMark(FLabels.value(w));

    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, ed_cp_email})
        e->installEventFilter(this);
    auto update = [this] { UpdateActions(); };
    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, edFullName, edShortName, ed_cp_inface, ed_cp_phone,
                         ed_cp_email, ed_cp_born, ed_cp_ser, ed_cp_num, ed_cp_who, ed_cp_when, ed_cp_place, edFlat})
        connect(e, &QLineEdit::textChanged, this, update);
    connect(cmbEngeneer, &QComboBox::currentIndexChanged, this, update);
    connect(pmFIOKind, &QMenu::triggered, this, Guarded([this](QAction *A) { ChooseFIOKind(A); }));
    connect(pmPassportKind, &QMenu::triggered, this, Guarded([this](QAction *A) { SetPassportKind(A); }));
}

bool TfrmClientWizardKlmor::eventFilter(QObject *AObject, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent *>(AEvent)->text();
        const bool control = t.isEmpty() || t.at(0).category() == QChar::Other_Control;
        if (!control) {
            const QString up = t.toUpper();
            if (AObject == ed_cp_email) {
                if (!kEmailChars.contains(up))
                    return true;
            } else if (FRusOnly && !kRusLetters.contains(up) && t != u"-"_qs)
                // A hyphen stays: double surnames are written with it.
                return true;
        }
    }
    return TfrmClientWizardKlmorBase::eventFilter(AObject, AEvent);
}

int TfrmClientWizardKlmor::FIOKind() const
{
    return btnFIOKind->property("tag").toInt();
}

int TfrmClientWizardKlmor::PassportKind() const
{
    return btnPassportKind->property("tag").toInt();
}

void TfrmClientWizardKlmor::SetFIOKind(QAction *AItem)
{
    const int tag = AItem->data().toInt();
    btnFIOKind->setText(AItem->text());
    btnFIOKind->setProperty("tag", tag);
    const bool parts = tag == 1;
    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, edFullName, edShortName}) {
        const bool visible = (e == edFullName || e == edShortName) ? !parts : parts;
        QLabel *label = FLabels.value(e);
        e->setVisible(visible);
        label->setVisible(visible);
        QLabel *mark = RequiredMarkOf(label);
        if (visible && !mark)
            FMarks << AddRequiredMark(label);
        else if (!visible && mark) {
            FMarks.removeAll(mark);
            RemoveRequiredMark(mark);
        }
    }
    (parts ? edLastName : edFullName)->setFocus();
    UpdateActions();
}

void TfrmClientWizardKlmor::SetPassportKind(QAction *AItem)
{
    const int tag = AItem->data().toInt();
    btnPassportKind->setText(AItem->text());
    btnPassportKind->setProperty("tag", tag);
    if (tag == 1) {
        ed_cp_ser->setMaxLength(4);
        ed_cp_num->setMaxLength(6);
        ed_cp_ser->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_qs), ed_cp_ser));
        ed_cp_num->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_qs), ed_cp_num));
    } else {
        ed_cp_ser->setMaxLength(32767);
        ed_cp_num->setMaxLength(32767);
        ed_cp_ser->setValidator(nullptr);
        ed_cp_num->setValidator(nullptr);
    }
}

void TfrmClientWizardKlmor::DetectPassportKind()
{
    SetPassportKind(TKlmorNames::IsDefaultPassport(FClient.Ser, FClient.Num) ? pmiPassDefault : pmiPassCustom);
}

void TfrmClientWizardKlmor::LoadFIO()
{
    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, edFullName, edShortName})
        e->clear();
    const int tag = FIOKind();
    if (tag == 0 || tag == 1) {
        const QStringList parts = TKlmorNames::Split(FClient.Name);
        if (parts.size() > 0)
            edLastName->setText(parts[0]);
        if (parts.size() > 1)
            edFirstName->setText(parts[1]);
        if (parts.size() > 2)
            edSecondName->setText(QStringList(parts.mid(2)).join(u' '));
        if (tag == 0) {
            // The first load: three parts whose initials make the stored code are the default format.
            const bool three = parts.isEmpty()
                               || (parts.size() == 3
                                   && TKlmorNames::ComposeShortName(parts[0], parts[1], parts[2]) == FClient.Code);
            SetFIOKind(three ? pmiFIO : pmiCustom);
        }
    }
    if (FIOKind() == 2) {
        edFullName->setText(FClient.Name);
        edShortName->setText(FClient.Code);
    }
}

void TfrmClientWizardKlmor::StoreFIO(bool AValidate)
{
    if (FIOKind() == 2) {
        const QString full = edFullName->text().trimmed(), brief = edShortName->text().trimmed();
        if (AValidate && full.isEmpty())
            Required(edFullName, FLabels.value(edFullName)->text());
        if (AValidate && brief.isEmpty())
            Required(edShortName, FLabels.value(edShortName)->text());
        FClient.Name = full;
        FClient.Code = brief;
        return;
    }
    if (AValidate) {
        RequireText(edLastName, QStringLiteral("Фамилия"));
        RequireText(edFirstName, QStringLiteral("Имя"));
        RequireText(edSecondName, QStringLiteral("Отчество"));
    }
    FClient.Name = TKlmorNames::ComposeFullName(edLastName->text(), edFirstName->text(), edSecondName->text());
    FClient.Code = TKlmorNames::ComposeShortName(edLastName->text(), edFirstName->text(), edSecondName->text());
}

void TfrmClientWizardKlmor::ChooseFIOKind(QAction *AItem)
{
    // The name passes from one format to the other.
    StoreFIO(false);
    SetFIOKind(AItem);
    LoadFIO();
}

bool TfrmClientWizardKlmor::LoadRecord(qint64 AClientId)
{
    if (!TKlmorWizardRoutines::LoadClient(Conn(), AClientId, FClient))
        return false;
    if (!FClient.Physical)
        throw EbvxException(QStringLiteral("Этот мастер предназначен для работы только с физ. лицами"));
    FCreId = FClient.KnownBuildingId;
    FLegalAddress = FClient.LegalAddress;
    FPostalAddress = FClient.PostalAddress;
    FClientGroupId = FClient.ClientGroupId;
    FExtGroups = FClient.ExtGroups;
    FRecordBeginDt = FClient.BeginDt;
    return true;
}

void TfrmClientWizardKlmor::SetNewClientDefaults()
{
    TbuDBConnection *c = Conn();
    FClient = TKlmorClient();
    FClient.StateId = TKlmorWizardRoutines::StateByCode(c, u"NEW"_qs);
    auto *brovix = dynamic_cast<TBrovixConnection *>(c);
    FClient.CompanyInfoId = brovix && brovix->UserInfo() ? brovix->UserInfo()->CompanyInfoId : 0;
    FClient.ManagerId = brovix && brovix->UserInfo() && brovix->UserInfo()->ID > 0 ? brovix->UserInfo()->ID : 0;
    FRecordBeginDt = DateTimeToQDateTime(WorkDate()).date();
    FClientGroupId = TKlmorWizardRoutines::ClientGroupByName(c, QStringLiteral("Физические лица"));
}

void TfrmClientWizardKlmor::ShowPage1()
{
    FillComboNoneChosen(cmbEngeneer, TKlmorWizardRoutines::Engineers(Conn(), FEngeneerStuffId), true);
    Select(cmbEngeneer, FClient.EngineerId);
    LoadFIO();
    DetectPassportKind();
    ed_cp_inface->setText(FClient.InFace);
    ed_cp_phone->setText(FClient.Phone);
    ed_cp_email->setText(FClient.Email);
    ed_cp_born->setText(FClient.Born.isNull() ? QString() : FClient.Born.toDate().toString(kDateFormat));
    ed_cp_ser->setText(FClient.Ser);
    ed_cp_num->setText(FClient.Num);
    ed_cp_who->setText(FClient.Who);
    ed_cp_when->setText(FClient.When.isNull() ? QString() : FClient.When.toDate().toString(kDateFormat));
    ed_cp_place->setText(FClient.Place);
    if (FIOKind() == 1)
        edFirstName->setFocus();
}

bool TfrmClientWizardKlmor::Page1Complete() const
{
    const bool parts = FIOKind() != 2;
    for (QLineEdit *e : parts ? QList<QLineEdit *>{edLastName, edFirstName, edSecondName}
                              : QList<QLineEdit *>{edFullName, edShortName})
        if (e->text().trimmed().isEmpty())
            return false;
    for (QLineEdit *e : {ed_cp_inface, ed_cp_email, ed_cp_born, ed_cp_ser, ed_cp_num, ed_cp_who, ed_cp_when,
                         ed_cp_place, edFlat})
        if (e->text().trimmed().isEmpty())
            return false;
    return ed_cp_phone->hasAcceptableInput() && !FLegalAddress.isEmpty() && !FPostalAddress.isEmpty() && FCreId > 0
           && Chosen(cmbEngeneer) > 0;
}

void TfrmClientWizardKlmor::StorePage1(bool AValidate)
{
    StoreFIO(AValidate);
    auto text = [&](QLineEdit *E, const char *Caption) {
        if (AValidate)
            RequireText(E, QString::fromUtf8(Caption));
        return E->text().trimmed();
    };
    auto date = [&](QLineEdit *E, const char *Caption) {
        const QString v = text(E, Caption);
        if (v.isEmpty())
            return QVariant();
        const QDate d = QDate::fromString(v, kDateFormat);
        if (!d.isValid()) {
            if (!AValidate)
                return QVariant();
            E->setFocus();
            throw EbvxException(QStringLiteral("Неправильная дата в поле \"%1\": %2").arg(QString::fromUtf8(Caption), v));
        }
        return QVariant(d);
    };
    FClient.Born = date(ed_cp_born, "Дата рождения");
    FClient.Ser = text(ed_cp_ser, "Серия");
    FClient.Num = text(ed_cp_num, "Номер");
    FClient.Who = text(ed_cp_who, "Выдан");
    FClient.When = date(ed_cp_when, "Дата выдачи");
    if (AValidate && FLegalAddress.isEmpty())
        Required(btnLegalAddress, QStringLiteral("Адрес регистрации"));
    if (AValidate && FPostalAddress.isEmpty())
        Required(btnPostalAddress, QStringLiteral("Фактический адрес"));
    if (AValidate && FCreId <= 0)
        Required(cmbCre, QStringLiteral("Объект"));
    FClient.InFace = text(ed_cp_inface, "В лице");
    if (AValidate && !ed_cp_phone->hasAcceptableInput())
        Required(ed_cp_phone, QStringLiteral("Телефон"));
    FClient.Phone = ed_cp_phone->hasAcceptableInput() ? ed_cp_phone->text() : QString();
    FClient.Email = text(ed_cp_email, "E-Mail");
    // The key filter lets through what a valid address may hold; the whole is checked here.
    if (AValidate && !IsValidEmail(FClient.Email)) {
        ed_cp_email->setFocus();
        throw EbvxException(QStringLiteral("Неправильный адрес E-Mail: %1").arg(FClient.Email));
    }
    FClient.Place = text(ed_cp_place, "Место рождения");
    text(edFlat, "Квартира");
    FClient.EngineerId = Chosen(cmbEngeneer);
    if (AValidate && FClient.EngineerId <= 0)
        Required(cmbEngeneer, QStringLiteral("Инженер"));
}

void TfrmClientWizardKlmor::WriteRecord(TbuDBConnection *C)
{
    FClient.ClientId = FClientSaved ? FClientId : 0;
    FClient.KnownBuildingId = FCreId;
    FClient.LegalAddress = FLegalAddress;
    FClient.PostalAddress = FPostalAddress;
    FClient.ClientGroupId = FClientGroupId;
    FClient.ExtGroups = FExtGroups;
    FClient.BeginDt = FRecordBeginDt;
    TKlmorWizardRoutines::SaveClient(C, FClient);
    FClientId = FClient.ClientId;
}

QString TfrmClientWizardKlmor::PhoneGroupName() const
{
    return QStringLiteral("Физ.Телефония(ТФОП)");
}

void TfrmClientWizardKlmor::FillInternetPackages()
{
    FillComboNoneChosen(cmbITP, TKlmorWizardRoutines::TariffPackages(Conn(), QStringLiteral("Физики Интернет")), true);
}

qint64 TfrmClientWizardKlmor::CreateClient(QWidget *AOwner)
{
    const qint64 id = Run<TfrmClientWizardKlmor>(AOwner, 0)->ClientId();
    return id > 0 ? id : 0;
}

void TfrmClientWizardKlmor::EditClient(QWidget *AOwner, qint64 AClientId)
{
    Run<TfrmClientWizardKlmor>(AOwner, AClientId);
}

// ---- the legal entity ----

TfrmClientWizardKlmorCompany::TfrmClientWizardKlmorCompany(QWidget *AOwner) : TfrmClientWizardKlmorBase(TKlmorWizardKind::Legal, AOwner)
{
    setObjectName(QStringLiteral("frmClientWizardKlmor2"));
    setWindowTitle(QStringLiteral("Создание клиента (юридическое лицо)"));
    SetupUi();
}

bool TfrmClientWizardKlmorCompany::IsEnabled()
{
    return IsEnabledFor(TKlmorWizardKind::Legal);
}

void TfrmClientWizardKlmorCompany::SetupPage1(QVBoxLayout *Page)
{
    QWidget *sheet = Page->parentWidget();
    auto *gbOrg = Make<QGroupBox>(sheet, "gbOrganization");
    gbOrg->setTitle(QStringLiteral(" Организация: "));
    auto *fo = new QFormLayout(gbOrg);
    cmbForm = Make<QComboBox>(gbOrg, "cmbForm");
    cmbForm->setToolTip(QStringLiteral("Организационно-правовая форма"));
    edCode = Edit(gbOrg, "edCode", 100);
    edCode->setToolTip(QStringLiteral("Краткое наименование"));
    edName = Edit(gbOrg, "edName", 256);
    edName->setToolTip(QStringLiteral("Официальное наименование"));
    fo->addRow(Caption(gbOrg, cmbForm, QStringLiteral("Орг. правовая форма:")), cmbForm);
    fo->addRow(Caption(gbOrg, edCode, QStringLiteral("Краткое:")), edCode);
    fo->addRow(Caption(gbOrg, edName, QStringLiteral("Официальное:")), edName);
    Page->addWidget(gbOrg);

    auto *gbContact = Make<QGroupBox>(sheet, "gbContact");
    gbContact->setTitle(QStringLiteral(" Основной контакт: "));
    auto *fk = new QFormLayout(gbContact);
    edContactFIO = Edit(gbContact, "edContactFIO", 256);
    ed_cp_inface = Edit(gbContact, "ed_cp_inface", 256);
    ed_cp_inface->setToolTip(QStringLiteral("ФИО в родительном падеже"));
    edContactStuff = Edit(gbContact, "edContactStuff", 100);
    fk->addRow(Caption(gbContact, edContactFIO, QStringLiteral("ФИО:")), edContactFIO);
    fk->addRow(Caption(gbContact, ed_cp_inface, QStringLiteral("В лице:")), ed_cp_inface);
    fk->addRow(Caption(gbContact, edContactStuff, QStringLiteral("Должность:")), edContactStuff);
    Page->addWidget(gbContact);

    auto *gbReq = Make<QGroupBox>(sheet, "gbRequisites");
    gbReq->setTitle(QStringLiteral(" Реквизиты: "));
    auto *grid = new QGridLayout(gbReq);
    QHBoxLayout *legal = AddressRow(gbReq, edLegalAddress, btnLegalAddress, "edLegalAddress", "btnLegalAddress");
    grid->addWidget(Caption(gbReq, edLegalAddress, QStringLiteral("Адрес регистрации:")), 0, 0);
    grid->addLayout(legal, 0, 1, 1, 3);
    const std::pair<QLineEdit **, std::pair<const char *, const char *>> cells[] = {
        {&ed_cp_phone, {"ed_cp_phone", "Телефон:"}},        {&ed_cp_fax, {"ed_cp_fax", "Факс:"}},
        {&ed_cp_email, {"ed_cp_email", "E-Mail:"}},         {&ed_cp_inn, {"ed_cp_inn", "ИНН:"}},
        {&ed_cp_kpp, {"ed_cp_kpp", "КПП:"}},                {&ed_cp_ogrn, {"ed_cp_ogrn", "ОГРН:"}},
        {&ed_cp_okpo, {"ed_cp_okpo", "ОКПО:"}},             {&ed_cp_okved, {"ed_cp_okved", "ОКВЭД:"}},
        {&ed_cp_r_account, {"ed_cp_r_account", "Расчетный счет:"}}, {&ed_cp_c_account, {"ed_cp_c_account", "Кор. счет:"}},
        {&ed_cp_bank_bik, {"ed_cp_bank_bik", "БИК:"}},
    };
    int i = 0;
    for (const auto &[edit, names] : cells) {
        *edit = Edit(gbReq, names.first, 256);
        const int row = 1 + i / 2, col = (i % 2) * 2;
        grid->addWidget(Caption(gbReq, *edit, QString::fromUtf8(names.second)), row, col);
        grid->addWidget(*edit, row, col + 1);
        ++i;
    }
    Page->addWidget(gbReq);
    AddBindingGroup(Page, false);

    for (QWidget *w : {static_cast<QWidget *>(edCode), static_cast<QWidget *>(edName),
                       static_cast<QWidget *>(ed_cp_inface), static_cast<QWidget *>(ed_cp_inn),
                       static_cast<QWidget *>(ed_cp_ogrn), static_cast<QWidget *>(ed_cp_email),
                       static_cast<QWidget *>(edLegalAddress), static_cast<QWidget *>(cmbCre),
                       static_cast<QWidget *>(edPostalAddress)})
        FMarks << AddRequiredMark(FLabels.value(w));
    auto update = [this] { UpdateActions(); };
    for (QLineEdit *e : {edCode, edName, ed_cp_inface, ed_cp_inn, ed_cp_ogrn, ed_cp_email})
        connect(e, &QLineEdit::textChanged, this, update);
    connect(edName, &QLineEdit::textChanged, this, Guarded([this](const QString &) { NameChanged(); }));
    connect(edCode, &QLineEdit::textChanged, this, Guarded([this](const QString &) { CodeChanged(); }));
    connect(cmbForm, &QComboBox::currentIndexChanged, this, Guarded([this](int) { FormChanged(); }));
}

void TfrmClientWizardKlmorCompany::NameChanged()
{
    const QString name = edName->text();
    FNameAsFormCode = name.isEmpty()
                      || name == TKlmorNames::OfficialName(TKlmorWizardRoutines::LegalFormRemark(Conn(), Chosen(cmbForm)),
                                                           edCode->text())
                                     .trimmed();
}

void TfrmClientWizardKlmorCompany::CodeChanged()
{
    if (!FNameAsFormCode)
        return;
    edName->setText(
        TKlmorNames::OfficialName(TKlmorWizardRoutines::LegalFormRemark(Conn(), Chosen(cmbForm)), edCode->text())
            .trimmed());
}

void TfrmClientWizardKlmorCompany::FormChanged()
{
    FClient.ClientFormId = Chosen(cmbForm);
    CodeChanged();
}

bool TfrmClientWizardKlmorCompany::LoadRecord(qint64 AClientId)
{
    if (!TKlmorWizardRoutines::LoadLegalClient(Conn(), AClientId, FClient))
        return false;
    if (FClient.Physical)
        throw EbvxException(QStringLiteral("Этот мастер предназначен для работы только с юр. лицами"));
    FCreId = FClient.KnownBuildingId;
    FLegalAddress = FClient.LegalAddress;
    FPostalAddress = FClient.PostalAddress;
    FClientGroupId = FClient.ClientGroupId;
    FExtGroups = FClient.ExtGroups;
    FRecordBeginDt = FClient.BeginDt;
    return true;
}

void TfrmClientWizardKlmorCompany::SetNewClientDefaults()
{
    TbuDBConnection *c = Conn();
    FClient = TKlmorLegalClient();
    FClient.StateId = TKlmorWizardRoutines::StateByCode(c, u"NEW"_qs);
    auto *brovix = dynamic_cast<TBrovixConnection *>(c);
    FClient.CompanyInfoId = brovix && brovix->UserInfo() ? brovix->UserInfo()->CompanyInfoId : 0;
    FClient.ManagerId = brovix && brovix->UserInfo() && brovix->UserInfo()->ID > 0 ? brovix->UserInfo()->ID : 0;
    FRecordBeginDt = DateTimeToQDateTime(WorkDate()).date();
    FClientGroupId = TKlmorWizardRoutines::ClientGroupByName(c, QStringLiteral("Юридические лица"));
}

void TfrmClientWizardKlmorCompany::ShowPage1()
{
    FillComboNoneChosen(cmbForm, TKlmorWizardRoutines::LegalForms(Conn()), true);
    Select(cmbForm, FClient.ClientFormId);
    {
        const QSignalBlocker b1(edCode), b2(edName);
        edCode->setText(FClient.Code);
        edName->setText(FClient.Name);
    }
    NameChanged();
    edContactFIO->setText(FClient.PersonFio);
    edContactStuff->setText(FClient.PersonStuff);
    const std::pair<QLineEdit *, QString *> values[] = {
        {ed_cp_inface, &FClient.InFace}, {ed_cp_inn, &FClient.Inn},       {ed_cp_kpp, &FClient.Kpp},
        {ed_cp_r_account, &FClient.RAccount}, {ed_cp_c_account, &FClient.CAccount}, {ed_cp_bank_bik, &FClient.BankBik},
        {ed_cp_okpo, &FClient.Okpo},     {ed_cp_ogrn, &FClient.Ogrn},     {ed_cp_okved, &FClient.Okved},
        {ed_cp_phone, &FClient.Phone},   {ed_cp_fax, &FClient.Fax},       {ed_cp_email, &FClient.Email}};
    for (const auto &[e, v] : values)
        e->setText(*v);
    cmbForm->setFocus();
}

bool TfrmClientWizardKlmorCompany::Page1Complete() const
{
    for (QLineEdit *e : {edCode, edName, ed_cp_inface, ed_cp_inn, ed_cp_ogrn, ed_cp_email})
        if (e->text().trimmed().isEmpty())
            return false;
    return !FLegalAddress.isEmpty() && !FPostalAddress.isEmpty() && FCreId > 0;
}

void TfrmClientWizardKlmorCompany::StorePage1(bool AValidate)
{
    auto text = [&](QLineEdit *E, const char *Caption, bool IsRequired) {
        if (AValidate && IsRequired)
            RequireText(E, QString::fromUtf8(Caption));
        return E->text().trimmed();
    };
    FClient.ClientFormId = Chosen(cmbForm);
    FClient.Code = text(edCode, "Краткое", true);
    FClient.Name = text(edName, "Официальное", true);
    FClient.PersonFio = text(edContactFIO, "ФИО", false);
    FClient.PersonStuff = text(edContactStuff, "Должность", false);
    FClient.InFace = text(ed_cp_inface, "В лице", true);
    FClient.Inn = text(ed_cp_inn, "ИНН", true);
    FClient.Kpp = text(ed_cp_kpp, "КПП", false);
    FClient.RAccount = text(ed_cp_r_account, "Расчетный счет", false);
    FClient.CAccount = text(ed_cp_c_account, "Кор. счет", false);
    FClient.BankBik = text(ed_cp_bank_bik, "БИК", false);
    FClient.Okpo = text(ed_cp_okpo, "ОКПО", false);
    FClient.Ogrn = text(ed_cp_ogrn, "ОГРН", true);
    FClient.Okved = text(ed_cp_okved, "ОКВЭД", false);
    FClient.Phone = text(ed_cp_phone, "Телефон", false);
    FClient.Fax = text(ed_cp_fax, "Факс", false);
    FClient.Email = text(ed_cp_email, "E-Mail", true);
    if (AValidate && FLegalAddress.isEmpty())
        Required(btnLegalAddress, QStringLiteral("Адрес регистрации"));
    if (AValidate && FCreId <= 0)
        Required(cmbCre, QStringLiteral("Объект"));
    if (AValidate && FPostalAddress.isEmpty())
        Required(btnPostalAddress, QStringLiteral("Фактический адрес"));
    if (!AValidate)
        return;
    // The requisites are checked, never stored as typed when they cannot be right.
    auto refuse = [](QLineEdit *E, const QString &AText) {
        E->setFocus();
        throw EbvxException(AText);
    };
    if (FClient.Inn.size() != 10 || !CheckINN(FClient.Inn))
        refuse(ed_cp_inn, QStringLiteral("Неправильный формат ИНН"));
    if (!CheckOGRN(FClient.Ogrn))
        refuse(ed_cp_ogrn, QStringLiteral("Неправильный формат ОГРН"));
    if (!FClient.Kpp.isEmpty() && !SameTaxOfficeCode(FClient.Inn, FClient.Kpp))
        refuse(ed_cp_kpp, QStringLiteral("КПП не соответствует ИНН: код налогового органа другой"));
    if (!IsValidEmail(FClient.Email))
        refuse(ed_cp_email, QStringLiteral("Неправильный адрес E-Mail: %1").arg(FClient.Email));
}

void TfrmClientWizardKlmorCompany::WriteRecord(TbuDBConnection *C)
{
    FClient.ClientId = FClientSaved ? FClientId : 0;
    FClient.KnownBuildingId = FCreId;
    FClient.LegalAddress = FLegalAddress;
    FClient.PostalAddress = FPostalAddress;
    FClient.ClientGroupId = FClientGroupId;
    FClient.ExtGroups = FExtGroups;
    FClient.BeginDt = FRecordBeginDt;
    const qint64 contact = FClient.ContactId;
    try {
        TKlmorWizardRoutines::SaveLegalClient(C, FClient);
    } catch (...) {
        FClient.ContactId = contact; // the contact inserted went back with the client
        throw;
    }
    FClientId = FClient.ClientId;
}

QString TfrmClientWizardKlmorCompany::PhoneGroupName() const
{
    return QStringLiteral("Юр.Телефония(ТФОП)");
}

void TfrmClientWizardKlmorCompany::FillInternetPackages()
{
    // The packages of the group chosen, by its id: none until a group is chosen.
    if (cmbITPG->currentIndex() < 0) {
        const QSignalBlocker block(cmbITP);
        cmbITP->clear();
        return;
    }
    FillComboNoneChosen(cmbITP, TKlmorWizardRoutines::TariffPackagesOfGroup(Conn(), Chosen(cmbITPG)), true);
}

qint64 TfrmClientWizardKlmorCompany::CreateClient(QWidget *AOwner)
{
    const qint64 id = Run<TfrmClientWizardKlmorCompany>(AOwner, 0)->ClientId();
    return id > 0 ? id : 0;
}

void TfrmClientWizardKlmorCompany::EditClient(QWidget *AOwner, qint64 AClientId)
{
    Run<TfrmClientWizardKlmorCompany>(AOwner, AClientId);
}

// ---- the client list's actions ----

namespace {

// The edit action opens the wizard of the client's kind when its user may use it.
void EditByKlmorWizard(QWidget *AOwner, qint64 AClientId)
{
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
    TbvxClassRegistry::Register<TfrmClientWizardKlmor>();
    TbvxClassRegistry::Register<TfrmClientWizardKlmorCompany>();
    KlmorWizardEnabled = &TfrmClientWizardKlmor::IsEnabled;
    Klmor2WizardEnabled = &TfrmClientWizardKlmorCompany::IsEnabled;
    NewClientWizardKlmor = &TfrmClientWizardKlmor::CreateClient;
    NewClientWizardKlmor2 = &TfrmClientWizardKlmorCompany::CreateClient;
    EditClientWizardKlmor = &EditByKlmorWizard;
}
