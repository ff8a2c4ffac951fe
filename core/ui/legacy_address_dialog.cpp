// The address dialog of legacy address strings.
#include "ui/legacy_address_dialog.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/normalized_address_dialog.h"
#include "ui/address_dialog.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/field_marks.h"
#include "ui/message_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSetup = QStringLiteral("setup");
const QString kCitySetting = QStringLiteral("city_id");

// Blanks and control characters go from both ends; with ANbsp no-break spaces too.
QString Trim(const QString &S, bool ANbsp)
{
    // b and e close in on the text from both ends. For a tab, a space, "12" and a space, b stops
    // at 2 and e at 4, so mid(2, 2) gives "12". A text of blanks alone ends with b equal to e and
    // gives an empty string.
    qsizetype b = 0, e = S.size();
    // The no-break space has code 160, above the limit of 32, so it needs a test of its own.
    // StoreAddressControls asks for it on the house parts.
    auto blank = [ANbsp](QChar c) { return c.unicode() <= 32 || (ANbsp && c == QChar(0x00A0)); };
    while (b < e && blank(S[b]))
        ++b;
    while (e > b && blank(S[e - 1]))
        --e;
    return S.mid(b, e - b);
}

// The city of the last confirmed address; none before the first one.
qint64 LastCity()
{
    const TbvxAddressServices &s = TbvxAddress::Services();
    if (!s.Exchange)
        return 0;
    bool ok = false;
    const qint64 v = s.Exchange->ReadString(kSetup, kCitySetting, QString()).toLongLong(&ok);
    // A missing, unreadable or non-positive setting counts as no city: "15" gives 15, while "abc"
    // and "-3" give 0.
    return ok && v > 0 ? v : 0;
}

// Returns the id chosen in the combo box, or 0 for no choice, which is also how PlaceID marks no
// place. P must not be null.
qint64 ProxyId(TComboBoxProxy *P)
{
    const QVariant v = P->Value();
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

} // namespace

// SetupUi comes first because the hook check and the place list both use its widgets. If the
// constructor throws for want of a database, the destructor does not run, but the base class frees
// the widgets and FAddress frees itself.
TfrmLegacyAddress::TfrmLegacyAddress(QWidget *Parent) : QDialog(Parent), FAddress(std::make_unique<TAddress>())
{
    SetupUi();
    // Without a picker installed the button would do nothing, so it is hidden.
    btSelectCityStreet->setVisible(static_cast<bool>(SelectCityStreetHook));
    TbuDatabase *db = AddressDialogDatabase ? AddressDialogDatabase() : nullptr;
    if (!db)
        throw Exception(QStringLiteral("Адрес: справочники адресов недоступны"));
    // The place list must be obtained before the proxy, which shows the name of each record and
    // gives back its place_id as the value.
    FPlaces = db->GetContainer(QStringLiteral("place_types"));
    FPlaces->SQLCheckUp(true, false);
    FprPlace = new TComboBoxProxy(cbPlace, FPlaces->Records(), QStringLiteral("name"), QStringLiteral("place_id"), false,
                                  QString(), QString(), {});
}

TfrmLegacyAddress::~TfrmLegacyAddress()
{
    // The proxy is deleted by hand while cbPlace still exists; the child widgets go later, in the
    // base destructor. FPlaces came from the database and is left alone.
    delete FprPlace;
}

void TfrmLegacyAddress::SetupUi()
{
    setObjectName(QStringLiteral("frmAddress3"));
    setWindowTitle(QStringLiteral("Адрес"));
    resize(426, 408);
    setMinimumSize(434, 435);
    auto *root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(PageControl, 1);

    tsAddress = new QWidget;
    tsAddress->setObjectName(QStringLiteral("tsAddress"));
    auto *grid = new QGridLayout(tsAddress);
    grid->setColumnMinimumWidth(0, 90);
    grid->setColumnStretch(1, 1);
    auto line = [this](const char *AName) {
        auto *e = new QLineEdit(tsAddress);
        e->setObjectName(QString::fromLatin1(AName));
        return e;
    };
    // The last item placed in a grid line advances row, so a new line must do the same. The index
    // takes row 0, the city list 1, the house 2, the place 3, the room 4, and the remark ends at
    // 7, the row that gets the stretch.
    int row = 0;
    edIndex = line("edIndex");
    edIndex->setMaximumWidth(110);
    grid->addWidget(new QLabel(QStringLiteral("Индекс:"), tsAddress), row, 0);
    grid->addWidget(edIndex, row++, 1, Qt::AlignLeft);

    lbxAddressHierarhy = new QListWidget(tsAddress);
    lbxAddressHierarhy->setObjectName(QStringLiteral("lbxAddressHierarhy"));
    // The height follows the font: with a text height of 16 the list is at least 4 * 16 + 8 = 72
    // pixels high.
    lbxAddressHierarhy->setMinimumHeight(lbxAddressHierarhy->fontMetrics().height() * 4 + 8);
    btSelectCityStreet = new QToolButton(tsAddress);
    btSelectCityStreet->setObjectName(QStringLiteral("btSelectCityStreet"));
    btSelectCityStreet->setToolTip(QStringLiteral("Выбрать город, улицу в иерархической структуре"));
    btSelectCityStreet->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btDeleteCityStreet = new QToolButton(tsAddress);
    btDeleteCityStreet->setObjectName(QStringLiteral("btDeleteCityStreet"));
    btDeleteCityStreet->setToolTip(QStringLiteral("Очистить ссылку на город, улицу"));
    btDeleteCityStreet->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btSelectCityStreet);
    buttons->addWidget(btDeleteCityStreet);
    buttons->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Город, улица:"), tsAddress), row, 0, Qt::AlignTop);
    grid->addWidget(lbxAddressHierarhy, row, 1);
    grid->addLayout(buttons, row++, 2);

    auto *house = new QHBoxLayout;
    lblHouse = new QLabel(QStringLiteral("Дом:"), tsAddress);
    lblHouse->setObjectName(QStringLiteral("lblHouse"));
    edHouse = line("edHouse");
    edCorpus = line("edCorpus");
    edLitera = line("edLitera");
    house->addWidget(edHouse, 2);
    house->addWidget(new QLabel(QStringLiteral("Корпус:"), tsAddress));
    house->addWidget(edCorpus, 1);
    house->addWidget(new QLabel(QStringLiteral("Литера:"), tsAddress));
    house->addWidget(edLitera, 1);
    grid->addWidget(lblHouse, row, 0);
    grid->addLayout(house, row++, 1, 1, 2);

    cbPlace = new QComboBox(tsAddress);
    cbPlace->setObjectName(QStringLiteral("cbPlace"));
    grid->addWidget(new QLabel(QStringLiteral("Место:"), tsAddress), row, 0);
    grid->addWidget(cbPlace, row++, 1, 1, 2);
    lblRoom = new QLabel(QStringLiteral("Офис:"), tsAddress);
    lblRoom->setObjectName(QStringLiteral("lblRoom"));
    edRoom = line("edRoom");
    grid->addWidget(lblRoom, row, 0);
    grid->addWidget(edRoom, row++, 1, 1, 2);
    auto *separator = new QFrame(tsAddress);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    grid->addWidget(separator, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Примечание:"), tsAddress), row++, 0, 1, 3);
    mmRemark = new QPlainTextEdit(tsAddress);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    grid->addWidget(mmRemark, row, 0, 1, 3);
    grid->setRowStretch(row, 1);
    PageControl->addTab(tsAddress, QStringLiteral("Адрес"));

    tsNonStandard = new QWidget;
    tsNonStandard->setObjectName(QStringLiteral("tsNonStandard"));
    auto *v2 = new QVBoxLayout(tsNonStandard);
    mmOffice = new QPlainTextEdit(tsNonStandard);
    mmOffice->setObjectName(QStringLiteral("mmOffice"));
    v2->addWidget(mmOffice);
    PageControl->addTab(tsNonStandard, QStringLiteral("Нестандартный адрес"));

    auto *bottom = new QHBoxLayout;
    btClear = new QPushButton(QStringLiteral("Очистить"), this);
    btClear->setObjectName(QStringLiteral("btClear"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btClear);
    bottom->addStretch();
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    root->addLayout(bottom);

    connect(btOK, &QPushButton::clicked, this, Guarded([this](bool) { btOKClick(); }));
    // Cancel leaves _AddressStr as the caller set it; only btOKClick and btClearClick write to it.
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btClear, &QPushButton::clicked, this, Guarded([this](bool) { btClearClick(); }));
    connect(btSelectCityStreet, &QToolButton::clicked, this, Guarded([this](bool) { btSelectCityStreetClick(); }));
    connect(btDeleteCityStreet, &QToolButton::clicked, this, Guarded([this](bool) { btDeleteCityStreetClick(); }));
    connect(cbPlace, qOverload<int>(&QComboBox::currentIndexChanged), this, Guarded([this](int) { cbPlaceChange(); }));
    edIndex->installEventFilter(this);
}

void TfrmLegacyAddress::showEvent(QShowEvent *Event)
{
    // A dialog that is hidden and shown again keeps what the user typed, since the controls are
    // not loaded a second time.
    if (!FShown)
        swDataFormShow();
    QDialog::showEvent(Event);
}

bool TfrmLegacyAddress::eventFilter(QObject *O, QEvent *E)
{
    // Returning true swallows the event, so a refused key does not reach the field.
    if (O == edIndex && RefuseIndexKey(E))
        return true;
    return QDialog::eventFilter(O, E);
}

void TfrmLegacyAddress::swDataFormShow()
{
    FShown = true;
    const bool rw = !_ReadOnly;
    for (QWidget *w : std::initializer_list<QWidget *>{edIndex, edHouse, edCorpus, edLitera, cbPlace, edRoom,
                                                        btSelectCityStreet, btDeleteCityStreet})
        w->setEnabled(rw);
    // The memos become read-only instead of disabled, so their text can still be scrolled,
    // selected and copied.
    mmOffice->setReadOnly(_ReadOnly);
    mmRemark->setReadOnly(_ReadOnly);
    btClear->setVisible(_CanClear && rw);

    // Decoding comes before the two fallbacks below, which amend its result, and loading the
    // controls comes after them.
    TbvxAddress::Decode(_AddressStr, *FAddress);
    // A new address starts in the city of the last confirmed one.
    if (_AddressStr.isEmpty())
        FAddress->CityID = LastCity();
    // A string that decodes to nothing is kept as a free-text address rather than lost.
    const QString trimmed = Trim(_AddressStr, false);
    // Trimming first keeps a string of blanks from becoming a free-text address. Such a string
    // gets no remembered city either, because it is not empty.
    if (TbvxAddress::IsEmpty(*FAddress) && !trimmed.isEmpty())
        FAddress->NonStdAddr = trimmed;
    LoadAddressControls();
    if (_ReadOnly)
        btOK->setFocus();
    else
        edIndex->setFocus();
    if (rw && TbvxAddress::HouseIsRequired())
        AddRequiredMark(lblHouse);
}

void TfrmLegacyAddress::LoadAddressControls()
{
    const TAddress &a = *FAddress;
    edIndex->setText(a.ZipCode);
    // No place is passed as a null value, and ProxyId turns that null back into 0 when the
    // controls are stored.
    FprPlace->SetValue(a.PlaceID > 0 ? QVariant(a.PlaceID) : QVariant());
    QString whole, home, corpus, litera;
    // SplitHouse answers in one of two ways: a text to show whole in the house field, or three
    // separate parts. In the first case the other two fields are cleared, so that nothing old is
    // joined to the house on OK.
    TbvxAddress::SplitHouse(a.House, whole, home, corpus, litera);
    if (!whole.isEmpty()) {
        edHouse->setText(whole);
        edCorpus->clear();
        edLitera->clear();
    } else {
        edHouse->setText(home);
        edCorpus->setText(corpus);
        edLitera->setText(litera);
    }
    edRoom->setText(a.Room);
    mmOffice->setPlainText(a.NonStdAddr);
    mmRemark->setPlainText(a.Remark);
    // This matters beyond the display: StoreAddressControls goes by the open page, so leaving the
    // first page in front would lose the free text on OK.
    if (!a.NonStdAddr.isEmpty())
        PageControl->setCurrentWidget(tsNonStandard);
    ShowAddressHierarchy();
    // Called directly because the combo box sends no change signal when its index stays the same,
    // and the room caption also depends on _Physical.
    cbPlaceChange();
}

bool TfrmLegacyAddress::NonStandardPageActive() const
{
    return PageControl->currentWidget() == tsNonStandard;
}

void TfrmLegacyAddress::StoreAddressControls()
{
    TAddress &a = *FAddress;
    // The page shown decides: a free-text address keeps no city, street or house from the first
    // page, which exports and forms would print beside it.
    if (NonStandardPageActive()) {
        TbvxAddress::Clear(a, true);
        a.NonStdAddr = Trim(mmOffice->toPlainText(), false);
        return;
    }
    // City and street have no input field to be read back from, so they must survive this call;
    // btOKClick uses CityID afterwards.
    TbvxAddress::Clear(a, false);
    a.ZipCode = Trim(edIndex->text(), false);
    a.PlaceID = ProxyId(FprPlace);
    a.House = TbvxAddress::ConcatHouse(Trim(edHouse->text(), true), Trim(edCorpus->text(), true),
                                       Trim(edLitera->text(), true));
    a.Room = Trim(edRoom->text(), false);
    a.Remark = mmRemark->toPlainText();
}

void TfrmLegacyAddress::ShowAddressHierarchy()
{
    const TAddress &a = *FAddress;
    QString path;
    // Either id is enough to ask for the path, and a missing one is passed as null. With no ids or
    // no connection the path stays empty and the list shows its "none" line.
    if (a.CityID > 0 || a.StreetID > 0) {
        TbuDatabase *db = AddressDialogDatabase ? AddressDialogDatabase() : nullptr;
        if (db && db->DBConnection())
            path = db->DBConnection()->CallFunctionS(
                QStringLiteral("bvx_fmt.address_path(:a_city_id, :a_street_id, :a_skip_current, :a_delim)"),
                {a.CityID > 0 ? QVariant(a.CityID) : QVariant(), a.StreetID > 0 ? QVariant(a.StreetID) : QVariant(), 0,
                 QStringLiteral("\\")});
    }
    lbxAddressHierarhy->clear();
    if (path.isEmpty()) {
        lbxAddressHierarhy->addItem(QStringLiteral("( нет )"));
        return;
    }
    // Each level is indented by its depth: a path of A, B and C gives A with no leading blank, B
    // with one and C with two.
    const QStringList parts = path.split(u'\\');
    for (int k = 0; k < parts.size(); ++k)
        lbxAddressHierarhy->addItem(QString(k, u' ') + QStringLiteral("• ") + parts[k]);
}

void TfrmLegacyAddress::cbPlaceChange()
{
    // A current row alone is not enough: it must also carry a positive id, or the caption falls
    // back to the flat or office wording.
    const QString place = cbPlace->currentIndex() >= 0 && ProxyId(FprPlace) > 0 ? cbPlace->currentText() : QString();
    if (place.isEmpty()) {
        lblRoom->setText(_Physical ? QStringLiteral("Квартира:") : QStringLiteral("Офис:"));
        return;
    }
    // The caption is the place name with a capital first letter and a colon: "комната" becomes
    // "Комната:".
    lblRoom->setText(place.left(1).toUpper() + place.mid(1) + u':');
}

void TfrmLegacyAddress::btOKClick()
{
    // A read-only dialog closes without storing or encoding, so the caller's string stays exactly
    // as it was, even if encoding would write it differently.
    if (_ReadOnly) {
        accept();
        return;
    }
    setResult(0);
    // The checks below look at FAddress, not at the controls, so it has to be filled first. A
    // free-text address skips the house check and does not change the remembered city.
    StoreAddressControls();
    if (FAddress->NonStdAddr.isEmpty()) {
        if (TbvxAddress::HouseIsRequired() && FAddress->House.isEmpty())
            throw Exception(QStringLiteral("Укажите дом"));
        // LastCity reads this value back for the next new address. It is written after the house
        // check, so a refused OK does not change it.
        if (const TbvxAddressServices &s = TbvxAddress::Services(); s.Exchange && FAddress->CityID > 0)
            s.Exchange->WriteString(kSetup, kCitySetting, QString::number(FAddress->CityID));
    }
    _AddressStr = TbvxAddress::Encode(*FAddress);
    accept();
}

void TfrmLegacyAddress::btClearClick()
{
    if (ConfirmationDlg(this, QStringLiteral("Очистить адрес?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The result is an empty string with an accepted dialog, which the caller can tell from
    // Cancel. The controls are not stored, so the required house is not asked for.
    _AddressStr.clear();
    accept();
}

void TfrmLegacyAddress::btSelectCityStreetClick()
{
    if (!SelectCityStreetHook)
        return;
    // Typed values go into FAddress before the picker runs, because a successful pick reloads all
    // controls from it and would otherwise wipe them. The button sits on the first page, so the
    // free-text branch is not taken here.
    StoreAddressControls();
    if (SelectCityStreetHook(this, *FAddress))
        LoadAddressControls();
}

void TfrmLegacyAddress::btDeleteCityStreetClick()
{
    FAddress->CityID = 0;
    FAddress->StreetID = 0;
    lbxAddressHierarhy->clear();
    lbxAddressHierarhy->addItem(QStringLiteral("( нет )"));
    // The index is cleared along with the city and street, while house, place and room stay.
    // ZipCode itself needs no reset, as it is read from this field when the controls are stored.
    edIndex->clear();
}
