// The usage-record source dialog.
#include "resources/source_card_form.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include "resources/ip_pool_names.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"
#include "containers/container_database.h"
#include "containers/data_container.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <map>

namespace {

// Works only on an exception caught by reference, since the dynamic type decides: the program's
// own Exception gives its message as it is, while the bytes of a plain what() are decoded with the
// system's 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The button is created without a parent; it gets one when the bar is added to a page's layout, so
// ABar must end up inside a page.
QPushButton *BarButton(QHBoxLayout *ABar, const char *AName, const QString &ACaption)
{
    auto *b = new QPushButton(ACaption);
    b->setObjectName(QString::fromLatin1(AName));
    ABar->addWidget(b);
    return b;
}

} // namespace

// The caller sets memText and OnSave before exec(); the dialog itself knows nothing of templates
// or the database.
TfrmTemplateText::TfrmTemplateText(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmTemplateText"));
    resize(640, 420);
    auto *layout = new QVBoxLayout(this);
    memText = new QPlainTextEdit;
    memText->setObjectName(QStringLiteral("memText"));
    // Without wrapping, a line on the screen is exactly one line of the template.
    memText->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    // The hint lets Qt pick another typewriter font where no family has the name above.
    mono.setStyleHint(QFont::TypeWriter);
    memText->setFont(mono);
    layout->addWidget(memText);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmTemplateText::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmTemplateText::reject);
    layout->addWidget(buttons);
}

// OnSave runs before the dialog closes. If it throws, the message is shown and the window stays
// open with the typed text intact; with no OnSave set, the dialog just closes as accepted.
void TfrmTemplateText::accept()
{
    try {
        if (OnSave)
            OnSave(memText->toPlainText());
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    QDialog::accept();
}

// Builds the widgets and connections without any data: FDB and FCard are filled by Setup(), which
// has to be called before the dialog is of use.
TfrmSource::TfrmSource(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSource"));
    resize(1100, 460);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    tsMain = new QWidget;
    tsMain->setObjectName(QStringLiteral("tsMain"));
    auto *form = new QFormLayout(tsMain);
    lblServiceClass = new QLabel;
    QFont bold = lblServiceClass->font();
    bold.setBold(true);
    lblServiceClass->setFont(bold);
    form->addRow(QStringLiteral("Класс услуг:"), lblServiceClass);
    edName = new QLineEdit;
    edName->setObjectName(QStringLiteral("edName"));
    form->addRow(QStringLiteral("Название:"), edName);
    edSource = new QLineEdit;
    edSource->setObjectName(QStringLiteral("edSource"));
    edSource->setToolTip(QStringLiteral("Код источника"));
    form->addRow(QStringLiteral("Код:"), edSource);
    cmbProtocol = new QComboBox;
    cmbProtocol->setObjectName(QStringLiteral("cmbProtocol"));
    form->addRow(QStringLiteral("Протокол:"), cmbProtocol);
    edBeginDate = new QDateTimeEdit;
    edBeginDate->setObjectName(QStringLiteral("edBeginDate"));
    edBeginDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edBeginDate->setCalendarPopup(true);
    form->addRow(QStringLiteral("Дата начала опроса:"), edBeginDate);
    chkIsActive = new QCheckBox(QStringLiteral("Активен"));
    chkIsActive->setObjectName(QStringLiteral("chkIsActive"));
    form->addRow(QString(), chkIsActive);
    chkIsVirtual = new QCheckBox(QStringLiteral("Виртуальный"));
    chkIsVirtual->setObjectName(QStringLiteral("chkIsVirtual"));
    form->addRow(QString(), chkIsVirtual);
    PageControl->addTab(tsMain, QStringLiteral("Основные"));

    tsAlarm = new QWidget;
    tsAlarm->setObjectName(QStringLiteral("tsAlarm"));
    auto *alarm = new QFormLayout(tsAlarm);
    edMinPeriodAlert = new QSpinBox;
    edMinPeriodAlert->setObjectName(QStringLiteral("edMinPeriodAlert"));
    // Zero stands for "no alert"; Save() turns it into a null value.
    edMinPeriodAlert->setRange(0, 1000000);
    edMinPeriodAlert->setToolTip(QStringLiteral("Алармировать, если задержка записи N минут; если 0, то не алармировать"));
    alarm->addRow(QStringLiteral("Задержка записей, мин:"), edMinPeriodAlert);
    PageControl->addTab(tsAlarm, QStringLiteral("Проверка/результаты тарификации"));

    // This page and tsACLTemplates are built but not added to PageControl here; SetPageVisible()
    // inserts them when the source qualifies.
    tsIPPoolNames = new QWidget;
    tsIPPoolNames->setObjectName(QStringLiteral("tsIPPoolNames"));
    auto *pools = new QVBoxLayout(tsIPPoolNames);
    auto *poolBar = new QHBoxLayout;
    btnPoolAdd = BarButton(poolBar, "btnPoolAdd", QStringLiteral("Добавить"));
    btnPoolDelete = BarButton(poolBar, "btnPoolDelete", QStringLiteral("Удалить"));
    poolBar->addStretch();
    pools->addLayout(poolBar);
    tvIPPools = new QTreeWidget;
    tvIPPools->setObjectName(QStringLiteral("tvIPPools"));
    tvIPPools->setHeaderLabels({QStringLiteral("Сеть"), QStringLiteral("Пул"), QStringLiteral("Маршрутизатор"),
                                QStringLiteral("Маска"), QStringLiteral("DNS")});
    pools->addWidget(tvIPPools);

    tsACLTemplates = new QWidget;
    tsACLTemplates->setObjectName(QStringLiteral("tsACLTemplates"));
    auto *acl = new QVBoxLayout(tsACLTemplates);
    auto *aclBar = new QHBoxLayout;
    btnACLNew = BarButton(aclBar, "btnACLNew", QStringLiteral("Добавить"));
    btnACLRename = BarButton(aclBar, "btnACLRename", QStringLiteral("Изменить"));
    btnACLDelete = BarButton(aclBar, "btnACLDelete", QStringLiteral("Удалить"));
    btnACLEdit = BarButton(aclBar, "acEditTemplate", QStringLiteral("Редактировать шаблон..."));
    btnACLEdit->setToolTip(QStringLiteral("F4"));
    btnACLLoad = BarButton(aclBar, "acLoadFromFile", QStringLiteral("Загрузить из файла..."));
    btnACLSave = BarButton(aclBar, "acSaveToFile", QStringLiteral("Сохранить в файл..."));
    aclBar->addStretch();
    acl->addLayout(aclBar);
    lvACLTemplates = new QTreeWidget;
    lvACLTemplates->setObjectName(QStringLiteral("frameACLTemplates1"));
    lvACLTemplates->setHeaderLabels({QStringLiteral("Шаблон")});
    acl->addWidget(lvACLTemplates);

    tsClassifiers = new QWidget;
    tsClassifiers->setObjectName(QStringLiteral("tsClassifiers"));
    tsEntityParams = new QWidget;
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    PageControl->addTab(tsClassifiers, QStringLiteral("Классификатор"));
    PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));
    // Added now to fix their place among the tabs, but hidden until CreateParameterPages() has put
    // their editors in.
    PageControl->setTabVisible(PageControl->indexOf(tsClassifiers), false);
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), false);

    connect(btnPoolAdd, &QPushButton::clicked, this, [this] { AddPool(); });
    connect(btnPoolDelete, &QPushButton::clicked, this, [this] { DeletePool(); });
    connect(btnACLNew, &QPushButton::clicked, this, [this] {
        // A cancelled question and a blank name both come back empty, and then nothing is created.
        const QString name = AskTemplateName(QString());
        if (!name.isEmpty())
            NewTemplate(name);
    });
    connect(btnACLRename, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem *i = lvACLTemplates->currentItem()) {
            const QString name = AskTemplateName(i->text(0));
            if (!name.isEmpty())
                RenameTemplate(name);
        }
    });
    connect(btnACLDelete, &QPushButton::clicked, this, [this] { DeleteTemplate(); });
    connect(btnACLEdit, &QPushButton::clicked, this, [this] { EditTemplateText(); });
    // The shortcut works only while the focus is within the templates page, so F4 on another tab
    // does not open the editor. As it bypasses the button, its handler has to test the button's
    // state itself.
    auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), tsACLTemplates, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(f4, &QShortcut::activated, this, [this] {
        if (btnACLEdit->isEnabled())
            EditTemplateText();
    });
    connect(btnACLLoad, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открытие файла шаблона"), QString(),
                                                          QStringLiteral("Все файлы (*.*) (*)"));
        if (!path.isEmpty())
            LoadTemplateFromFile(path);
    });
    connect(btnACLSave, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *i = lvACLTemplates->currentItem();
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение файла шаблона"),
                                                          i ? i->text(0) : QString(),
                                                          QStringLiteral("Все файлы (*.*) (*)"));
        if (!path.isEmpty())
            SaveTemplateToFile(path);
    });
    connect(lvACLTemplates, &QTreeWidget::currentItemChanged, this, [this] { UpdateTemplateActions(); });
    connect(tvIPPools, &QTreeWidget::currentItemChanged, this,
            [this] { btnPoolDelete->setEnabled(CurrentPoolId() > 0); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSource::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmSource::reject);
    layout->addWidget(buttons);
    connect(cmbProtocol, &QComboBox::currentIndexChanged, this, [this] { ProtocolChanged(); });
}

// The order matters: the card is loaded first, the protocol box is filled before ProtocolChanged()
// reads it, and the parameter pages are created before that call refreshes their filter.
void TfrmSource::Setup(TbuDBConnection *ADB, qint64 ASourceId, const QString &AServiceClass)
{
    FDB = ADB;
    FCard = TSourceCard();
    // The dialog creates a source when the id is not positive, and also when Load() returns false
    // for a positive one. AServiceClass counts only in that case; otherwise the class comes from
    // the loaded card.
    FInserting = !(ASourceId > 0 && TSourceRoutines::Load(ADB, ASourceId, FCard));
    if (FInserting)
        FCard.ServiceClass = AServiceClass;
    setWindowTitle(FInserting ? QStringLiteral("Источник: создание") : QStringLiteral("Источник: ") + FCard.Name);
    lblServiceClass->setText(TSourceRoutines::ServiceClassName(ADB, FCard.ServiceClass));
    edName->setText(FCard.Name);
    edSource->setText(FCard.Source);
    {
        // Clearing and filling the box changes its current index, and each change would run
        // ProtocolChanged() for a protocol nobody chose. Setup() calls it once itself, further
        // down.
        const QSignalBlocker block(cmbProtocol);
        cmbProtocol->clear();
        // Only the protocols of the source's class are offered.
        for (const auto &[code, name] : TSourceRoutines::Protocols(ADB, FCard.ServiceClass))
            cmbProtocol->addItem(name, code);
        // A protocol that is not among those offered gives index -1, so the box shows no choice
        // and Save() will ask for one.
        cmbProtocol->setCurrentIndex(cmbProtocol->findData(FCard.Protocol));
    }
    // Without a valid date the field starts at today's midnight, as Qt takes a null time with a
    // valid date for 00:00.
    edBeginDate->setDateTime(FCard.BeginDate.isValid() ? FCard.BeginDate : QDateTime(QDate::currentDate(), QTime()));
    chkIsActive->setChecked(FCard.IsActive);
    chkIsVirtual->setChecked(FCard.IsVirtual);
    edMinPeriodAlert->setValue(FCard.MinPeriodAlert.toInt());
    // Decided once, from the protocol in the card. Unlike the pools page, this one does not follow
    // later changes in the protocol box.
    SetPageVisible(tsACLTemplates, QStringLiteral("Шаблоны ACL"),
                   SourceACLPageVisible(ADB, FInserting, FCard.ServiceClass, FCard.Protocol));
    CreateParameterPages();
    ProtocolChanged();
    LoadTemplates();
    PageControl->setCurrentIndex(0);
    edName->setFocus();
}

// Defaulted here, where the included headers make the editor types complete, as a smart pointer
// such as FClassifier needs to delete what it holds.
TfrmSource::~TfrmSource() = default;

// Goes as far as the data allows: without a parameters database both tabs stay hidden, and a
// source being created gets its editors but no history.
void TfrmSource::CreateParameterPages()
{
    // The pages of the parameters layer need the program's containers.
    TbuDatabase *base = ParamsDatabase();
    if (!base)
        return;
    const qint64 id = FCard.SourceId;
    FClassifier = TClassifierLinksEditor::CreateFrameForSource(this, tsClassifiers, id);
    PageControl->setTabVisible(PageControl->indexOf(tsClassifiers), TClassifierLinksEditor::Init(FClassifier.get()));
    TbuDataContainer *sources = base->GetContainer(QStringLiteral("sources"));
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, sources);
    // The filter takes a single character, and at(0) needs a non-empty string, hence the test.
    if (FEntityParams && !FCard.ServiceClass.isEmpty())
        TEntityParamsEditor::FilterByServiceClass(FEntityParams, FCard.ServiceClass.at(0));
    TEntityParamsEditor::Load(FEntityParams, id);
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), FEntityParams != nullptr);
    if (FInserting || !sources)
        return;
    TbuRecord record = nullptr;
    // The history needs an actual record, so both the result of the search and the record pointer
    // are tested.
    if (sources->SQLFindRecord(QVariant(id), record, true) && record)
        FHistory = CreateChangeInfoFrame(this, PageControl, sources, record, {}, QString(), true);
    if (FEntityParams && FEntityParams->DefaultParamsContainer())
        CreateParamsChangeInfoFrame(this, PageControl, FEntityParams->DefaultParamsContainer()->Source(),
                                    QString::number(id), true);
}

// Can be called repeatedly: a page already in the wanted state is left alone. removeTab() only
// detaches the page and does not delete it, so its widgets and loaded rows are still there when it
// returns.
void TfrmSource::SetPageVisible(QWidget *APage, const QString &ACaption, bool AVisible)
{
    const int index = PageControl->indexOf(APage);
    if (!AVisible && index >= 0)
        PageControl->removeTab(index);
    if (!AVisible || index >= 0)
        return;
    // Back at its place: after the pages that come before it and are there.
    int at = 0;
    // This list must follow the order of the tabs. Example: with the first four pages at 0 to 3
    // and tsACLTemplates at 4, tsIPPoolNames gets at = 4 and pushes the templates to 5. Hidden
    // tabs count too, since they keep their index.
    for (QWidget *p : {tsMain, tsAlarm, tsClassifiers, tsEntityParams, tsIPPoolNames, tsACLTemplates}) {
        if (p == APage)
            break;
        if (PageControl->indexOf(p) >= 0)
            at = PageControl->indexOf(p) + 1;
    }
    PageControl->insertTab(at, APage, ACaption);
}

void TfrmSource::ProtocolChanged()
{
    // No database yet means Setup() has not run, and there is nothing to show.
    if (!FDB)
        return;
    const QString protocol = cmbProtocol->currentData().toString();
    // Uses the protocol now selected in the box, not the saved one, so the page comes and goes as
    // the user tries protocols.
    const bool visible = SourceIPPoolsPageVisible(FInserting, true, FCard.ServiceClass, protocol);
    SetPageVisible(tsIPPoolNames, QStringLiteral("Пулы IP-адресов"), visible);
    // Rows already loaded are kept when the page is hidden and shown again; only an empty tree is
    // read from the database.
    if (visible && tvIPPools->topLevelItemCount() == 0)
        LoadPools();
    TEntityParamsEditor::RefreshFilter(FEntityParams);
}

// The vectors pools and texts run in parallel: one index means the same pool in both, and
// ComputeIPPoolTree() returns such indexes.
void TfrmSource::LoadPools()
{
    tvIPPools->clear();
    std::vector<TIPPoolNode> pools;
    std::vector<QStringList> texts;
    for (const TSourcePool &row : TSourceRoutines::Pools(FDB, FCard.SourceId)) {
        TIPPoolNode p;
        p.Id = row.Id;
        p.RouterIp = row.RouterIp;
        p.Mask = row.Mask;
        p.SubnetIp = row.SubnetIp;
        pools.push_back(p);
        texts.push_back({row.Name, row.RouterIp, row.Mask, row.DnsIp});
    }
    // With true, the network is computed from the subnet address; the router's address is only
    // displayed.
    const std::vector<int> order = ComputeIPPoolTree(pools, true);
    std::map<qint64, QTreeWidgetItem *> items;
    std::vector<bool> placed(pools.size(), false);
    for (int i : order) {
        QTreeWidgetItem *parent = pools[i].Pid ? items[pools[i].Pid] : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvIPPools);
        item->setText(0, pools[i].Net);
        // Column 0 holds the computed network, so the four texts move one column right; their
        // order must match the header labels.
        for (int c = 0; c < 4; ++c)
            item->setText(c + 1, texts[i][c]);
        // The id on column 0 is what CurrentPoolId() and AddPool() read back.
        item->setData(0, Qt::UserRole, pools[i].Id);
        items[pools[i].Id] = item;
        placed[i] = true;
    }
    // Pools without a network stay outside the tree, at its end.
    for (size_t i = 0; i < pools.size(); ++i)
        if (!placed[i]) {
            // The network column stays empty, but the id is stored, so such a pool can still be
            // selected and unlinked.
            auto *item = new QTreeWidgetItem(tvIPPools);
            for (int c = 0; c < 4; ++c)
                item->setText(c + 1, texts[i][c]);
            item->setData(0, Qt::UserRole, pools[i].Id);
        }
    tvIPPools->expandAll();
    if (tvIPPools->topLevelItemCount() > 0)
        tvIPPools->setCurrentItem(tvIPPools->topLevelItem(0));
    btnPoolDelete->setEnabled(CurrentPoolId() > 0);
    // Done after expanding, so that the nested rows count towards the width.
    for (int c = 0; c < tvIPPools->columnCount(); ++c)
        tvIPPools->resizeColumnToContents(c);
}

// Rebuilds the list from the database and selects the template with the id ACurrent. If there is
// none, as after a deletion, the first row becomes current.
void TfrmSource::LoadTemplates(qint64 ACurrent)
{
    lvACLTemplates->clear();
    // A source without an id has no stored templates, so its list stays empty.
    if (FCard.SourceId > 0)
        for (const TACLTemplate &t : TSourceRoutines::ACLTemplates(FDB, FCard.SourceId)) {
            auto *i = new QTreeWidgetItem(lvACLTemplates, QStringList{t.Name});
            i->setData(0, Qt::UserRole, t.Id);
            if (t.Id == ACurrent)
                lvACLTemplates->setCurrentItem(i);
        }
    if (!lvACLTemplates->currentItem() && lvACLTemplates->topLevelItemCount() > 0)
        lvACLTemplates->setCurrentItem(lvACLTemplates->topLevelItem(0));
    UpdateTemplateActions();
}

// A new template needs only a stored source to belong to; the other actions need a current row.
void TfrmSource::UpdateTemplateActions()
{
    const bool current = CurrentTemplateId() > 0;
    btnACLNew->setEnabled(FCard.SourceId > 0);
    for (QPushButton *b : {btnACLRename, btnACLDelete, btnACLEdit, btnACLLoad, btnACLSave})
        b->setEnabled(current);
}

// Returns 0 when no row is current, which callers treat as "nothing to do".
qint64 TfrmSource::CurrentTemplateId() const
{
    const QTreeWidgetItem *i = lvACLTemplates->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

qint64 TfrmSource::CurrentPoolId() const
{
    const QTreeWidgetItem *i = tvIPPools->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

// AChoose replaces the dialog when given: it receives the test for pools not yet linked and
// returns the chosen id, with 0 or less for no choice.
void TfrmSource::AddPool(const std::function<qint64(const std::function<bool(qint64)> &)> &AChoose)
{
    if (FCard.SourceId <= 0)
        return;
    // Read from the database rather than from the tree, so links made elsewhere since the last
    // load are excluded too.
    const QList<qint64> linked = TSourceRoutines::PoolIds(FDB, FCard.SourceId);
    const std::function<bool(qint64)> notLinked = [linked](qint64 AId) { return !linked.contains(AId); };
    qint64 id = 0;
    if (AChoose)
        id = AChoose(notLinked);
    else {
        TfrmChooseIPPool f(this, FDB, notLinked);
        if (f.exec() == QDialog::Accepted)
            id = f.ChosenId();
    }
    // The test is repeated on the result, because AChoose is free to return an id that is already
    // linked.
    if (id <= 0 || !notLinked(id))
        return;
    try {
        TSourceRoutines::LinkPool(FDB, FCard.SourceId, id);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Reloaded after a failure as well, so the tree shows what is stored.
    LoadPools();
    // The iterator also visits nested items, where a new pool lands if another network holds it.
    // After a failed link there is normally no match, and the first row stays current.
    for (QTreeWidgetItemIterator it(tvIPPools); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == id)
            tvIPPools->setCurrentItem(*it);
}

void TfrmSource::DeletePool()
{
    const qint64 id = CurrentPoolId();
    // The id is tested first, so no question appears when no row is current.
    if (id <= 0 || MsgConfirm(this, QStringLiteral("Вы действительно хотите удалить запись?"), MB_YESNO) != IDYES)
        return;
    try {
        TSourceRoutines::UnlinkPool(FDB, FCard.SourceId, id);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // The tree is built anew rather than one item removed, because the children of the unlinked
    // pool need another parent.
    LoadPools();
}

QString TfrmSource::AskTemplateName(const QString &AName)
{
    return QInputDialog::getText(this, QStringLiteral("Шаблон ACL"), QStringLiteral("Название:"), QLineEdit::Normal, AName)
        .trimmed();
}

// Id 0 marks a template not stored yet. SaveACLTemplate() returns the id that LoadTemplates() then
// selects; if it throws, the list stays as it was.
void TfrmSource::NewTemplate(const QString &AName)
{
    try {
        LoadTemplates(TSourceRoutines::SaveACLTemplate(FDB, {0, FCard.SourceId, AName}));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

void TfrmSource::RenameTemplate(const QString &AName)
{
    // Taken before the reload, which clears the list and its current row.
    const qint64 id = CurrentTemplateId();
    try {
        TSourceRoutines::SaveACLTemplate(FDB, {id, FCard.SourceId, AName});
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Runs after a failure too, bringing back the stored name with the same row selected.
    LoadTemplates(id);
}

void TfrmSource::DeleteTemplate()
{
    const qint64 id = CurrentTemplateId();
    if (id <= 0 || MsgConfirm(this, QStringLiteral("Вы действительно хотите удалить запись?"), MB_YESNO) != IDYES)
        return;
    try {
        TSourceRoutines::DeleteACLTemplate(FDB, id);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    LoadTemplates();
}

void TfrmSource::EditTemplateText()
{
    const qint64 id = CurrentTemplateId();
    if (id <= 0)
        return;
    TfrmTemplateText f(this);
    f.setWindowTitle(QStringLiteral("Редактирование шаблона: ") + lvACLTemplates->currentItem()->text(0));
    try {
        f.memText->setPlainText(TSourceRoutines::ReadACLTemplateText(FDB, id));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        // The read failed, so the list is refreshed in case the template is no longer there.
        LoadTemplates();
        return;
    }
    // Nothing is caught here on purpose of the contract with TfrmTemplateText::accept(), which
    // reports the exception and keeps the editor open.
    f.OnSave = [this, id](const QString &AText) { TSourceRoutines::WriteACLTemplateText(FDB, id, AText); };
    f.exec();
}

void TfrmSource::LoadTemplateFromFile(const QString &APath)
{
    const qint64 id = CurrentTemplateId();
    if (id <= 0)
        return;
    try {
        // The file is read before the write is called, so an unreadable file leaves the template
        // as it was. This happens at once, without waiting for the dialog's OK.
        TSourceRoutines::WriteACLTemplateText(FDB, id, ReadTemplateFile(APath));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

void TfrmSource::SaveTemplateToFile(const QString &APath)
{
    const qint64 id = CurrentTemplateId();
    if (id <= 0)
        return;
    try {
        // The text is fetched before WriteTemplateFile() opens and truncates the file, so a failed
        // read does not destroy an existing one.
        WriteTemplateFile(APath, TSourceRoutines::ReadACLTemplateText(FDB, id));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

// Works on a copy of the card; FCard changes only after everything succeeded, so a failed attempt
// can be corrected and repeated.
bool TfrmSource::Save()
{
    TSourceCard card = FCard;
    card.Name = edName->text().trimmed();
    card.Source = edSource->text().trimmed();
    card.Protocol = cmbProtocol->currentData().toString();
    card.BeginDate = edBeginDate->dateTime();
    card.IsActive = chkIsActive->isChecked();
    card.IsVirtual = chkIsVirtual->isChecked();
    // 15 is stored as 15, while 0 becomes null, which Setup() shows as 0 again.
    card.MinPeriodAlert = edMinPeriodAlert->value() > 0 ? QVariant(qint64(edMinPeriodAlert->value())) : QVariant();
    QString missing;
    // Also serves as the flag for a missing field. Only the first one, in the order name, code,
    // protocol, is reported and focused.
    QWidget *focus = nullptr;
    if (card.Name.isEmpty())
        missing = QStringLiteral("Название"), focus = edName;
    else if (card.Source.isEmpty())
        missing = QStringLiteral("Код"), focus = edSource;
    else if (card.Protocol.isEmpty())
        missing = QStringLiteral("Протокол"), focus = cmbProtocol;
    if (focus) {
        MsgError(this, QStringLiteral("Укажите \"%1\"").arg(missing));
        focus->setFocus();
        return false;
    }
    try {
        // Each page checks its input before anything is written.
        TClassifierLinksEditor::Check(FClassifier.get());
        // The results of the checks are not looked at, so only an exception from them stops the
        // save.
        TEntityParamsEditor::Check(FEntityParams);
        if (FEntityParams)
            card.Params.clear(); // the parameters page writes them
        // The source and its pages in the card's one transaction.
        TSourceRoutines::Save(FDB, card, [this](qint64 AId) {
            // The pages are saved from a callback because they need the source's id, which for a
            // new source comes from the save itself.
            TClassifierLinksEditor::Save(FClassifier.get(), AId, false);
            TEntityParamsEditor::Save(FEntityParams, AId, false);
        });
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    FCard = card;
    return true;
}

// After a failed save the dialog stays open with everything the user entered.
void TfrmSource::accept()
{
    if (Save())
        QDialog::accept();
}

void RegisterSourceClasses()
{
    TbvxClassRegistry::Register<TfrmSource>(QStringLiteral("TfrmSource"));
}
