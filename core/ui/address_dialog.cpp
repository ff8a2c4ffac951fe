// The address dialog over the stored address string.
#include "ui/address_dialog.h"
#include "ui/legacy_address_dialog.h"
#include "ui/normalized_address_dialog.h"

#include "addresses/address.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/combo_proxy.h"
#include "ui/data_module.h"
#include "ui/field_marks.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The dialog reaches its directories through this replaceable function. Without a data module it
// gives null, and the constructor then throws.
std::function<TbuDatabase *()> AddressDialogDatabase = [] { return DM ? DM->Database() : nullptr; };
// The generated record editor by default (or the form the container's metadata names).
std::function<bool(QWidget *, TbuDataContainer *, int)> ShowRecordEditorHook =
    [](QWidget *AOwner, TbuDataContainer *AContainer, int AOptions) {
        return ShowRecordEditor(AOwner, AContainer, TSQLQueryOptions::fromInt(AOptions));
    };

namespace {

// Preselected for an empty address when the settings hold no usable city.
constexpr int kDefaultCity = 260;

// Strips white space, no-break spaces included, from both ends only: " 12 A " becomes "12 A".
QString TrimAll(const QString &S)
{
    QString t = S;
    while (!t.isEmpty() && (t.front().isSpace() || t.front() == QChar(0x00A0)))
        t.remove(0, 1);
    while (!t.isEmpty() && (t.back().isSpace() || t.back() == QChar(0x00A0)))
        t.chop(1);
    return t;
}

// The single disabled item of an empty list.
void ShowEmptyItem(QComboBox *C, const QString &AText)
{
    // Listeners must not react to the index changes of clearing and refilling, while the list
    // holds nothing to choose.
    const QSignalBlocker block(C);
    C->clear();
    // The null entry as item data is what makes HasRecords pass over this text.
    C->addItem(AText, QVariant::fromValue(ComboNullEntry));
    // QComboBox cannot disable a single item itself, so this goes through its item model.
    if (auto *m = qobject_cast<QStandardItemModel *>(C->model()))
        m->item(0)->setEnabled(false);
    C->setCurrentIndex(0);
}

// The two reserved entries are not records, so a list that holds only "not set" or the empty text
// counts as empty.
bool HasRecords(QComboBox *C)
{
    for (int i = 0; i < C->count(); ++i)
        if (C->itemData(i).value<qintptr>() != ComboNullEntry && C->itemData(i).value<qintptr>() != ComboNotSetEntry)
            return true;
    return false;
}

// Reads back the city that btnOkClick stored last. No settings store, or text that is not a
// number, gives the default.
int SettingsCity()
{
    const TbvxAddressServices &s = TbvxAddress::Services();
    if (!s.Exchange)
        return kDefaultCity;
    bool ok = false;
    const int v = s.Exchange->ReadString(QStringLiteral("setup"), QStringLiteral("city_id"),
                                         QString::number(kDefaultCity)).toInt(&ok);
    return ok ? v : kDefaultCity;
}

} // namespace

// Builds the controls, then ties each list to its directory. Cities and streets go through filters
// on the parent's id, which start with a null key; RegionChange and LoadStreets put in the real
// one. The caller sets the address and the mode after construction, so work that needs them waits
// for Prepare.
TfrmAddress3bc::TfrmAddress3bc(QWidget *Parent) : QDialog(Parent), FAddress(std::make_unique<TAddress>())
{
    SetupUi();
    TbuDatabase *db = AddressDialogDatabase ? AddressDialogDatabase() : nullptr;
    if (!db)
        throw Exception(QStringLiteral("Адрес: справочники адресов недоступны"));
    FRegions = db->GetContainer(QStringLiteral("regions"));
    FCities = db->GetContainer(QStringLiteral("cities"));
    FStreets = db->GetContainer(QStringLiteral("streets"));
    FPlaces = db->GetContainer(QStringLiteral("place_types"));
    for (TbuDataContainer *c : {FRegions, FCities, FStreets, FPlaces})
        c->SQLCheckUp(true, false);
    const QVariant none;
    FrsCities = FCities->CreateFilter(QStringLiteral("region_id"), TbuValues(&none, 1));
    FrsStreets = FStreets->CreateFilter(QStringLiteral("city_id"), TbuValues(&none, 1));
    wrRegion = new TComboBoxProxy(cbRegion, FRegions->Records(), QStringLiteral("name"), QStringLiteral("region_id"), false);
    wrCity = new TComboBoxProxy(cbCity, FrsCities.get(), QStringLiteral("name"), QStringLiteral("city_id"), false);
    wrStreet = new TComboBoxProxy(cbStreet, FrsStreets.get(), QStringLiteral("name"), QStringLiteral("street_id"), false);
    wrPlace = new TComboBoxProxy(cbPlace, FPlaces->Records(), QStringLiteral("name"), QStringLiteral("place_id"), false);
    // More than looks: RegionChange reads this panel's hidden flag to decide how to filter the
    // cities.
    pnlRegion->setVisible(FRegions->Records()->RecordCount() > 0);
    // Only a first setting, made before the caller fills in _ReadOnly; Prepare repeats it with the
    // final mode.
    btNewRegion->setEnabled(CanCreate(FRegions));
    btNewCity->setEnabled(CanCreate(FCities));
    btNewStreet->setEnabled(CanCreate(FStreets));
}

// The filters are members and are destroyed after this body, so deleting the proxies here is what
// fixes the order.
TfrmAddress3bc::~TfrmAddress3bc()
{
    // The proxies listen to the filters: they go first.
    delete wrRegion;
    delete wrCity;
    delete wrStreet;
    delete wrPlace;
}

void TfrmAddress3bc::SetupUi()
{
    setObjectName(QStringLiteral("frmAddress3bc"));
    setWindowTitle(QStringLiteral("Адрес"));
    resize(420, 380);
    auto *root = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    root->addWidget(Pages);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsAddress"));
    auto *grid = new QGridLayout(page);
    // The row number moves on in the last call for each grid line, so a widget added to a line
    // must be placed before the call with row++.
    int row = 0;
    auto label = [&](const QString &AText, QWidget *ABuddy) {
        auto *l = new QLabel(AText, page);
        l->setBuddy(ABuddy);
        return l;
    };
    auto combo = [&](const char *AName) {
        auto *c = new QComboBox(page);
        c->setObjectName(QString::fromLatin1(AName));
        return c;
    };
    auto newButton = [&](const char *AName, const QString &AHint) {
        auto *b = new QToolButton(page);
        b->setObjectName(QString::fromLatin1(AName));
        b->setText(QStringLiteral("+"));
        b->setToolTip(AHint);
        return b;
    };
    auto line = [&](const char *AName) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(AName));
        return e;
    };
    edIndex = line("edIndex");
    edIndex->setMaximumWidth(100);
    grid->addWidget(label(QStringLiteral("Индекс:"), edIndex), row, 0);
    grid->addWidget(edIndex, row++, 1, 1, 2, Qt::AlignLeft);

    // Label, list and button share one panel, so the whole region line is hidden or shown at once.
    pnlRegion = new QWidget(page);
    pnlRegion->setObjectName(QStringLiteral("pnlRegion"));
    auto *regionRow = new QHBoxLayout(pnlRegion);
    regionRow->setContentsMargins(0, 0, 0, 0);
    cbRegion = combo("cbRegion");
    btNewRegion = newButton("btNewRegion", QStringLiteral("Новая область"));
    auto *lblRegion = new QLabel(QStringLiteral("Область:"), pnlRegion);
    lblRegion->setMinimumWidth(70);
    regionRow->addWidget(lblRegion);
    regionRow->addWidget(cbRegion, 1);
    regionRow->addWidget(btNewRegion);
    grid->addWidget(pnlRegion, row++, 0, 1, 3);

    cbCity = combo("cbCity");
    btNewCity = newButton("btNewCity", QStringLiteral("Новый город"));
    grid->addWidget(label(QStringLiteral("Город:"), cbCity), row, 0);
    grid->addWidget(cbCity, row, 1);
    grid->addWidget(btNewCity, row++, 2);
    cbStreet = combo("cbStreet");
    btNewStreet = newButton("btNewStreet", QStringLiteral("Новая улица"));
    grid->addWidget(label(QStringLiteral("Улица:"), cbStreet), row, 0);
    grid->addWidget(cbStreet, row, 1);
    grid->addWidget(btNewStreet, row++, 2);

    auto *houseRow = new QHBoxLayout;
    edHouse = line("edHouse");
    edCorpus = line("edCorpus");
    edLitera = line("edLitera");
    lblHouse = label(QStringLiteral("Дом:"), edHouse);
    houseRow->addWidget(edHouse);
    houseRow->addWidget(new QLabel(QStringLiteral("Корпус:"), page));
    houseRow->addWidget(edCorpus);
    houseRow->addWidget(new QLabel(QStringLiteral("Литера:"), page));
    houseRow->addWidget(edLitera);
    grid->addWidget(lblHouse, row, 0);
    grid->addLayout(houseRow, row++, 1, 1, 2);
    edRoom = line("edRoom");
    grid->addWidget(label(QStringLiteral("Офис:"), edRoom), row, 0);
    grid->addWidget(edRoom, row++, 1, 1, 2);
    cbPlace = combo("cbPlace");
    grid->addWidget(label(QStringLiteral("Место:"), cbPlace), row, 0);
    grid->addWidget(cbPlace, row++, 1, 1, 2);
    mmRemark = new QPlainTextEdit(page);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    grid->addWidget(label(QStringLiteral("Примечание:"), mmRemark), row, 0, Qt::AlignTop);
    grid->addWidget(mmRemark, row++, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    Pages->addTab(page, QStringLiteral("Адрес"));

    auto *page2 = new QWidget;
    page2->setObjectName(QStringLiteral("tsNonStandard"));
    auto *v2 = new QVBoxLayout(page2);
    mmOffice = new QPlainTextEdit(page2);
    mmOffice->setObjectName(QStringLiteral("mmOffice"));
    v2->addWidget(new QLabel(QStringLiteral("Примечание:"), page2));
    v2->addWidget(mmOffice);
    Pages->addTab(page2, QStringLiteral("Нестандартный адрес"));

    auto *buttons = new QHBoxLayout;
    btClear = new QPushButton(QStringLiteral("Очистить"), this);
    btClear->setObjectName(QStringLiteral("btClear"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btClear);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    // An exception from btnOkClick, such as the one for a missing city, leaves it before accept(),
    // so the dialog stays open for a correction.
    connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btClear, &QPushButton::clicked, this, Guarded([this](bool) { btClearClick(); }));
    connect(btNewRegion, &QToolButton::clicked, this, Guarded([this](bool) { btNewRegionClick(); }));
    connect(btNewCity, &QToolButton::clicked, this, Guarded([this](bool) { btNewCityClick(); }));
    connect(btNewStreet, &QToolButton::clicked, this, Guarded([this](bool) { btNewStreetClick(); }));
    // QComboBox sends activated only for a choice by the user. Code that refills a list or selects
    // a value must therefore call RegionChange, CityChange or LoadStreets itself.
    connect(cbRegion, qOverload<int>(&QComboBox::activated), this, Guarded([this](int) { RegionChange(-1, false); }));
    connect(cbCity, qOverload<int>(&QComboBox::activated), this, Guarded([this](int) { CityChange(); }));
    edIndex->installEventFilter(this);
}

// True when the dialog is writable, there is an editor to open and the user may add records to C.
// A permission check that throws counts as a refusal, so it costs only the button and not the
// dialog.
bool TfrmAddress3bc::CanCreate(TbuDataContainer *C) const
{
    if (_ReadOnly || !ShowRecordEditorHook)
        return false;
    try {
        return TbvxPermissions::Allow(C, avNew, QString(), false);
    } catch (const std::exception &) {
        return false;
    }
}

// Turns "nothing chosen" into 0, which the callers test as an id of 0 or less; SelectValue does
// the reverse and turns such ids into null.
int TfrmAddress3bc::ProxyValue(TComboBoxProxy *P) const
{
    const QVariant v = P->Value();
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

void TfrmAddress3bc::SelectValue(TComboBoxProxy *P, int V)
{
    P->SetValue(V > 0 ? QVariant(V) : QVariant());
}

// The caller fills the underscore fields between construction and exec(), so the address is read
// at the first show. FPrepared keeps a later show from overwriting what the user has typed.
void TfrmAddress3bc::showEvent(QShowEvent *Event)
{
    if (!FPrepared)
        Prepare();
    QDialog::showEvent(Event);
}

// Moves the address into the controls from the top down: region, cities, then streets, since each
// list is filtered by the choice above it. Changing that order would select values in lists that
// are not loaded yet.
void TfrmAddress3bc::Prepare()
{
    FPrepared = true;
    const bool rw = !_ReadOnly;
    for (QWidget *w : {static_cast<QWidget *>(edIndex), static_cast<QWidget *>(cbRegion), static_cast<QWidget *>(cbCity),
                       static_cast<QWidget *>(cbStreet), static_cast<QWidget *>(cbPlace), static_cast<QWidget *>(edHouse),
                       static_cast<QWidget *>(edCorpus), static_cast<QWidget *>(edLitera), static_cast<QWidget *>(edRoom)})
        w->setEnabled(rw);
    mmOffice->setReadOnly(_ReadOnly);
    mmRemark->setReadOnly(_ReadOnly);
    btClear->setVisible(_CanClear && rw);
    btNewRegion->setEnabled(CanCreate(FRegions));
    btNewCity->setEnabled(CanCreate(FCities));
    btNewStreet->setEnabled(CanCreate(FStreets));

    TbvxAddress::Decode(_AddressStr, *FAddress);
    // Only an empty string gets the city from the settings; an address that merely lacks a city is
    // not given one.
    if (_AddressStr.isEmpty())
        FAddress->CityID = SettingsCity();
    TbuRecord city = nullptr;
    // The region comes from the city's record, not from the address. A city that is not in the
    // directory leaves the region unselected.
    if (FCities->Locate(FCities->FieldByName(u"city_id"), FAddress->CityID, city))
        SelectValue(wrRegion, FCities->FieldByName(u"region_id")->GetAsInteger(city));
    else
        SelectValue(wrRegion, 0);
    // The city is passed in because the city list has nothing selected yet. Forcing loads the list
    // whatever FLoadedRegion holds at the start.
    RegionChange(FAddress->CityID, true);
    const QString trimmed = TrimAll(_AddressStr);
    // Text from which Decode got no parts is kept as a non-standard address. It is then shown on
    // the second page, and OK writes it back instead of losing it.
    if (TbvxAddress::IsEmpty(*FAddress) && !trimmed.isEmpty())
        FAddress->NonStdAddr = trimmed;

    edIndex->setText(FAddress->ZipCode);
    SelectValue(wrPlace, FAddress->PlaceID);
    QString house, home, corpus, litera;
    TbvxAddress::SplitHouse(FAddress->House, house, home, corpus, litera);
    // One box serves both results of SplitHouse: the home part shows only when the house part is
    // empty.
    edHouse->setText(house.isEmpty() ? home : house);
    edCorpus->setText(corpus);
    edLitera->setText(litera);
    edRoom->setText(FAddress->Room);
    mmOffice->setPlainText(FAddress->NonStdAddr);
    mmRemark->setPlainText(FAddress->Remark);
    if (!FAddress->NonStdAddr.isEmpty())
        Pages->setCurrentIndex(1);
    // Must follow RegionChange, because LoadStreets takes the city from the list and not from
    // FAddress.
    LoadStreets(FAddress->StreetID, true);
    if (_ReadOnly)
        btnOk->setFocus();
    else if (cbStreet->isEnabled())
        cbStreet->setFocus();
    if (rw && TbvxAddress::HouseIsRequired())
        AddRequiredMarks({lblHouse});
}

// Reloads the cities of the chosen region, selects ACity and passes on to CityChange for the
// streets. An ACity of 0 or less means the city chosen now. AForce reloads even when the region is
// the same.
void TfrmAddress3bc::RegionChange(int ACity, bool AForce)
{
    const int region = ProxyValue(wrRegion);
    // Read before the refill, so that the present city can be selected again in the new list.
    if (ACity <= 0)
        ACity = ProxyValue(wrCity);
    btNewCity->setEnabled(CanCreate(FCities));
    // isHidden looks at the panel's own flag; isVisible would also be false whenever the page or
    // the dialog is off the screen.
    if (pnlRegion->isHidden()) {
        FrsCities->SetParams(FCities->FieldByName(u"region_id"), QVariant());
        FrsCities->FullReindex();
    } else if (region != FLoadedRegion || AForce) {
        // After a city is added to the region on display, the region equals FLoadedRegion, so only
        // AForce brings the new record into the list.
        FrsCities->SetParams(FCities->FieldByName(u"region_id"), region > 0 ? QVariant(region) : QVariant());
        FrsCities->FullReindex();
    }
    wrCity->Refill();
    cbCity->setEnabled(!_ReadOnly);
    if (!HasRecords(cbCity)) {
        ShowEmptyItem(cbCity, QStringLiteral("(нет городов)"));
        cbCity->setEnabled(false);
    } else if (ACity > 0) {
        SelectValue(wrCity, ACity);
    }
    FLoadedRegion = region;
    // Comes last, since CityChange reads the city from the list that was just filled and selected.
    CityChange();
}

// Passes a real change of city on to the streets. Without the test against FCurrentCity, choosing
// the same city again would put the address's stored street back over the one the user picked.
void TfrmAddress3bc::CityChange()
{
    const int city = ProxyValue(wrCity);
    if (city <= 0) {
        // Forgetting the city makes a return to it count as a change.
        FCurrentCity = -1;
        LoadStreets(-1, false);
    } else if (city != FCurrentCity) {
        FCurrentCity = city;
        // The stored street fits only its own city. For an address in city 7 with street 40,
        // moving to city 9 asks for no street, and coming back to 7 asks for 40 again.
        LoadStreets(city == FAddress->CityID ? FAddress->StreetID : -1, false);
    }
}

// Fills the streets of the city selected in the list, so the city must be chosen first. An AStreet
// of 0 or less requests no selection. AForce reloads for an unchanged city, as is needed after a
// street was added.
void TfrmAddress3bc::LoadStreets(int AStreet, bool AForce)
{
    const int city = ProxyValue(wrCity);
    if (city <= 0) {
        btNewStreet->setEnabled(false);
        // The list now holds only the empty text, so the same city chosen later has to be loaded
        // afresh.
        FLoadedCity = -1;
        ShowEmptyItem(cbStreet, QStringLiteral("(нет улиц)"));
        cbStreet->setEnabled(false);
        return;
    }
    // Depends on the city and not on the streets found, so the first street can be added to a city
    // that has none.
    btNewStreet->setEnabled(CanCreate(FStreets));
    if (city != FLoadedCity || AForce) {
        FrsStreets->SetParams(FStreets->FieldByName(u"city_id"), city);
        FrsStreets->FullReindex();
        wrStreet->Refill();
        cbStreet->setEnabled(!_ReadOnly);
    }
    if (!HasRecords(cbStreet)) {
        ShowEmptyItem(cbStreet, QStringLiteral("(нет улиц)"));
        cbStreet->setEnabled(false);
    } else if (AStreet > 0) {
        SelectValue(wrStreet, AStreet);
    }
    FLoadedCity = city;
}

// Returning true swallows the key before the edit sees it, which keeps refused characters out of
// the index.
bool TfrmAddress3bc::eventFilter(QObject *O, QEvent *E)
{
    if (O == edIndex && RefuseIndexKey(E))
        return true;
    return QDialog::eventFilter(O, E);
}

// Accepts with an empty string and does not go through btnOkClick, so neither the city nor the
// house is demanded and the remembered city stays as it was.
void TfrmAddress3bc::btClearClick()
{
    if (ConfirmationDlg(this, QStringLiteral("Очистить адрес?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    _AddressStr.clear();
    accept();
}

// Collects the controls into FAddress, checks them and encodes the result. _AddressStr is assigned
// only after the checks, so a failed one leaves the old string in place.
void TfrmAddress3bc::btnOkClick()
{
    // The string is left as it came, not decoded and encoded again, although the dialog still
    // reports acceptance.
    if (_ReadOnly) {
        accept();
        return;
    }
    TbvxAddress::Clear(*FAddress, true);
    FAddress->ZipCode = TrimAll(edIndex->text());
    FAddress->CityID = ProxyValue(wrCity);
    FAddress->StreetID = ProxyValue(wrStreet);
    FAddress->PlaceID = ProxyValue(wrPlace);
    FAddress->House = TbvxAddress::ConcatHouse(TrimAll(edHouse->text()), TrimAll(edCorpus->text()),
                                               TrimAll(edLitera->text()));
    FAddress->Room = TrimAll(edRoom->text());
    FAddress->NonStdAddr = TrimAll(mmOffice->toPlainText());
    // Taken as typed, outer spaces and line breaks included, unlike the trimmed fields above.
    FAddress->Remark = mmRemark->toPlainText();
    // A non-standard address stands by itself: with text there, city and house may be missing, and
    // the city is not remembered.
    if (FAddress->NonStdAddr.isEmpty()) {
        if (FAddress->CityID <= 0)
            throw Exception(QStringLiteral("Укажите город"));
        if (TbvxAddress::HouseIsRequired() && TrimAll(edHouse->text()).isEmpty())
            throw Exception(QStringLiteral("Укажите дом"));
        // SettingsCity offers this city the next time an empty address is opened.
        if (const TbvxAddressServices &s = TbvxAddress::Services(); s.Exchange)
            s.Exchange->WriteString(QStringLiteral("setup"), QStringLiteral("city_id"), QString::number(FAddress->CityID));
    }
    _AddressStr = TbvxAddress::Encode(*FAddress);
    accept();
}

// Inserts a record, lets the user edit it and, when it was saved, selects it. The buttons for
// cities and streets follow the same steps: the new id is read before UserCancel, which also runs
// after a refused edit to drop the pending record.
void TfrmAddress3bc::btNewRegionClick()
{
    TbuRecord r = FRegions->UserInsert();
    const bool ok = ShowRecordEditorHook && ShowRecordEditorHook(this, FRegions, 8);
    // After a post nothing is pending and the record belongs to the container.
    const int newRegion = ok ? FRegions->FieldByName(u"region_id")->GetAsInteger(r) : 0;
    FRegions->UserCancel();
    if (!ok)
        return;
    // The panel is hidden while the directory has no regions, so the first one added must bring it
    // up. From then on RegionChange filters the cities by region.
    pnlRegion->setVisible(true);
    wrRegion->Refill();
    SelectValue(wrRegion, newRegion);
    RegionChange(-1, true);
}

void TfrmAddress3bc::btNewCityClick()
{
    TbuRecord r = FCities->UserInsert();
    // The new city starts in the region chosen in the dialog, so it shows up in the filtered list
    // once saved.
    FCities->FieldByName(u"region_id")->SetAsInteger(r, ProxyValue(wrRegion));
    const bool ok = ShowRecordEditorHook && ShowRecordEditorHook(this, FCities, 8);
    const int newCity = ok ? FCities->FieldByName(u"city_id")->GetAsInteger(r) : 0;
    FCities->UserCancel();
    // Forced, as the region is unchanged. Selecting the new city also makes CityChange load its
    // streets.
    if (ok)
        RegionChange(newCity, true);
}

// A street needs its city, so without one nothing is inserted.
void TfrmAddress3bc::btNewStreetClick()
{
    const int city = ProxyValue(wrCity);
    if (city <= 0)
        return;
    TbuRecord r = FStreets->UserInsert();
    FStreets->FieldByName(u"city_id")->SetAsInteger(r, city);
    const bool ok = ShowRecordEditorHook && ShowRecordEditorHook(this, FStreets, 8);
    const int newStreet = ok ? FStreets->FieldByName(u"street_id")->GetAsInteger(r) : 0;
    FStreets->UserCancel();
    // Goes straight to LoadStreets, because CityChange does nothing while the city stays the same.
    if (ok)
        LoadStreets(newStreet, true);
}

// Chooses among three dialogs: the normalized one when the schema stores addresses that way,
// TfrmAddress3bc without a schema or for backward compatibility, and the legacy one otherwise.
// AAddress changes only on acceptance; false means it was left alone. IsShort and ATarget reach
// only the normalized dialog, and Physical does not reach TfrmAddress3bc.
bool EditAddress(QWidget *AOwner, QString &AAddress, bool ReadOnly, bool CanClear, bool Physical, bool IsShort,
                 const QString &ATarget)
{
    if (TbvxAddress::Services().Schema && TbvxAddress::AddressesNormalized()) {
        TfrmNormalizedAddress dlg(AOwner);
        dlg._AddressStr = AAddress;
        dlg._ReadOnly = ReadOnly;
        dlg._CanClear = CanClear;
        dlg._Physical = Physical;
        dlg._IsShort = IsShort;
        dlg._TargetTableFieldName = ATarget;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        AAddress = dlg._AddressStr;
        return true;
    }
    // The schema is tested first, so NeedBackwardCompatibility is called only when there is one.
    if (!TbvxAddress::Services().Schema || TbvxAddress::NeedBackwardCompatibility()) {
        TfrmAddress3bc dlg(AOwner);
        dlg._AddressStr = AAddress;
        dlg._ReadOnly = ReadOnly;
        dlg._CanClear = CanClear;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        AAddress = dlg._AddressStr;
        return true;
    }
    // Legacy strings over the current directories of nested cities.
    TfrmLegacyAddress dlg(AOwner);
    dlg._AddressStr = AAddress;
    dlg._ReadOnly = ReadOnly;
    dlg._CanClear = CanClear;
    dlg._Physical = Physical;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    AAddress = dlg._AddressStr;
    return true;
}

// True means that the key is to be swallowed. Only key presses are judged, so other events reach
// the edit untouched.
bool RefuseIndexKey(QEvent *E)
{
    if (E->type() != QEvent::KeyPress)
        return false;
    auto *k = static_cast<QKeyEvent *>(E);
    const QString t = k->text();
    // Keys without text, such as the arrows, must pass, or the cursor could not be moved.
    if (t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete)
        return false;
    // Digits, and the control characters of copy, paste, cut, backspace and delete.
    const ushort c = t[0].unicode();
    // Ctrl+V arrives as the character 22 and passes, while a Latin "A" has code 65 and is refused
    // with a beep.
    if ((c >= '0' && c <= '9') || c == 3 || c == 8 || c == 22 || c == 24 || c == 127)
        return false;
    QApplication::beep();
    return true;
}
