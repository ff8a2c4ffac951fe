// The copy dialog (see the header).
#include "clientcard/contract_copy.h"
#include "clientcard/data/contract_data.h"

#include "clientcard/contracts_list_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QDate kNoDate(1899, 12, 30);
const QString kSetup = QStringLiteral("setup");
const QString kLoginHint = QStringLiteral("Добавление к логину www-пользователя при копировании ");

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

} // namespace

// ---------------------------------------------------------------- the target tree

TframeSelectCopyTarget::TframeSelectCopyTarget(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameSelectServiceSP1"_qs);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(u"Поиск клиента:"_qs, this));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(u"edSearch"_qs);
    edSearch->setToolTip(u"Код или наименование клиента; * и ? - символы подстановки"_qs);
    h->addWidget(edSearch, 1);
    v->addLayout(h);
    tvTargets = new QTreeWidget(this);
    tvTargets->setObjectName(u"tvTargets"_qs);
    tvTargets->setHeaderLabels({u"Клиент / договор"_qs, u"Период"_qs});
    tvTargets->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvTargets->header()->setStretchLastSection(false);
    tvTargets->setColumnWidth(1, 170);
    v->addWidget(tvTargets, 1);
    connect(tvTargets, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *I) { ItemChanged(I); });
}

void TframeSelectCopyTarget::AddClient(qint64 ClientId, const QString &Text)
{
    FChanging = true;
    auto *item = new QTreeWidgetItem(tvTargets, {Text});
    item->setData(0, Qt::UserRole, ClientId);
    if (FMode == smClient) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    } else {
        for (const TContractChoiceRow &row : TContractData::ContractsOf(Conn(), ClientId)) {
            auto *c = new QTreeWidgetItem(item, {row.Ident, row.Period});
            c->setData(0, Qt::UserRole, row.Id);
            c->setFlags(c->flags() | Qt::ItemIsUserCheckable);
            c->setCheckState(0, Qt::Unchecked);
        }
        item->setExpanded(true);
    }
    FChanging = false;
}

void TframeSelectCopyTarget::Search()
{
    const QString text = edSearch->text().trimmed();
    tvTargets->clear();
    if (text.isEmpty())
        return;
    const QList<TClientChoiceRow> found = TContractData::FindClients(Conn(), MakeSearchLikePattern(text));
    for (const TClientChoiceRow &row : found)
        AddClient(row.Id, row.Text);
}

void TframeSelectCopyTarget::CheckId(qint64 Id)
{
    if (Id == 0)
        return;
    TClientChoiceRow found;
    if (!TContractData::ClientOf(Conn(), FMode == smClient, Id, found))
        return;
    const qint64 client = found.Id;
    const QString text = found.Text;
    tvTargets->clear();
    AddClient(client, text);
    QTreeWidgetItem *top = tvTargets->topLevelItem(0);
    QTreeWidgetItem *target = top;
    if (FMode != smClient) {
        target = nullptr;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->data(0, Qt::UserRole).toLongLong() == Id)
                target = top->child(i);
    }
    if (target) {
        target->setCheckState(0, Qt::Checked);
        tvTargets->setCurrentItem(target);
    }
}

QList<qint64> TframeSelectCopyTarget::CheckedIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(tvTargets); *it; ++it)
        if (((*it)->flags() & Qt::ItemIsUserCheckable) && (*it)->checkState(0) == Qt::Checked)
            ids << (*it)->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TframeSelectCopyTarget::ItemChanged(QTreeWidgetItem *Item)
{
    // One target: checking an item clears the others.
    if (FChanging || Item->checkState(0) != Qt::Checked)
        return;
    FChanging = true;
    for (QTreeWidgetItemIterator it(tvTargets); *it; ++it)
        if (*it != Item && ((*it)->flags() & Qt::ItemIsUserCheckable))
            (*it)->setCheckState(0, Qt::Unchecked);
    FChanging = false;
}

// ---------------------------------------------------------------- the dialog

TfrmCopySrvGroup::TfrmCopySrvGroup(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmCopySrvGroup"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    BuildUi();
}

TfrmCopySrvGroup::~TfrmCopySrvGroup() = default;

void TfrmCopySrvGroup::BuildUi()
{
    frameSelectServiceSP1 = new TframeSelectCopyTarget(tsMain);
    static_cast<QVBoxLayout *>(tsMain->layout())->addWidget(frameSelectServiceSP1, 1);
    frameSelectServiceSP1->edSearch->installEventFilter(this);

    TntTabSheet1 = new QWidget(PageControl);
    TntTabSheet1->setObjectName(u"TntTabSheet1"_qs);
    PageControl->addTab(TntTabSheet1, u"Опции"_qs);
    auto *v = new QVBoxLayout(TntTabSheet1);
    auto check = [this](QWidget *P, QCheckBox *&B, const char *Name, const QString &Caption, const QString &Hint, int Tag) {
        B = new QCheckBox(Caption, P);
        B->setObjectName(QString::fromLatin1(Name));
        B->setToolTip(Hint);
        B->setProperty("tag", Tag);
        connect(B, &QCheckBox::clicked, this, [this] { GuardedCall([this] { ApplyControlRules(); }); });
        return B;
    };
    auto webUsers = [this](QWidget *P, QComboBox *&C, const char *Name, const QString &Hint) {
        C = new QComboBox(P);
        C->setObjectName(QString::fromLatin1(Name));
        C->addItems({u"Копировать"_qs, u"Перенести"_qs});
        C->setCurrentIndex(-1);
        C->setToolTip(Hint);
        C->installEventFilter(this);
        connect(C, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { ApplyControlRules(); }); });
    };
    {
        auto *h = new QHBoxLayout;
        lblCloseDate = new QLabel(u"Дата закрытия:"_qs, TntTabSheet1);
        lblCloseDate->setObjectName(u"lblCloseDate"_qs);
        edCloseDate = new QDateEdit(TntTabSheet1);
        edCloseDate->setObjectName(u"edCloseDate"_qs);
        edCloseDate->setCalendarPopup(true);
        edCloseDate->setMinimumDate(kNoDate);
        edCloseDate->setSpecialValueText(u" "_qs);
        edCloseDate->setDate(kNoDate);
        h->addWidget(lblCloseDate);
        h->addWidget(edCloseDate);
        h->addStretch(1);
        v->addLayout(h);
    }
    gbServiceGroup = new QGroupBox(u"Группа услуг"_qs, TntTabSheet1);
    gbServiceGroup->setObjectName(u"gbServiceGroup"_qs);
    {
        auto *g = new QGridLayout(gbServiceGroup);
        lblSrvGroupSuf = new QLabel(u"Суффикс имен групп услуг:"_qs, gbServiceGroup);
        edSrvGroupSuf = new QLineEdit(gbServiceGroup);
        edSrvGroupSuf->setObjectName(u"edSrvGroupSuf"_qs);
        edSrvGroupSuf->setToolTip(u"Добавление к имени новой группы услуг верхнего уровня (без родительской)"_qs);
        g->addWidget(lblSrvGroupSuf, 0, 0);
        g->addWidget(edSrvGroupSuf, 0, 1);
        g->addWidget(check(gbServiceGroup, chbCheckExists, "chbCheckExists", u"проверять уникальность гр. услуг"_qs,
                           u"проверять, есть ли такая группа уже в новом договоре"_qs, -1),
                     0, 2);
        lblWWWUsersSG = new QLabel(u"www-пользователи:"_qs, gbServiceGroup);
        webUsers(gbServiceGroup, cbWWWUsersActionSG, "cbWWWUsersActionSG", u"действия с www-пользователями гр. услуг"_qs);
        lblLoginSuffSG = new QLabel(u"Суффикс логина:"_qs, gbServiceGroup);
        edLoginSuffixSG = new QLineEdit(gbServiceGroup);
        edLoginSuffixSG->setObjectName(u"edLoginSuffixSG"_qs);
        edLoginSuffixSG->setToolTip(kLoginHint);
        g->addWidget(lblWWWUsersSG, 1, 0);
        g->addWidget(cbWWWUsersActionSG, 1, 1);
        g->addWidget(lblLoginSuffSG, 2, 0);
        g->addWidget(edLoginSuffixSG, 2, 1);
        g->addWidget(check(gbServiceGroup, chbCloseSrvGroup, "chbCloseSrvGroup", u"Закрыть группу услуг"_qs,
                           u"Закрыть старую группу услуг и услуги\\ресурсы датой закрытия  и открыть новую группу услуг на день позже"_qs, 6),
                     3, 0, 1, 2);
        g->addWidget(check(gbServiceGroup, chbCopyClosedSrvGroupParams, "chbCopyClosedSrvGroupParams",
                           u"Копировать закрытые параметры"_qs,
                           u"Копировать закрытые дополнительные параметры (с ненулевой датой окончания или меньшей даты закрытия)"_qs, 8),
                     3, 2);
        connect(chbCloseSrvGroup, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chbCloseSrvGroupClick(); }); });
    }
    v->addWidget(gbServiceGroup);
    auto *h2 = new QHBoxLayout;
    gbServices = new QGroupBox(u"Услуги"_qs, TntTabSheet1);
    gbServices->setObjectName(u"gbServices"_qs);
    {
        auto *g = new QVBoxLayout(gbServices);
        g->addWidget(check(gbServices, chbCloseServices, "chbCloseServices", u"Закрыть услуги"_qs,
                           u"Закрыть услуги в текущей группе услуг"_qs, -1));
        g->addWidget(check(gbServices, chbOnlyActiveSrv, "chbOnlyActiveSrv", u"Копировать только активные услуги"_qs,
                           u"Копировать только активные услуги (с нулевой датой окончания или большей или равной дате закрытия)"_qs, -1));
        g->addStretch(1);
    }
    h2->addWidget(gbServices, 1);
    gbWires = new QGroupBox(u"Ресурсы"_qs, TntTabSheet1);
    gbWires->setObjectName(u"gbWires"_qs);
    {
        auto *g = new QGridLayout(gbWires);
        g->addWidget(check(gbWires, chbCloseWires, "chbCloseWires", u"Закрыть ресурсы"_qs,
                           u"Закрыть ресурсы в текущей группе услуг"_qs, 7),
                     0, 0, 1, 2);
        g->addWidget(check(gbWires, chbMoveResources, "chbMoveResources", u"Перенести ресурсы"_qs, QString(), -1), 1, 0, 1, 2);
        g->addWidget(check(gbWires, chbMoveCdrs, "chbMoveCdrs", u"Перенести трафик и перебилить"_qs, QString(), -1), 2, 0, 1, 2);
        chbMoveCdrs->setChecked(true);
        lblWWWUsersW = new QLabel(u"www-пользователи:"_qs, gbWires);
        webUsers(gbWires, cbWWWUsersActionW, "cbWWWUsersActionW", u"действия с www-пользователями ресурса"_qs);
        lblLoginSuffW = new QLabel(u"Суффикс логина:"_qs, gbWires);
        edLoginSuffixW = new QLineEdit(gbWires);
        edLoginSuffixW->setObjectName(u"edLoginSuffixW"_qs);
        edLoginSuffixW->setToolTip(kLoginHint);
        g->addWidget(lblWWWUsersW, 3, 0);
        g->addWidget(cbWWWUsersActionW, 3, 1);
        g->addWidget(lblLoginSuffW, 4, 0);
        g->addWidget(edLoginSuffixW, 4, 1);
    }
    h2->addWidget(gbWires, 1);
    v->addLayout(h2);
    gbCopyOptions = new QGroupBox(u"Доп. опции копирования"_qs, TntTabSheet1);
    gbCopyOptions->setObjectName(u"gbCopyOptions"_qs);
    {
        auto *g = new QVBoxLayout(gbCopyOptions);
        g->addWidget(check(gbCopyOptions, chbCopyClosedWires, "chbCopyClosedWires", u"Копировать закрытые ресурсы"_qs,
                           u"Копировать закрытые ресурсы (с ненулевой датой окончания или меньшей даты закрытия)"_qs, 3));
        g->addWidget(check(gbCopyOptions, chbCopyLockedServices, "chbCopyLockedServices", u"Копировать блокировки услуг"_qs,
                           u"Копировать блокировки услуг, пересекающиеся с периодом действия нового договора"_qs, 0));
    }
    v->addWidget(gbCopyOptions);
    v->addStretch(1);
    setMinimumSize(674, 473);
    resize(674, 520);
}

void TfrmCopySrvGroup::SetMode(TClientSelectObject V)
{
    FMode = V;
    frameSelectServiceSP1->SetMode(V);
    LoadSavedState();
}

void TfrmCopySrvGroup::LoadSavedState()
{
    TGlobalConfig *cfg = GlobalConfig();
    const QString s = SectionName();
    FOptions = cfg->ReadInteger(s, u"options"_qs, int(FOptions));
    edLoginSuffixSG->setText(cfg->ReadString(s, u"edLoginSuffixSG"_qs, u"1"_qs));
    edLoginSuffixW->setText(cfg->ReadString(s, u"edLoginSuffixW"_qs, u"1"_qs));
    FSaveWWWUsersCopyOptions = cfg->ReadBoolean(kSetup, u"save_www_users_copy_options"_qs, false);
    FSaveOtherCopyOptions = cfg->ReadBoolean(kSetup, u"save_other_copy_options"_qs, false);
    auto bit = [this](int N) { return (FOptions >> N) & 1; };
    if (FSaveOtherCopyOptions) {
        for (QCheckBox *b : {chbCopyClosedWires, chbCopyLockedServices})
            b->setChecked(bit(b->property("tag").toInt()));
        chbCopyClosedSrvGroupParams->setChecked(bit(8));
    }
    if (FSaveWWWUsersCopyOptions) {
        if (bit(1))
            cbWWWUsersActionSG->setCurrentIndex(0);
        if (bit(2))
            cbWWWUsersActionSG->setCurrentIndex(1);
        if (bit(4))
            cbWWWUsersActionW->setCurrentIndex(0);
        if (bit(5))
            cbWWWUsersActionW->setCurrentIndex(1);
    }
    if (FMode == smClient) {
        setWindowTitle(u"Копирование договора"_qs);
        PageControl->setTabText(PageControl->indexOf(tsMain), u"Выбор клиента"_qs);
        chbCheckExists->hide();
    } else {
        setWindowTitle(u"Копирование группы услуг"_qs);
        PageControl->setTabText(PageControl->indexOf(tsMain), u"Выбор договора"_qs);
        edSrvGroupSuf->setText(cfg->ReadString(s, u"edSrvGroupSuf"_qs, u" (копия)"_qs));
        chbCheckExists->show();
        chbCheckExists->setChecked(true);
    }
    chbCloseServices->setText(u"Закрыть услуги"_qs);
    chbCloseServices->setToolTip(u"Закрыть услуги в текущей группе услуг"_qs);
    chbMoveResources->setToolTip(u"Перенести ресурсы с закрытием в текущей группе услуг"_qs);
    if (cfg->ReadInteger(kSetup, u"save_pages"_qs, 0) < 1)
        PageControl->setCurrentIndex(0);
    else
        PageControl->setCurrentIndex(qBound(0, cfg->ReadInteger(s, u"page"_qs, 0), PageControl->count() - 1));
}

void TfrmCopySrvGroup::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    GuardedCall([this] {
        frameSelectServiceSP1->CheckId(FSelectedID);
        LoadSavedState();
        ApplyControlRules();
    });
}

bool TfrmCopySrvGroup::CloseDateEmpty() const
{
    return edCloseDate->date() == kNoDate;
}

void TfrmCopySrvGroup::ApplyControlRules()
{
    const bool close = chbCloseServices->isChecked(), move = chbMoveResources->isChecked();
    QString hint = edCloseDate->toolTip();
    if (chbOnlyActiveSrv->isChecked() && !close && !move)
        hint = u"Дата закрытия услуг, с меньшей которой услуги считаются неактивными"_qs;
    else if (close && move)
        hint = u"Дата закрытия услуг/ресурсов"_qs;
    else if (close)
        hint = u"Дата закрытия услуг"_qs;
    else if (move)
        hint = u"Дата закрытия ресурсов"_qs;
    if (chbCloseSrvGroup->isChecked())
        hint += u"\\"_qs + u"гр. услуг"_qs;
    edCloseDate->setToolTip(hint);
    chbMoveCdrs->setEnabled(move);
    cbWWWUsersActionW->setEnabled(move);
    lblWWWUsersW->setEnabled(move);
    chbCopyClosedWires->setEnabled(move);
    edLoginSuffixSG->setEnabled(cbWWWUsersActionSG->currentIndex() == 0);
    lblLoginSuffSG->setEnabled(edLoginSuffixSG->isEnabled());
    edLoginSuffixW->setEnabled(cbWWWUsersActionW->isEnabled() && cbWWWUsersActionW->currentIndex() == 0);
    lblLoginSuffW->setEnabled(edLoginSuffixW->isEnabled());
    const bool dateOn = close || move || chbOnlyActiveSrv->isChecked() || chbCloseWires->isChecked()
                        || (chbCopyClosedWires->isEnabled() && chbCopyClosedWires->isChecked());
    const bool wasOn = edCloseDate->isEnabled();
    edCloseDate->setEnabled(dateOn);
    lblCloseDate->setEnabled(dateOn);
    if (dateOn && !wasOn && CloseDateEmpty()) {
        const QDate work = DateTimeToQDateTime(WorkDate()).date();
        edCloseDate->setDate(work.isValid() && work > kNoDate ? work : QDate::currentDate());
    }
}

void TfrmCopySrvGroup::chbCloseSrvGroupClick()
{
    const bool on = chbCloseSrvGroup->isChecked();
    for (QCheckBox *b : {chbCloseServices, chbCloseWires}) {
        b->setChecked(on);
        b->setEnabled(!on);
    }
    ApplyControlRules();
}

bool TfrmCopySrvGroup::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (Watched == frameSelectServiceSP1->edSearch && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            GuardedCall([this] { frameSelectServiceSP1->Search(); });
            return true;
        }
        if ((Watched == cbWWWUsersActionSG || Watched == cbWWWUsersActionW) && key == Qt::Key_Delete) {
            static_cast<QComboBox *>(Watched)->setCurrentIndex(-1);
            GuardedCall([this] { ApplyControlRules(); });
            return true;
        }
    }
    return TswDataFormDialogPC::eventFilter(Watched, Event);
}

qlonglong TfrmCopySrvGroup::Options() const
{
    qlonglong o = 0;
    for (QCheckBox *b : {chbCopyLockedServices, chbCopyClosedWires, chbCloseSrvGroup, chbCloseWires, chbCopyClosedSrvGroupParams})
        if (b->isChecked())
            o |= qlonglong(1) << b->property("tag").toInt();
    if (cbWWWUsersActionSG->currentIndex() >= 0)
        o |= qlonglong(1) << (1 + cbWWWUsersActionSG->currentIndex());
    if (cbWWWUsersActionW->currentIndex() >= 0)
        o |= qlonglong(1) << (4 + cbWWWUsersActionW->currentIndex());
    return o;
}

bool TfrmCopySrvGroup::CloseServices() const { return chbCloseServices->isChecked(); }
bool TfrmCopySrvGroup::MoveResources() const { return chbMoveResources->isChecked(); }
QDate TfrmCopySrvGroup::CloseDate() const { return CloseDateEmpty() ? QDate() : edCloseDate->date(); }
bool TfrmCopySrvGroup::MoveCDRS() const { return chbMoveCdrs->isChecked(); }
bool TfrmCopySrvGroup::OnlyActiveSrv() const { return chbOnlyActiveSrv->isChecked(); }
bool TfrmCopySrvGroup::CheckExists() const { return chbCheckExists->isChecked(); }
QString TfrmCopySrvGroup::SrvGroupSuffix() const { return edSrvGroupSuf->text(); }
QString TfrmCopySrvGroup::LoginSuffix() const { return edLoginSuffixSG->text(); }
QString TfrmCopySrvGroup::LoginSuffixW() const { return edLoginSuffixW->text(); }

void TfrmCopySrvGroup::CheckOk()
{
    if (edCloseDate->isEnabled() && CloseDateEmpty()) {
        const bool onlyActive = !chbCloseServices->isChecked() && !chbMoveResources->isChecked()
                                && !chbCloseWires->isChecked() && !chbCloseSrvGroup->isChecked();
        throw Exception(onlyActive ? u"Выберите дату закрытия услуг, с меньшей которой услуги считаются неактивными"_qs
                                   : u"Выберите дату закрытия услуг\\ресурсов"_qs);
    }
    const QList<qint64> ids = frameSelectServiceSP1->CheckedIds();
    if (ids.isEmpty())
        throw Exception(u"Выберите элемент"_qs);
    FSelectedID = ids.first();
}

void TfrmCopySrvGroup::SaveState()
{
    FOptions = Options();
    TGlobalConfig *cfg = GlobalConfig();
    const QString s = SectionName();
    cfg->WriteInteger(s, u"options"_qs, int(FOptions));
    cfg->WriteString(s, u"edLoginSuffixSG"_qs, edLoginSuffixSG->text());
    cfg->WriteString(s, u"edLoginSuffixW"_qs, edLoginSuffixW->text());
    if (cfg->ReadInteger(kSetup, u"save_pages"_qs, 0) > 0)
        cfg->WriteInteger(s, u"page"_qs, PageControl->currentIndex());
}

void TfrmCopySrvGroup::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk && !SaveOnClose([this] { CheckOk(); }, Action))
        return;
    GuardedCall([this] { SaveState(); });
}

void RegisterContractCopyClasses()
{
    TbvxClassRegistry::Register<TfrmCopySrvGroup>();
}
