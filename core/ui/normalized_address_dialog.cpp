// The address dialog of normalized addresses.
#include "ui/normalized_address_dialog.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/address_dialog.h"
#include "ui/application.h"
#include "ui/cities_streets_select.h"
#include "ui/combo_proxy.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

std::function<bool(QWidget *, TAddress &)> SelectCityStreetHook = [](QWidget *AOwner, TAddress &Addr) {
    return SelectCityStreet(AOwner, Addr);
};
std::function<bool(QWidget *, TAddress &)> SelectFiasAddressHook;

namespace {

const QString kSetup = QStringLiteral("setup");

// Blanks, control characters and no-break spaces go from both ends.
QString TrimAll(const QString &S)
{
    qsizetype b = 0, e = S.size();
    auto blank = [](QChar c) { return c.unicode() <= 32 || c == QChar(0x00A0); };
    while (b < e && blank(S[b]))
        ++b;
    while (e > b && blank(S[e - 1]))
        --e;
    return S.mid(b, e - b);
}

qint64 ReadSetting(const QString &Name)
{
    const TbvxAddressServices &s = TbvxAddress::Services();
    if (!s.Exchange)
        return 0;
    bool ok = false;
    const qint64 v = s.Exchange->ReadString(kSetup, Name, QString()).toLongLong(&ok);
    return ok ? v : 0;
}

void WriteSetting(const QString &Name, qint64 Value)
{
    // An empty value reads back as 0, as a removed one does.
    if (const TbvxAddressServices &s = TbvxAddress::Services(); s.Exchange)
        s.Exchange->WriteString(kSetup, Name, Value > 0 ? QString::number(Value) : QString());
}

qint64 ProxyId(TComboBoxProxy *P)
{
    const QVariant v = P->Value();
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

void SelectId(TComboBoxProxy *P, qint64 Id)
{
    P->SetValue(Id > 0 ? QVariant(Id) : QVariant());
}

QLabel *HintLabel(QWidget *Parent, const char *Name, const QFont &Base)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    QFont f = Base;
    f.setPointSizeF(Base.pointSizeF() * 10 / 12);
    l->setFont(f);
    l->hide();
    return l;
}

void SetHint(QLabel *L, bool Visible, const QString &Text, bool Good)
{
    L->setVisible(Visible);
    L->setText(Text);
    L->setStyleSheet(Good ? QStringLiteral("color: green") : QStringLiteral("color: red"));
}

} // namespace

TfrmNormalizedAddress::TfrmNormalizedAddress(QWidget *Parent) : QDialog(Parent), FAddress(std::make_unique<TAddress>())
{
    SetupUi();
    const bool fias = TbvxAddress::AddressesUseFias() && SelectFiasAddressHook;
    btSelectFromFias->setVisible(fias);
    btSelectCityStreet->setVisible(!(fias && TbvxAddress::AddressesUseFiasOnly()) && SelectCityStreetHook);

    TbuDatabase *db = AddressDialogDatabase ? AddressDialogDatabase() : nullptr;
    if (!db)
        throw Exception(QStringLiteral("Адрес: справочники адресов недоступны"));
    FPlaces = db->GetContainer(QStringLiteral("place_types"));
    FHouseTypes = db->GetContainer(QStringLiteral("house_types"));
    FPlaces->SQLCheckUp(true, false);
    FHouseTypes->SQLCheckUp(true, false);
    FprPlace = new TComboBoxProxy(cbPlace, FPlaces->Records(), QStringLiteral("name"), QStringLiteral("place_id"), false,
                                  QString(), QString(), {});
    auto group = [this](int AGroup) {
        const QVariant g(AGroup);
        auto f = FHouseTypes->CreateFilter(QStringLiteral("group_id"), TbuValues(&g, 1));
        f->FullReindex();
        return f;
    };
    FrsHouseTypes1 = group(1);
    FrsHouseTypes2 = group(2);
    FrsHouseTypes3 = group(3);
    auto proxy = [](QComboBox *C, TbuRecordsFilter *F) {
        return new TComboBoxProxy(C, F, QStringLiteral("name"), QStringLiteral("house_type_id"), false, QString(),
                                  QString(), {});
    };
    FprHT1 = proxy(cbHouseType1, FrsHouseTypes1.get());
    FprHT2 = proxy(cbHouseType2, FrsHouseTypes2.get());
    FprHT3 = proxy(cbHouseType3, FrsHouseTypes3.get());
}

TfrmNormalizedAddress::~TfrmNormalizedAddress()
{
    // The proxies listen to the filters: they go first.
    delete FprPlace;
    delete FprHT1;
    delete FprHT2;
    delete FprHT3;
}

void TfrmNormalizedAddress::SetupUi()
{
    setObjectName(QStringLiteral("frmAddress5"));
    setWindowTitle(QStringLiteral("Адрес"));
    resize(426, 537);
    setMinimumWidth(434);
    auto *root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(PageControl, 1);

    tsAddress = new QWidget;
    tsAddress->setObjectName(QStringLiteral("tsAddress"));
    auto *page = new QVBoxLayout(tsAddress);
    auto panel = [&](const char *AName) {
        auto *w = new QWidget(tsAddress);
        w->setObjectName(QString::fromLatin1(AName));
        auto *g = new QGridLayout(w);
        g->setContentsMargins(0, 2, 0, 2);
        g->setColumnMinimumWidth(0, 90);
        g->setColumnStretch(1, 1);
        w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        page->addWidget(w);
        return g;
    };
    auto line = [&](QWidget *AParent, const char *AName) {
        auto *e = new QLineEdit(AParent);
        e->setObjectName(QString::fromLatin1(AName));
        return e;
    };
    auto combo = [&](QWidget *AParent, const char *AName) {
        auto *c = new QComboBox(AParent);
        c->setObjectName(QString::fromLatin1(AName));
        return c;
    };

    QGridLayout *g = panel("pnlIndex");
    pnlIndex = g->parentWidget();
    edIndex = line(pnlIndex, "edIndex");
    edIndex->setMaximumWidth(110);
    g->addWidget(new QLabel(QStringLiteral("Индекс:"), pnlIndex), 0, 0);
    g->addWidget(edIndex, 0, 1, Qt::AlignLeft);
    lblPostalCodeIsFias = HintLabel(pnlIndex, "lblPostalCodeIsFias", font());
    g->addWidget(lblPostalCodeIsFias, 1, 1);

    g = panel("pnlCityStreet");
    pnlCityStreet = g->parentWidget();
    lbxAddressHierarhy = new QListWidget(pnlCityStreet);
    lbxAddressHierarhy->setObjectName(QStringLiteral("lbxAddressHierarhy"));
    lbxAddressHierarhy->setFixedHeight(lbxAddressHierarhy->fontMetrics().height() * 4 + 8);
    btSelectCityStreet = new QToolButton(pnlCityStreet);
    btSelectCityStreet->setObjectName(QStringLiteral("btSelectCityStreet"));
    btSelectCityStreet->setToolTip(QStringLiteral("Выбрать город, улицу в иерархической структуре"));
    btSelectCityStreet->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btSelectFromFias = new QToolButton(pnlCityStreet);
    btSelectFromFias->setObjectName(QStringLiteral("btSelectFromFias"));
    btSelectFromFias->setToolTip(QStringLiteral("Выбрать (ФИАС)..."));
    btSelectFromFias->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btSelectCityStreet);
    buttons->addWidget(btSelectFromFias);
    buttons->addStretch();
    auto *lblCity = new QLabel(QStringLiteral("Город, улица:"), pnlCityStreet);
    g->addWidget(lblCity, 0, 0, Qt::AlignTop);
    g->addWidget(lbxAddressHierarhy, 0, 1);
    g->addLayout(buttons, 0, 2);
    lblCityStreetIsFias = HintLabel(pnlCityStreet, "lblCityStreetIsFias", font());
    g->addWidget(lblCityStreetIsFias, 1, 1, 1, 2);

    g = panel("pnlCustomHome");
    pnlCustomHome = g->parentWidget();
    auto *lblCustomHome = new QLabel(QStringLiteral("Дом:"), pnlCustomHome);
    lblCustomHome->setToolTip(QStringLiteral("Дом в свободной форме"));
    edCustomHome = line(pnlCustomHome, "edCustomHome");
    g->addWidget(lblCustomHome, 0, 0);
    g->addWidget(edCustomHome, 0, 1);

    g = panel("pnlHouse");
    pnlHouse = g->parentWidget();
    cbHouseType1 = combo(pnlHouse, "cbHouseType1");
    cbHouseType2 = combo(pnlHouse, "cbHouseType2");
    cbHouseType3 = combo(pnlHouse, "cbHouseType3");
    edHouse = line(pnlHouse, "edHouse");
    edCorpus = line(pnlHouse, "edCorpus");
    edLitera = line(pnlHouse, "edLitera");
    int row = 0;
    for (auto [c, e] : {std::pair{cbHouseType1, edHouse}, std::pair{cbHouseType2, edCorpus}, std::pair{cbHouseType3, edLitera}}) {
        c->setMinimumWidth(90);
        g->addWidget(c, row, 0);
        g->addWidget(e, row++, 1);
    }
    lblHouseIsFias = HintLabel(pnlHouse, "lblHouseIsFias", font());
    g->addWidget(lblHouseIsFias, row, 1);

    g = panel("pnlPlace");
    pnlPlace = g->parentWidget();
    cbPlace = combo(pnlPlace, "cbPlace");
    lblRoom = new QLabel(QStringLiteral("Офис:"), pnlPlace);
    lblRoom->setObjectName(QStringLiteral("lblRoom"));
    edRoom = line(pnlPlace, "edRoom");
    g->addWidget(new QLabel(QStringLiteral("Место:"), pnlPlace), 0, 0);
    g->addWidget(cbPlace, 0, 1);
    g->addWidget(lblRoom, 1, 0);
    g->addWidget(edRoom, 1, 1);
    auto *separator = new QFrame(pnlPlace);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    g->addWidget(separator, 2, 0, 1, 2);

    auto *remark = new QWidget(tsAddress);
    remark->setObjectName(QStringLiteral("pnlRemark"));
    pnlRemark = remark;
    auto *rv = new QVBoxLayout(remark);
    rv->setContentsMargins(0, 2, 0, 0);
    rv->addWidget(new QLabel(QStringLiteral("Примечание:"), remark));
    mmRemark = new QPlainTextEdit(remark);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    mmRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rv->addWidget(mmRemark);
    page->addWidget(remark, 1);
    PageControl->addTab(tsAddress, QStringLiteral("Адрес"));

    tsNonStandard = new QWidget;
    tsNonStandard->setObjectName(QStringLiteral("tsNonStandard"));
    auto *v2 = new QVBoxLayout(tsNonStandard);
    mmOffice = new QPlainTextEdit(tsNonStandard);
    mmOffice->setObjectName(QStringLiteral("mmOffice"));
    mmOffice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v2->addWidget(mmOffice);
    PageControl->addTab(tsNonStandard, QStringLiteral("Нестандартный адрес"));

    auto *bottom = new QHBoxLayout;
    btClear = new QPushButton(QStringLiteral("Очистить"), this);
    btClear->setObjectName(QStringLiteral("btClear"));
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btClear);
    bottom->addWidget(lblInfo, 1);
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    root->addLayout(bottom);

    connect(btOK, &QPushButton::clicked, this, Guarded([this](bool) { btOKClick(); }));
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btClear, &QPushButton::clicked, this, Guarded([this](bool) { btClearClick(); }));
    connect(btSelectCityStreet, &QToolButton::clicked, this, Guarded([this](bool) { btSelectCityStreetClick(); }));
    connect(btSelectFromFias, &QToolButton::clicked, this, Guarded([this](bool) { btSelectFromFiasClick(); }));
    connect(cbPlace, qOverload<int>(&QComboBox::currentIndexChanged), this, Guarded([this](int) { cbPlaceChange(); }));
    for (QLineEdit *e : {edIndex, edHouse, edCorpus, edLitera, edCustomHome})
        connect(e, &QLineEdit::textChanged, this, Guarded([this](const QString &) { edIndexChange(); }));
    for (QComboBox *c : {cbHouseType1, cbHouseType2, cbHouseType3})
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, Guarded([this](int) { edIndexChange(); }));
    edIndex->installEventFilter(this);
}

void TfrmNormalizedAddress::showEvent(QShowEvent *Event)
{
    if (!FShown)
        FormShow();
    QDialog::showEvent(Event);
}

void TfrmNormalizedAddress::FormShow()
{
    FShown = true;
    const bool rw = !_ReadOnly;
    for (QWidget *w : std::initializer_list<QWidget *>{edIndex, edHouse, edCorpus, edLitera, cbPlace, edRoom, edCustomHome,
                                                        cbHouseType1, cbHouseType2, cbHouseType3, btSelectCityStreet,
                                                        btSelectFromFias})
        w->setEnabled(rw);
    mmOffice->setReadOnly(_ReadOnly);
    mmRemark->setReadOnly(_ReadOnly);
    btClear->setVisible(_CanClear && rw);

    TbvxAddress::Clear(*FAddress, true);
    if (!_AddressStr.isEmpty())
        TbvxAddress::Decode(_AddressStr, *FAddress);
    if (DM && DM->DebugEnabled()) {
        lblInfo->setText(FAddress->AddressId > 0 ? QString::number(FAddress->AddressId) : QString());
        lblInfo->setToolTip(QStringLiteral("addresses.address_id -> ") + _TargetTableFieldName);
    }
    // A string that decodes to nothing is kept as a free-text address rather than lost; an id
    // without a row is no such text (Decode has reported it).
    const QString trimmed = TrimAll(_AddressStr);
    qint64 id = 0;
    const bool missingId = TbvxAddress::TryStrToAddressId(_AddressStr, id) && TbvxAddress::AddressesNormalized();
    if (TbvxAddress::IsEmpty(*FAddress) && !trimmed.isEmpty() && !missingId)
        FAddress->NonStdAddr = trimmed;
    if (_IsShort) {
        pnlIndex->hide();
        pnlCityStreet->hide();
        pnlHouse->hide();
        pnlCustomHome->hide();
        PageControl->setTabVisible(PageControl->indexOf(tsNonStandard), false);
    }
    LoadAddressControls();
    if (_ReadOnly)
        btOK->setFocus();
    else if (edIndex->isVisibleTo(this))
        edIndex->setFocus();
    // Panels hidden here leave no gap, also in a picture taken before the next event loop turn.
    tsAddress->layout()->activate();
    layout()->activate();
    if (_IsShort) {
        // The form keeps only the height its remaining panels need.
        mmRemark->setMinimumHeight(mmRemark->fontMetrics().height() * 4);
        resize(width(), minimumSizeHint().height() + mmRemark->fontMetrics().height() * 2);
    }
    layout()->activate();
    setMinimumHeight(minimumSizeHint().height());
}

bool TfrmNormalizedAddress::NonStandardPageActive() const
{
    return !_IsShort && PageControl->currentWidget() == tsNonStandard;
}

void TfrmNormalizedAddress::LoadAddressControls()
{
    FLoading = true;
    const TAddress &a = *FAddress;
    edIndex->setText(a.ZipCode.isEmpty() ? a.FiasPostalCode : a.ZipCode);
    ShowAddressHierarchy();

    THouseRec hr = a.HouseRec.IsClear() ? a.FiasHouseRec : a.HouseRec;
    auto defaultType = [](qint64 AType, int APart, TbuRecordsFilter *AGroup, TbuDataContainer *ATypes) -> qint64 {
        if (AType > 0)
            return AType;
        if (const qint64 stored = ReadSetting(QStringLiteral("addr_def_ht%1").arg(APart)); stored > 0)
            return stored;
        static const char *names[] = {"Дом", "Корпус", "Литер"};
        TbuField *name = ATypes->FieldByName(u"name");
        TbuField *id = ATypes->FieldByName(u"house_type_id");
        for (int i = 0; i < AGroup->Count(); ++i)
            if (name->AsString(AGroup->At(i)) == QString::fromUtf8(names[APart - 1]))
                return static_cast<qint64>(id->GetAsInteger(AGroup->At(i)));
        return 0;
    };
    QString custom;
    if (hr.IsClear()) {
        QString home, corpus, litera;
        TbvxAddress::SplitHouse(a.House.isEmpty() ? a.FiasHouse : a.House, custom, home, corpus, litera);
        hr.HN1 = home;
        hr.HN2 = corpus;
        hr.HN3 = litera;
    }
    hr.HT1 = defaultType(hr.HT1, 1, FrsHouseTypes1.get(), FHouseTypes);
    hr.HT2 = defaultType(hr.HT2, 2, FrsHouseTypes2.get(), FHouseTypes);
    hr.HT3 = defaultType(hr.HT3, 3, FrsHouseTypes3.get(), FHouseTypes);
    FCustomHouse = !custom.isEmpty();
    pnlCustomHome->setVisible(FCustomHouse && !_IsShort);
    edCustomHome->setText(custom);
    SelectId(FprHT1, hr.HT1);
    edHouse->setText(hr.HN1);
    SelectId(FprHT2, hr.HT2);
    edCorpus->setText(hr.HN2);
    SelectId(FprHT3, hr.HT3);
    edLitera->setText(hr.HN3);

    SelectId(FprPlace, a.PlaceID);
    edRoom->setText(a.Room);
    mmRemark->setPlainText(a.Remark);
    mmOffice->setPlainText(a.NonStdAddr);
    if (!_IsShort && !TrimAll(a.NonStdAddr).isEmpty())
        PageControl->setCurrentWidget(tsNonStandard);
    FLoading = false;
    cbPlaceChange();
    UpdateFiasHints();
}

void TfrmNormalizedAddress::StoreAddressControls()
{
    TAddress &a = *FAddress;
    if (NonStandardPageActive()) {
        TbvxAddress::Clear(a, true);
        a.NonStdAddr = TrimAll(mmOffice->toPlainText());
        return;
    }
    // The short form has no free-text page: a free-text address keeps its text.
    const QString nonStd = _IsShort ? a.NonStdAddr : QString();
    TbvxAddress::Clear(a, false);
    a.NonStdAddr = nonStd;
    a.ZipCode = TrimAll(edIndex->text());
    if (a.ZipCode == a.FiasPostalCode)
        a.ZipCode.clear(); // the FIAS index applies; only another one is kept
    struct Part
    {
        TComboBoxProxy *Proxy;
        QComboBox *Combo;
        QLineEdit *Edit;
        qint64 *Type;
        QString *Number;
    };
    const Part parts[] = {{FprHT1, cbHouseType1, edHouse, &a.HouseRec.HT1, &a.HouseRec.HN1},
                          {FprHT2, cbHouseType2, edCorpus, &a.HouseRec.HT2, &a.HouseRec.HN2},
                          {FprHT3, cbHouseType3, edLitera, &a.HouseRec.HT3, &a.HouseRec.HN3}};
    QStringList house;
    for (int i = 0; i < 3; ++i) {
        const Part &p = parts[i];
        *p.Number = TrimAll(p.Edit->text());
        const qint64 type = ProxyId(p.Proxy);
        *p.Type = type > 0 && !p.Number->isEmpty() ? type : 0;
        WriteSetting(QStringLiteral("addr_def_ht%1").arg(i + 1), *p.Type);
        if (!p.Number->isEmpty())
            house << (*p.Type > 0 ? p.Combo->currentText() + u' ' + *p.Number : *p.Number);
    }
    // The free-form house also when the short form hides its panel.
    a.House = FCustomHouse ? TrimAll(edCustomHome->text()) : house.join(QStringLiteral(", "));
    if (!a.FiasAOGuid.isEmpty() && !a.FiasHouseGuid.isEmpty() && a.HouseRec == a.FiasHouseRec) {
        // The FIAS house alone is stored.
        a.House.clear();
        a.HouseRec.Clear();
    }
    a.PlaceID = ProxyId(FprPlace);
    a.Room = TrimAll(edRoom->text());
    a.Remark = mmRemark->toPlainText();
}

void TfrmNormalizedAddress::ShowAddressHierarchy()
{
    const TAddress &a = *FAddress;
    QString path = a.CityStreetDisplayName;
    if (path.isEmpty() && (a.CityID > 0 || a.StreetID > 0)) {
        TbuDatabase *db = AddressDialogDatabase ? AddressDialogDatabase() : nullptr;
        if (db && db->DBConnection())
            path = db->DBConnection()->CallFunctionS(
                QStringLiteral("bvx_fmt.address_path(:a_city_id, :a_street_id, :a_skip_current, :a_delim)"),
                {a.CityID > 0 ? QVariant(a.CityID) : QVariant(), a.StreetID > 0 ? QVariant(a.StreetID) : QVariant(), 0,
                 QStringLiteral(",")});
    }
    lbxAddressHierarhy->clear();
    if (path.isEmpty()) {
        lbxAddressHierarhy->addItem(QStringLiteral("( нет )"));
        return;
    }
    const QStringList parts = path.split(u',');
    for (int k = 0; k < parts.size(); ++k)
        lbxAddressHierarhy->addItem(QString(k, u' ') + QStringLiteral("• ") + parts[k].trimmed());
}

void TfrmNormalizedAddress::UpdateFiasHints()
{
    const TAddress &a = *FAddress;
    const bool fias = TbvxAddress::AddressesUseFias() && !a.FiasAOGuid.isEmpty();
    const QString index = TrimAll(edIndex->text());
    if (index != a.FiasPostalCode)
        SetHint(lblPostalCodeIsFias, fias, QStringLiteral("Индекс по ФИАС: ") + a.FiasPostalCode, false);
    else
        SetHint(lblPostalCodeIsFias, fias, QStringLiteral("Индекс по ФИАС"), true);
    SetHint(lblCityStreetIsFias, fias, QStringLiteral("Объект по ФИАС: ") + a.FiasAOGuid, true);
    THouseRec shown;
    shown.HT1 = ProxyId(FprHT1);
    shown.HN1 = TrimAll(edHouse->text());
    shown.HT2 = ProxyId(FprHT2);
    shown.HN2 = TrimAll(edCorpus->text());
    shown.HT3 = ProxyId(FprHT3);
    shown.HN3 = TrimAll(edLitera->text());
    const bool house = fias && !a.FiasHouseGuid.isEmpty();
    if (shown == a.FiasHouseRec)
        SetHint(lblHouseIsFias, house, QStringLiteral("Дом по ФИАС: ") + a.FiasHouseGuid, true);
    else
        SetHint(lblHouseIsFias, house, QStringLiteral("Дом по ФИАС: ") + a.FiasHouse, false);
}

void TfrmNormalizedAddress::cbPlaceChange()
{
    if (FLoading)
        return;
    TbuRecord r = FprPlace->SelRecord();
    if (!r || ProxyId(FprPlace) <= 0) {
        lblRoom->setText(_Physical ? QStringLiteral("Квартира:") : QStringLiteral("Офис:"));
        return;
    }
    QString name = FPlaces->FieldByName(u"name")->AsString(r);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    lblRoom->setText(name + u':');
}

void TfrmNormalizedAddress::edIndexChange()
{
    if (!FLoading)
        UpdateFiasHints();
}

bool TfrmNormalizedAddress::eventFilter(QObject *O, QEvent *E)
{
    if (O == edIndex && RefuseIndexKey(E))
        return true;
    return QDialog::eventFilter(O, E);
}

void TfrmNormalizedAddress::btOKClick()
{
    if (_ReadOnly) {
        accept();
        return;
    }
    setResult(0);
    StoreAddressControls();
    // Encode may fail in the database: the dialog then stays open with what was typed.
    _AddressStr = TbvxAddress::Encode(*FAddress);
    accept();
}

void TfrmNormalizedAddress::btClearClick()
{
    if (ConfirmationDlg(this, QStringLiteral("Очистить адрес?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    _AddressStr.clear();
    accept();
}

void TfrmNormalizedAddress::btSelectCityStreetClick()
{
    if (!SelectCityStreetHook)
        return;
    StoreAddressControls();
    if (!SelectCityStreetHook(this, *FAddress))
        return;
    // The system's own directories replace the FIAS link; its house parts may still prefill.
    TAddress &a = *FAddress;
    a.FiasAOGuid.clear();
    a.FiasAOIds.clear();
    a.FiasHouseGuid.clear();
    a.FiasHouseId.clear();
    a.FiasPostalCode.clear();
    a.FiasHouse.clear();
    a.CityStreetDisplayName.clear();
    LoadAddressControls();
}

void TfrmNormalizedAddress::btSelectFromFiasClick()
{
    if (!SelectFiasAddressHook)
        return;
    StoreAddressControls();
    if (SelectFiasAddressHook(this, *FAddress))
        LoadAddressControls();
}
