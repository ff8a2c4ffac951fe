// The parameter dialogs of the billing jobs (see the header).
#include "billing/job_params.h"
#include "billing/file_jobs.h"
#include "billing/job_options.h"
#include "billing/data/console_routines.h"

#include "contracts/marked_services.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
#include "ui/data_form.h"
#include "session/features.h"
#include "session/global_params.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// A bad input of a dialog: shown, the dialog stays open.
struct TInputError : std::runtime_error
{
    explicit TInputError(const QString &AText) : std::runtime_error(AText.toStdString()) {}
};

// The label that opens a choice: blue, flat, left-aligned.
QPushButton *LinkLabel(QWidget *Parent, const char *AName, const QString &AText)
{
    auto *b = new QPushButton(AText, Parent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-align: left; padding: 1px 2px; }"));
    return b;
}

// The dates of a period preset by its code, as of today; false for a code that is none.
bool PresetPeriod(const QString &ACode, QDate &AFrom, QDate &ATo)
{
    const QDate today = QDate::currentDate(), first(today.year(), today.month(), 1);
    if (ACode == u"month")
        AFrom = first, ATo = first.addMonths(1).addDays(-1);
    else if (ACode == u"last_month")
        AFrom = first.addMonths(-1), ATo = first.addDays(-1);
    else if (ACode == u"today")
        AFrom = today, ATo = today;
    else
        return false;
    return true;
}

// Period presets beside a pair of editors: the current and the last month, today, and (when
// AWithAll) "( все )", which the caller shows as both editors empty. APreset, when given, takes
// the code of the preset chosen last.
QToolButton *PeriodButton(QWidget *Parent, const std::function<void(QDate, QDate)> &ASet, bool AWithAll,
                          const std::function<void()> &AAll = {}, QString *APreset = nullptr)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QStringLiteral("btnPeriod"));
    b->setText(QStringLiteral("..."));
    b->setPopupMode(QToolButton::InstantPopup);
    auto *m = new QMenu(b);
    const auto preset = [=](const QString &ACode) {
        QDate from, to;
        PresetPeriod(ACode, from, to);
        ASet(from, to);
        if (APreset)
            *APreset = ACode;
    };
    m->addAction(QStringLiteral("Текущий месяц"), b, [=] { preset(QStringLiteral("month")); });
    m->addAction(QStringLiteral("Прошлый месяц"), b, [=] { preset(QStringLiteral("last_month")); });
    m->addAction(QStringLiteral("Сегодня"), b, [=] { preset(QStringLiteral("today")); });
    if (AWithAll)
        m->addAction(QStringLiteral("( все )"), b, [=] { AAll(); });
    b->setMenu(m);
    return b;
}

// A period as the settings keep it: the code of its preset while the dates are still the
// preset's (so that "last month" stays the last month in a later month), else both ends.
QString PeriodState(const QString &APreset, const QDateTime &AFrom, const QDateTime &ATo)
{
    QDate from, to;
    if (PresetPeriod(APreset, from, to) && AFrom == QDateTime(from, QTime(0, 0))
        && (ATo == QDateTime(to, QTime(0, 0)) || ATo == QDateTime(to, QTime(23, 59, 59))))
        return APreset;
    return AFrom.toString(Qt::ISODate) + u';' + ATo.toString(Qt::ISODate);
}

// The period of a kept state; false (the ends untouched) when there is none. The end of a preset
// is its last day at 23:59:59.
bool ReadPeriodState(const QString &AState, QString &APreset, QDateTime &AFrom, QDateTime &ATo)
{
    QDate from, to;
    if (PresetPeriod(AState, from, to)) {
        APreset = AState;
        AFrom = QDateTime(from, QTime(0, 0));
        ATo = QDateTime(to, QTime(23, 59, 59));
        return true;
    }
    const QStringList ends = AState.split(u';');
    if (ends.size() != 2)
        return false;
    const QDateTime a = QDateTime::fromString(ends.at(0), Qt::ISODate), b = QDateTime::fromString(ends.at(1), Qt::ISODate);
    if (!a.isValid() || !b.isValid())
        return false;
    APreset.clear();
    AFrom = a;
    ATo = b;
    return true;
}

QDateEdit *DateEditor(QWidget *Parent, const char *AName, const QDate &AValue)
{
    auto *e = new QDateEdit(AValue, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QDateTimeEdit *DateTimeEditor(QWidget *Parent, const char *AName, const QDateTime &AValue)
{
    auto *e = new QDateTimeEdit(AValue, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return e;
}

QList<qint64> ToIds(const QStringList &AIds)
{
    QList<qint64> out;
    for (const QString &s : AIds)
        out << s.toLongLong();
    return out;
}

QStringList ToTexts(const QList<qint64> &AIds)
{
    QStringList out;
    for (qint64 id : AIds)
        out << QString::number(id);
    return out;
}

QString CountText(const QString &AKind, qsizetype ACount)
{
    return ACount == 0 ? QStringLiteral("( все )") : QStringLiteral("%1: %2").arg(AKind).arg(ACount);
}

// A checkable list with a filter line; the checked ids in AChecked.
bool PickInDialog(QWidget *Owner, const QString &ACaption, const QList<QPair<QString, QString>> &AItems,
                  QStringList &AChecked, QString *AFilter)
{
    QDialog d(Owner);
    d.setObjectName(QStringLiteral("frmSelectMulti"));
    d.setWindowTitle(QStringLiteral("Выбор объектов"));
    d.resize(420, 460);
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(ACaption, &d));
    auto *filter = new QLineEdit(&d);
    filter->setPlaceholderText(QStringLiteral("Поиск"));
    l->addWidget(filter);
    auto *list = new QListWidget(&d);
    for (const auto &[id, name] : AItems) {
        auto *it = new QListWidgetItem(name, list);
        it->setData(Qt::UserRole, id);
        it->setCheckState(AChecked.contains(id) ? Qt::Checked : Qt::Unchecked);
    }
    QObject::connect(filter, &QLineEdit::textChanged, list, [list](const QString &T) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(!list->item(i)->text().contains(T, Qt::CaseInsensitive));
    });
    l->addWidget(list, 1);
    if (AFilter)
        filter->setText(*AFilter);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    if (d.exec() != QDialog::Accepted)
        return false;
    if (AFilter)
        *AFilter = filter->text();
    AChecked.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            AChecked << list->item(i)->data(Qt::UserRole).toString();
    return true;
}

// The lines dialog of a comma-separated edit: one element per line, written back comma-joined.
void EditAsLines(QWidget *Owner, const QString &APrompt, QLineEdit *AEdit)
{
    QDialog d(Owner);
    d.setObjectName(QStringLiteral("frmSelectLines"));
    d.setWindowTitle(APrompt);
    d.resize(360, 320);
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(APrompt, &d));
    auto *text = new QPlainTextEdit(SplitMaskList(AEdit->text()).join(u'\n'), &d);
    l->addWidget(text, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    if (d.exec() == QDialog::Accepted)
        AEdit->setText(SplitMaskList(text->toPlainText().replace(u'\n', u',')).join(QStringLiteral(", ")));
}

// Enter opens the lines dialog of a mask edit, Esc clears it.
class TMaskEditKeys : public QObject
{
public:
    TMaskEditKeys(QLineEdit *AEdit, const QString &APrompt) : QObject(AEdit), FEdit(AEdit), FPrompt(APrompt)
    {
        AEdit->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(E)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditAsLines(FEdit->window(), FPrompt, FEdit);
            return true;
        }
        if (key == Qt::Key_Escape) {
            FEdit->clear();
            return true;
        }
        return false;
    }

private:
    QLineEdit *FEdit;
    QString FPrompt;
};

QLineEdit *MaskEdit(QWidget *Parent, const char *AName, const QString &APrompt, QWidget **ARow)
{
    auto *row = new QWidget(Parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *e = new QLineEdit(row);
    e->setObjectName(QString::fromLatin1(AName));
    auto *b = new QToolButton(row);
    b->setText(QStringLiteral("..."));
    QObject::connect(b, &QToolButton::clicked, e, [e, APrompt] { EditAsLines(e->window(), APrompt, e); });
    new TMaskEditKeys(e, APrompt);
    h->addWidget(e, 1);
    h->addWidget(b);
    *ARow = row;
    return e;
}

// The issue date confirmed last in this run of the program.
QDate LastIssueDate;

} // namespace

std::function<bool(QWidget *, const QString &, const QList<QPair<QString, QString>> &, QStringList &, QString *)>
    PickJobParamItems =
    PickInDialog;

std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> PickClientEntities =
    [](QWidget *Owner, TSelectClientEntityCallBackExtraData &AData) {
        return ShowFramerModal(Owner, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                               &TframeSelectClientEntity::SelectClientEntityCallBack, &AData)
            == mrOk;
    };

namespace {
// The entity selector over the ids of AIds (in and out) and the filter text AFilter (in and out).
bool PickEntities(QWidget *Owner, TSelectClientEntity AKind, const QString &AServiceClass, QChar AAccountingType,
                  bool APeriod, QList<qint64> &AIds, QString &AFilter)
{
    std::vector<qint64> checked(AIds.begin(), AIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = AKind;
    if (!AServiceClass.isEmpty())
        pick.ServiceClass = AServiceClass.at(0);
    pick.AccountingType = AAccountingType;
    pick.ShowPeriod = APeriod;
    pick.CheckType = scectCheckBox;
    pick.CheckedIDs = &checked;
    pick.Filter = AFilter;
    if (!PickClientEntities(Owner, pick))
        return false;
    AIds = QList<qint64>(checked.begin(), checked.end());
    AFilter = pick.Filter;
    return true;
}
} // namespace

std::function<bool(QWidget *, TbuDBConnection *)> ConfirmBilledServices = [](QWidget *Owner, TbuDBConnection *ADB) {
    return ShowServicesTemp(Owner, ADB, stvmCheckTariffingInfo, false, sttimWithBillEntryRefs, sttimodRebill,
                            gtsTelephony);
};

// ---------------------------------------------------------------------------------------------

TfrmJobParamsBase::TfrmJobParamsBase(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    auto *l = new QVBoxLayout(this);
    FBody = new QWidget(this);
    l->addWidget(FBody, 1);
    cbStartJob = new QCheckBox(QStringLiteral("Поставить задание в очередь автоматически"), this);
    cbStartJob->setObjectName(QStringLiteral("cbStartJob"));
    l->addWidget(cbStartJob);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box);
}

void TfrmJobParamsBase::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous()) {
        // Deleting jobs are never started without the start dialog.
        const bool del = _JobName.contains(QStringLiteral("DEL"));
        cbStartJob->setVisible(FHasStartJob && !del);
        cbStartJob->setChecked(FHasStartJob && !del && _StartJob);
    }
    QDialog::showEvent(Event);
}

bool CheckJobQueue(QWidget *Owner, TbuDBConnection *ADB, const QString &ACode, const QString &AName, qint64 ACompanyId)
{
    if (JobQueueCount(ADB, ACode, ACompanyId) <= 0)
        return true;
    return MsgWarning(Owner,
                      QStringLiteral("В очереди для \"%1\" (%2) существуют незавершенные задания. Продолжить добавление новых "
                                     "заданий?")
                          .arg(AName, ACode),
                      MB_OKCANCEL | MB_ICONWARNING)
        == IDOK;
}

bool TfrmJobParamsBase::CheckQueue() { return CheckJobQueue(this, FDB, _JobName, _JobTitle, CompanyId); }

void TfrmJobParamsBase::accept()
{
    qint64 n = 0;
    try {
        if (!CheckQueue()) {
            reject();
            return;
        }
        n = Queue();
    } catch (const TInputError &e) {
        MsgError(this, QString::fromStdString(e.what()));
        return;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    if (n == kCheckDeclined) {
        reject();
        return;
    }
    if (n < 0)
        return; // the user declined a question: the dialog stays open
    if (n == 0) {
        MsgInfo(this, QStringLiteral("Новых заданий нет: всё выбранное уже стоит в очереди или ничего не найдено."));
        reject();
        return;
    }
    _StartJob = cbStartJob->isVisible() && cbStartJob->isChecked();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TfrmSelectClientService::TfrmSelectClientService(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmSelectClientService"));
    setWindowTitle(QStringLiteral("Выбор услуг"));
    resize(720, 520);
    auto *g = new QGridLayout(FBody);
    g->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Группы услуг:"), FBody));
    edGroupFilter = new QLineEdit(FBody);
    edGroupFilter->setObjectName(QStringLiteral("edGroupFilter"));
    edGroupFilter->setPlaceholderText(QStringLiteral("Поиск по клиенту или группе"));
    btnSelectGroups = new QPushButton(QStringLiteral("Выбрать..."), FBody);
    btnSelectGroups->setObjectName(QStringLiteral("btnSelectGroups"));
    btnSelectGroups->setToolTip(QStringLiteral("Выбрать группы услуг по клиентам, договорам и их параметрам"));
    auto *find = new QHBoxLayout;
    find->addWidget(edGroupFilter, 1);
    find->addWidget(btnSelectGroups);
    left->addLayout(find);
    lstGroups = new QListWidget(FBody);
    lstGroups->setObjectName(QStringLiteral("lstGroups"));
    for (const auto &[id, name] : BillingReference(ADB, QStringLiteral("service_groups_to_bill"))) {
        auto *it = new QListWidgetItem(name, lstGroups);
        it->setData(Qt::UserRole, id.toLongLong());
        it->setCheckState(Qt::Unchecked);
    }
    // The suite's entity selector over the groups that may be billed; its ticks become the list's.
    connect(btnSelectGroups, &QPushButton::clicked, this, [this] {
        std::vector<qint64> checked;
        for (int i = 0; i < lstGroups->count(); ++i)
            if (lstGroups->item(i)->checkState() == Qt::Checked)
                checked.push_back(lstGroups->item(i)->data(Qt::UserRole).toLongLong());
        TSelectClientEntityCallBackExtraData pick;
        pick.ClientEntity = TSelectClientEntity::sceServiceGroups;
        pick.ShowPeriod = true;
        pick.CheckType = scectCheckBox;
        pick.AndWhere = SkipBillGenCondition();
        pick.CheckedIDs = &checked;
        if (!PickClientEntities(this, pick))
            return;
        for (int i = 0; i < lstGroups->count(); ++i) {
            const qint64 id = lstGroups->item(i)->data(Qt::UserRole).toLongLong();
            lstGroups->item(i)->setCheckState(std::find(checked.begin(), checked.end(), id) != checked.end() ? Qt::Checked
                                                                                                          : Qt::Unchecked);
        }
    });
    connect(edGroupFilter, &QLineEdit::textChanged, this, [this](const QString &T) {
        for (int i = 0; i < lstGroups->count(); ++i)
            lstGroups->item(i)->setHidden(!lstGroups->item(i)->text().contains(T, Qt::CaseInsensitive));
    });
    left->addWidget(lstGroups, 1);
    g->addLayout(left, 0, 0, 2, 1);

    auto *form = new QFormLayout;
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    edFrom = DateEditor(FBody, "edFrom", first.addMonths(-1));
    edTo = DateEditor(FBody, "edTo", first.addDays(-1));
    auto *period = new QHBoxLayout;
    period->addWidget(edFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    period->addWidget(edTo);
    FPeriodPreset = QStringLiteral("last_month");
    period->addWidget(PeriodButton(
        FBody, [this](QDate A, QDate B) { edFrom->setDate(A), edTo->setDate(B); }, false, {}, &FPeriodPreset));
    form->addRow(QStringLiteral("Диапазон дат с"), period);
    edCreate = DateEditor(FBody, "edCreate", LastIssueDate.isValid() ? LastIssueDate : QDate::currentDate());
    form->addRow(QStringLiteral("Дата выставления:"), edCreate);
    cbOperator = new QComboBox(FBody);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    cbOperator->addItem(QStringLiteral("( Без оператора )"), QString());
    cbOperator->addItem(QStringLiteral("( все )"), QStringLiteral("all"));
    for (const auto &[code, name] : BillingReference(ADB, QStringLiteral("operators")))
        cbOperator->addItem(name, code);
    cbOperator->setCurrentIndex(1);
    form->addRow(QStringLiteral("Оператор:"), cbOperator);
    cbBillGroup = new QComboBox(FBody);
    cbBillGroup->setObjectName(QStringLiteral("cbBillGroup"));
    cbBillGroup->addItem(QStringLiteral("( все )"), 0);
    for (const auto &[id, name] : BillingReference(ADB, QStringLiteral("bill_groups")))
        cbBillGroup->addItem(name, id.toLongLong());
    form->addRow(QStringLiteral("Группа счетов:"), cbBillGroup);
    chbNumerate = new QCheckBox(QStringLiteral("Нумеровать документы"), FBody);
    chbNumerate->setObjectName(QStringLiteral("chbNumerate"));
    form->addRow(QString(), chbNumerate);
    pnlServiceTypes = new QWidget(FBody);
    pnlServiceTypes->setObjectName(QStringLiteral("pnlServiceTypes"));
    auto *st = new QHBoxLayout(pnlServiceTypes);
    st->setContentsMargins(0, 0, 0, 0);
    lblServiceTypes = new QLabel(pnlServiceTypes);
    lblServiceTypes->setObjectName(QStringLiteral("lblServiceTypes"));
    btnSelectST = new QToolButton(pnlServiceTypes);
    btnSelectST->setObjectName(QStringLiteral("btnSelectST"));
    btnSelectST->setText(QStringLiteral("..."));
    btnSelectST->setToolTip(QStringLiteral("Выбрать..."));
    btnClearST = new QToolButton(pnlServiceTypes);
    btnClearST->setObjectName(QStringLiteral("btnClearST"));
    btnClearST->setText(QStringLiteral("X"));
    btnClearST->setToolTip(QStringLiteral("Очистить"));
    st->addWidget(lblServiceTypes, 1);
    st->addWidget(btnSelectST);
    st->addWidget(btnClearST);
    form->addRow(QStringLiteral("Типы услуг:"), pnlServiceTypes);
    connect(btnSelectST, &QToolButton::clicked, this, [this] {
        QStringList ids = FSrvTypes.split(u',', Qt::SkipEmptyParts);
        if (!PickJobParamItems(this, QStringLiteral("Типы услуг"), BillingReference(FDB, QStringLiteral("service_types")),
                               ids, nullptr))
            return;
        FSrvTypes = ids.join(u',');
        UpdateServiceTypesLabel();
    });
    connect(btnClearST, &QToolButton::clicked, this, [this] {
        FSrvTypes.clear();
        UpdateServiceTypesLabel();
    });
    // The operator is chosen only where the installation allows it; documents are numbered while
    // they are made only with the new numbering.
    FOperatorShown = TbvxGlobalParams::GetBoolean(QStringLiteral("can_set_oper_when_make_bill"), false);
    FNumerateShown = TbvxGlobalParams::GetInteger(QStringLiteral("new_num_bill"), 0) == 1
        && TbvxFeatures::IsFeatureEnabled(QStringLiteral("numerate_bills_with_making"));
    FServiceTypesShown = TbvxFeatures::IsFeatureEnabled(QStringLiteral("use_serv_types_in_make_bill"));
    form->setRowVisible(cbOperator, FOperatorShown);
    form->setRowVisible(chbNumerate, FNumerateShown);
    form->setRowVisible(pnlServiceTypes, FServiceTypesShown);
    g->addLayout(form, 0, 1);

    auto *docs = new QVBoxLayout;
    docs->addWidget(new QLabel(QStringLiteral("Документы:"), FBody));
    vstDocs = new QListWidget(FBody);
    vstDocs->setObjectName(QStringLiteral("vstDocs"));
    for (const TDocTypeItem &d : DocTypesForMakeBills(ADB)) {
        auto *it = new QListWidgetItem(d.Name, vstDocs);
        it->setData(Qt::UserRole, d.Id);
        it->setCheckState(Qt::Unchecked);
    }
    docs->addWidget(vstDocs, 1);
    g->addLayout(docs, 1, 1);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(1, 2);
    ReadSettings();
    UpdateServiceTypesLabel();
}

void TfrmSelectClientService::UpdateServiceTypesLabel()
{
    const qsizetype n = FSrvTypes.split(u',', Qt::SkipEmptyParts).size();
    lblServiceTypes->setText(n == 0 ? QStringLiteral("( не выбрано )") : QStringLiteral("Выбрано %1 ").arg(n));
}

void TfrmSelectClientService::ReadSettings()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = objectName();
    QDateTime from, to;
    if (ReadPeriodState(cfg->ReadString(s, QStringLiteral("period"), QString()), FPeriodPreset, from, to)) {
        edFrom->setDate(from.date());
        edTo->setDate(to.date());
    }
    const QStringList docs = cfg->ReadString(s, QStringLiteral("doctypes"), QString()).split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < vstDocs->count(); ++i)
        if (docs.contains(vstDocs->item(i)->data(Qt::UserRole).toString()))
            vstDocs->item(i)->setCheckState(Qt::Checked);
    if (FServiceTypesShown)
        FSrvTypes = cfg->ReadString(s, QStringLiteral("srvtypes"), QString());
}

void TfrmSelectClientService::WriteSettings(const QList<qint64> &ADocTypeIds)
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = objectName();
    cfg->WriteString(s, QStringLiteral("period"),
                     PeriodState(FPeriodPreset, QDateTime(edFrom->date(), QTime(0, 0)), QDateTime(edTo->date(), QTime(0, 0))));
    cfg->WriteString(s, QStringLiteral("doctypes"), ToTexts(ADocTypeIds).join(u','));
    if (FServiceTypesShown)
        cfg->WriteString(s, QStringLiteral("srvtypes"), FSrvTypes);
}

qint64 TfrmSelectClientService::Queue()
{
    TMakeBillsParams p;
    p.From = edFrom->date();
    p.To = edTo->date();
    if (!p.From.isValid() || !p.To.isValid() || p.From > p.To)
        throw TInputError(QStringLiteral("Укажите правильный диапазон дат"));
    for (int i = 0; i < vstDocs->count(); ++i)
        if (vstDocs->item(i)->checkState() == Qt::Checked)
            p.DocTypeIds << vstDocs->item(i)->data(Qt::UserRole).toLongLong();
    if (p.DocTypeIds.isEmpty())
        throw TInputError(QStringLiteral("Выберите типы документов"));
    WriteSettings(p.DocTypeIds);
    for (int i = 0; i < lstGroups->count(); ++i)
        if (lstGroups->item(i)->checkState() == Qt::Checked)
            p.ServiceGroupIds << lstGroups->item(i)->data(Qt::UserRole).toLongLong();
    p.CreateDt = edCreate->date();
    p.OperCode = FOperatorShown ? cbOperator->currentData().toString() : QStringLiteral("all");
    p.Numerate = FNumerateShown ? int(chbNumerate->isChecked()) : -1;
    p.BillGroupId = cbBillGroup->currentData().toLongLong();
    p.ServiceTypes = FServiceTypesShown ? FSrvTypes : QString();
    p.CompanyId = CompanyId;
    const qint64 n = QueueBills(FDB, p);
    LastIssueDate = p.CreateDt;
    return n;
}

// ---------------------------------------------------------------------------------------------

TfrmRPeriodicWires::TfrmRPeriodicWires(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmRPeriodicWires"));
    setWindowTitle(QStringLiteral("Перерасчет абонентской платы"));
    FHasStartJob = false;
    auto *form = new QFormLayout(FBody);
    form->setContentsMargins(0, 0, 0, 0);
    cbOperType = new QComboBox(FBody);
    cbOperType->setObjectName(QStringLiteral("cbOperType"));
    cbOperType->addItem(QStringLiteral("Создать"), QStringLiteral("C"));
    cbOperType->addItem(QStringLiteral("Удалить"), QStringLiteral("D"));
    cbOperType->addItem(QStringLiteral("Перевыставить"), QStringLiteral("R"));
    form->addRow(QStringLiteral("Тип операции"), cbOperType);
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    edDateFrom = DateEditor(FBody, "edDateFrom", first);
    edDateEnd = DateEditor(FBody, "edDateEnd", first.addMonths(1).addDays(-1));
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("С"), FBody));
    period->addWidget(edDateFrom);
    period->addWidget(new QLabel(QStringLiteral("По"), FBody));
    period->addWidget(edDateEnd);
    period->addWidget(
        PeriodButton(FBody, [this](QDate A, QDate B) { edDateFrom->setDate(A), edDateEnd->setDate(B); }, false));
    auto *periodLabel = new QLabel(QStringLiteral("Период перерасчета:"), FBody);
    periodLabel->setToolTip(QStringLiteral("период, в котором происходит пересчет абон. платы, но не дат создания самих "
                                           "абон. плат (обычно абон. платы создаются за пр. месяц от даты выставления) "));
    form->addRow(periodLabel, period);
    lbServices = LinkLabel(FBody, "lbServices", QString());
    form->addRow(QStringLiteral("Клиенты/услуги"), lbServices);
    edWires = new QLineEdit(FBody);
    edWires->setObjectName(QStringLiteral("edWires"));
    form->addRow(QStringLiteral("Ресурсы"), edWires);
    // Typed resources take precedence over the chosen groups.
    connect(edWires, &QLineEdit::textChanged, this, [this](const QString &T) { lbServices->setEnabled(T.isEmpty()); });
    FFilter = GlobalReadString(objectName(), QStringLiteral("filter"), QString());
    connect(lbServices, &QPushButton::clicked, this, [this] {
        if (PickEntities(this, TSelectClientEntity::sceServiceGroups, QString(), QChar(), false, SrvGroupsIDs, FFilter)) {
            UpdateServicesLabel();
            if (TGlobalConfig *cfg = GlobalConfig())
                cfg->WriteString(objectName(), QStringLiteral("filter"), FFilter);
        }
    });
    UpdateServicesLabel();
    resize(520, sizeHint().height());
}

void TfrmRPeriodicWires::UpdateServicesLabel() { lbServices->setText(CountText(QStringLiteral("Услуг"), SrvGroupsIDs.size())); }

qint64 TfrmRPeriodicWires::Queue()
{
    if (cbOperType->currentIndex() < 0)
        throw TInputError(QStringLiteral("Выберите тип операции"));
    const QDateTime from(edDateFrom->date(), QTime(0, 0)), to(edDateEnd->date(), QTime(23, 59, 59));
    const QStringList names = SplitWireNames(edWires->text());
    // A name that no resource has is said, not passed over.
    if (const QStringList unknown = UnknownWireNames(FDB, names); !unknown.isEmpty()
        && MsgConfirm(this, QStringLiteral("Ресурсы не найдены: %1. Продолжить?").arg(unknown.join(QStringLiteral(", "))),
                      MB_OKCANCEL | MB_ICONQUESTION)
               != IDOK)
        return -1;
    return QueueRecount(FDB, from, to, cbOperType->currentData().toString(), names,
                        names.isEmpty() ? SrvGroupsIDs : QList<qint64>(), CompanyId);
}

// ---------------------------------------------------------------------------------------------

TfrmSelectArcDate::TfrmSelectArcDate(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmSelectArcDate"));
    setWindowTitle(QStringLiteral("Архивирование звонков"));
    FHasStartJob = false;
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(QStringLiteral("Укажите дату, звонки ранее которой подлежат архивированию:"), FBody);
    text->setWordWrap(true);
    l->addWidget(text);
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    DateEdit1 = DateEditor(FBody, "DateEdit1", first.addMonths(-3));
    l->addWidget(DateEdit1);
    resize(340, sizeHint().height());
}

qint64 TfrmSelectArcDate::Queue()
{
    const QDate d = DateEdit1->date();
    if (!d.isValid() || d >= QDate::currentDate())
        throw TInputError(QStringLiteral("Укажите правильную дату"));
    return QueueArchive(FDB, d);
}

// ---------------------------------------------------------------------------------------------

TframeCallListParams::TframeCallListParams(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameCallListParams"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    const QDate today = QDate::currentDate();
    edDtFr = DateTimeEditor(this, "edDtFr", QDateTime(today, QTime(0, 0)));
    edDtTo = DateTimeEditor(this, "edDtTo", QDateTime(today, QTime(23, 59, 59)));
    cbAllDates = new QCheckBox(QStringLiteral("( все )"), this);
    cbAllDates->setObjectName(QStringLiteral("cbAllDates"));
    connect(cbAllDates, &QCheckBox::toggled, this, [this](bool On) {
        edDtFr->setEnabled(!On);
        edDtTo->setEnabled(!On);
    });
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("с"), this));
    period->addWidget(edDtFr);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(edDtTo);
    period->addWidget(PeriodButton(
        this,
        [this](QDate A, QDate B) {
            cbAllDates->setChecked(false);
            edDtFr->setDateTime(QDateTime(A, QTime(0, 0)));
            edDtTo->setDateTime(QDateTime(B, QTime(23, 59, 59)));
        },
        true, [this] { cbAllDates->setChecked(true); }, &FPeriodPreset));
    period->addWidget(cbAllDates);
    auto *periodLabel = new QLabel(QStringLiteral("Период"), this);
    periodLabel->setToolTip(QStringLiteral("Звонки, осуществлённые за указанный период"));
    form->addRow(periodLabel, period);

    edTimeOfDay1 = new QTimeEdit(QTime(0, 0), this);
    edTimeOfDay1->setObjectName(QStringLiteral("edTimeOfDay1"));
    edTimeOfDay1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edTimeOfDay1->setToolTip(QStringLiteral("Время суток с"));
    edTimeOfDay2 = new QTimeEdit(QTime(23, 59, 59), this);
    edTimeOfDay2->setObjectName(QStringLiteral("edTimeOfDay2"));
    edTimeOfDay2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edTimeOfDay2->setToolTip(QStringLiteral("Время суток по"));
    auto *tod = new QHBoxLayout;
    tod->addWidget(new QLabel(QStringLiteral("с"), this));
    tod->addWidget(edTimeOfDay1);
    tod->addWidget(new QLabel(QStringLiteral("по"), this));
    tod->addWidget(edTimeOfDay2);
    tod->addStretch(1);
    form->addRow(QStringLiteral("Время суток:"), tod);

    edCallLength1 = new QLineEdit(this);
    edCallLength1->setObjectName(QStringLiteral("edCallLength1"));
    edCallLength1->setToolTip(QStringLiteral("Длительность с"));
    edCallLength2 = new QLineEdit(this);
    edCallLength2->setObjectName(QStringLiteral("edCallLength2"));
    edCallLength2->setToolTip(QStringLiteral("Длительность по"));
    auto *len = new QHBoxLayout;
    len->addWidget(new QLabel(QStringLiteral("с"), this));
    len->addWidget(edCallLength1);
    len->addWidget(new QLabel(QStringLiteral("по"), this));
    len->addWidget(edCallLength2);
    len->addStretch(1);
    form->addRow(QStringLiteral("Длительность, сек.:"), len);

    lbSources = LinkLabel(this, "lbSources", QString());
    form->addRow(QStringLiteral("Источники:"), lbSources);
    lbCallTypes = LinkLabel(this, "lbCallTypes", QString());
    form->addRow(QStringLiteral("Типы направлений:"), lbCallTypes);
    lbServices = LinkLabel(this, "lbServices", QString());
    form->addRow(QStringLiteral("Клиенты\\услуги:"), lbServices);
    lbPhoneCode = LinkLabel(this, "lbPhoneCode", QString());
    form->addRow(QStringLiteral("Коды направлений:"), lbPhoneCode);
    QWidget *row = nullptr;
    edPhones = MaskEdit(this, "edPhones", QStringLiteral("Телефонные номера"), &row);
    form->addRow(QStringLiteral("Набранные номера:"), row);
    edLines = MaskEdit(this, "edLines", QStringLiteral("Линии"), &row);
    form->addRow(QStringLiteral("Ресурсы клиентов:"), row);
    // The lines, hardware address and flags as the source told them; the prompt is the label.
    for (auto [edit, name, caption] : {std::tuple{&edExtIn, "edExtIn", "Вх. CDR-линии:"},
                                       std::tuple{&edExtOut, "edExtOut", "Исх. CDR-линии:"},
                                       std::tuple{&edHWA, "edHWA", "HWA:"}, std::tuple{&edFlags, "edFlags", "Флаги:"}}) {
        *edit = MaskEdit(this, name, QString::fromUtf8(caption), &row);
        form->addRow(QString::fromUtf8(caption), row);
    }

    const auto pick = [this](const QString &ACaption, const QString &AWhat, auto &AList, QString *AFilter = nullptr) {
        QStringList ids;
        for (const auto &v : AList)
            ids << QVariant(v).toString();
        if (!PickJobParamItems(this, ACaption, BillingReference(FDB, AWhat, FServiceClass), ids, AFilter))
            return;
        AList.clear();
        for (const QString &s : ids) {
            if constexpr (std::is_same_v<std::decay_t<decltype(AList)>, QStringList>)
                AList << s;
            else
                AList << s.toLongLong();
        }
        RefreshLabels();
    };
    connect(lbSources, &QPushButton::clicked, this, [=, this] { pick(QStringLiteral("Источники"), QStringLiteral("sources"), FSources); });
    connect(lbCallTypes, &QPushButton::clicked, this,
            [=, this] { pick(QStringLiteral("Тип звонков"), QStringLiteral("call_types"), FCallTypes); });
    connect(lbServices, &QPushButton::clicked, this, [this] {
        if (PickEntities(this, TSelectClientEntity::sceServices, FServiceClass, u'T', true, FServices, FFilter))
            RefreshLabels();
    });
    connect(lbPhoneCode, &QPushButton::clicked, this,
            [=, this] { pick(QStringLiteral("Коды направлений"), QStringLiteral("phone_codes"), FPhoneCodes); });
    RefreshLabels();
}

TframeCallListParams::~TframeCallListParams()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = Section();
    cfg->WriteString(s, QStringLiteral("period"),
                     cbAllDates->isChecked() ? QStringLiteral("all")
                                             : PeriodState(FPeriodPreset, edDtFr->dateTime(), edDtTo->dateTime()));
    cfg->WriteString(s, QStringLiteral("filter"), FFilter);
}

QString TframeCallListParams::Section() const
{
    if (!FSection.isEmpty())
        return FSection;
    const QWidget *w = window();
    return w && w != this ? w->objectName() + u'.' + objectName() : objectName();
}

void TframeCallListParams::Init(const QString &AServiceClass)
{
    FServiceClass = AServiceClass;
    // Kept from here on: the window may be gone when the panel is.
    FSection = Section();
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = FSection;
    const QString period = cfg->ReadString(s, QStringLiteral("period"), QString());
    QDateTime from, to;
    if (period == u"all") {
        cbAllDates->setChecked(true);
    } else if (ReadPeriodState(period, FPeriodPreset, from, to)) {
        cbAllDates->setChecked(false);
        edDtFr->setDateTime(from);
        edDtTo->setDateTime(to);
    }
    FFilter = cfg->ReadString(s, QStringLiteral("filter"), FFilter);
}

// The label of chosen records: "( все )", the one record's name, or the count and their codes;
// the hint names every record.
void TframeCallListParams::ChosenLabel(QPushButton *ALabel, const QString &AKind, const QString &AWhat,
                                       const QStringList &ACodes)
{
    if (ACodes.isEmpty()) {
        ALabel->setText(QStringLiteral("( все )"));
        ALabel->setToolTip(ALabel->text());
        return;
    }
    QHash<QString, QString> &names = FNames[AWhat];
    if (names.isEmpty() && FDB)
        for (const auto &[code, name] : BillingReference(FDB, AWhat, FServiceClass))
            names.insert(code, name);
    QStringList hint;
    for (const QString &c : ACodes)
        hint << QStringLiteral("* ") + names.value(c, c);
    // Source ids run together would read as one number.
    const QString codes = AWhat == u"sources" ? ACodes.join(u',') : ACodes.join(QString());
    ALabel->setText(ACodes.size() == 1 ? names.value(ACodes.first(), ACodes.first())
                                       : QStringLiteral("%1: %2 [%3]").arg(AKind).arg(ACodes.size()).arg(codes));
    ALabel->setToolTip(ACodes.size() == 1 ? ALabel->text() : hint.join(QStringLiteral("\r\n")));
}

void TframeCallListParams::RefreshLabels()
{
    ChosenLabel(lbSources, QStringLiteral("Источников"), QStringLiteral("sources"), ToTexts(FSources));
    ChosenLabel(lbCallTypes, QStringLiteral("Типов направлений"), QStringLiteral("call_types"), FCallTypes);
    lbServices->setText(CountText(QStringLiteral("Услуг"), FServices.size()));
    lbPhoneCode->setText(CountText(QStringLiteral("Направлений"), FPhoneCodes.size()));
}

void TframeCallListParams::ControlsToParams(TCallsListParams &Params) const
{
    Params.Clear();
    if (cbAllDates->isChecked()) {
        // All: from the first records on, with no end.
        Params.Date1 = QDateTime(QDate(1990, 1, 1), QTime(0, 0));
    } else {
        Params.Date1 = edDtFr->dateTime();
        Params.Date2 = edDtTo->dateTime();
        if (Params.Date1 > Params.Date2)
            throw TInputError(QStringLiteral("Неверный диапазон дат"));
    }
    Params.TimeOfDay1 = edTimeOfDay1->time().msecsSinceStartOfDay() / 1000;
    Params.TimeOfDay2 = edTimeOfDay2->time().msecsSinceStartOfDay() / 1000;
    Params.CallLength1 = edCallLength1->text().trimmed().toLongLong();
    Params.CallLength2 = edCallLength2->text().trimmed().toLongLong();
    if (Params.CallLength2 < Params.CallLength1)
        throw TInputError(QStringLiteral("Неверная длительность звонка"));
    Params.CallTypes = FCallTypes;
    Params.SourceIds = FSources;
    Params.Phones = edPhones->text().trimmed();
    Params.Lines = edLines->text().trimmed();
    Params.ExtIn = edExtIn->text().trimmed();
    Params.ExtOut = edExtOut->text().trimmed();
    Params.HWA = edHWA->text().trimmed();
    Params.Flags = edFlags->text().trimmed();
    Params.ServicesIDs = FServices;
    Params.PhoneCodesIDs = FPhoneCodes;
}

void TframeCallListParams::ResetControls()
{
    cbAllDates->setChecked(true);
    edTimeOfDay1->setTime(QTime(0, 0));
    edTimeOfDay2->setTime(QTime(23, 59, 59));
    edCallLength1->clear();
    edCallLength2->clear();
    edPhones->clear();
    edLines->clear();
    for (QLineEdit *e : {edExtIn, edExtOut, edHWA, edFlags})
        e->clear();
    FCallTypes.clear();
    FSources.clear();
    FServices.clear();
    FPhoneCodes.clear();
    RefreshLabels();
}

// ---------------------------------------------------------------------------------------------

TfrmRebillParams::TfrmRebillParams(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmRebillParams"));
    setWindowTitle(QStringLiteral("Выбор звонков по параметрам"));
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    FframeCallListParams = new TframeCallListParams(FBody, ADB);
    l->addWidget(FframeCallListParams);
    btClear = new QPushButton(QStringLiteral("Очистить"), FBody);
    btClear->setObjectName(QStringLiteral("btClear"));
    connect(btClear, &QPushButton::clicked, FframeCallListParams, &TframeCallListParams::ResetControls);
    auto *h = new QHBoxLayout;
    h->addWidget(btClear);
    h->addStretch(1);
    l->addLayout(h);
    resize(600, sizeHint().height());
}

void TfrmRebillParams::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous())
        FframeCallListParams->Init(QStringLiteral("T"));
    TfrmJobParamsBase::showEvent(Event);
}

qint64 TfrmRebillParams::Queue()
{
    TCallsListParams p;
    FframeCallListParams->ControlsToParams(p);
    if (PeriodLongerThanMonth(p.Date1, p.Date2)) {
        if (MsgConfirm(this, QStringLiteral("Указанный период больше месяца. Продолжить?"), MB_OKCANCEL | MB_ICONQUESTION)
            != IDOK)
            return -1;
    } else if (!p.HasServiceOrWireFilter()
               && MsgConfirm(this, QStringLiteral("Фильтр по услугам или ресурсам не задан. Продолжить?"),
                             MB_OKCANCEL | MB_ICONQUESTION)
                      != IDOK)
        return -1;
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("CHECK_TARIFF_INFO_BF_REBILL")))
        return QueueCallSelection(FDB, _JobName, CompanyId, p, &QueueId);
    // The selection and its check are one unit of work: a declined check leaves nothing queued.
    const bool own = !FDB->InTransaction();
    if (own)
        FDB->StartTransaction();
    try {
        BeginSelectionCheck(FDB);
        const qint64 n = QueueCallSelection(FDB, _JobName, CompanyId, p, &QueueId);
        const bool keep = n <= 0 || CheckSelectionServices(FDB, _JobName, QueueId) <= 0
                       || ConfirmBilledServices(this, FDB);
        if (!keep) {
            if (own)
                FDB->Rollback();
            QueueId = 0;
            return kCheckDeclined;
        }
        if (own)
            FDB->Commit();
        return n;
    } catch (...) {
        if (own && FDB->InTransaction())
            FDB->Rollback();
        QueueId = 0;
        throw;
    }
}

void TfrmRebillParams::Unqueue()
{
    if (QueueId > 0)
        UnqueueSelection(FDB, _JobName, QueueId);
}

// ---------------------------------------------------------------------------------------------

TfrmIRebillParams::TfrmIRebillParams(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmIRebillParams"));
    setWindowTitle(QStringLiteral("Выбор Интернет записей по параметрам"));
    auto *form = new QFormLayout(FBody);
    form->setContentsMargins(0, 0, 0, 0);
    lbSources = LinkLabel(FBody, "lbSources", QStringLiteral("(Все)"));
    form->addRow(QStringLiteral("Источники:"), lbSources);
    QWidget *row = nullptr;
    edIntfs = MaskEdit(FBody, "edIntfs", QStringLiteral("Интернет-ресурсы клиентов"), &row);
    form->addRow(QStringLiteral("Ресурсы:"), row);
    auto *types = new QHBoxLayout;
    edCallTypes = new QLineEdit(FBody);
    edCallTypes->setObjectName(QStringLiteral("edCallTypes"));
    edCallTypes->setReadOnly(true);
    btCallTypes = new QPushButton(QStringLiteral("..."), FBody);
    btCallTypes->setObjectName(QStringLiteral("btCallTypes"));
    btCallTypes->setMaximumWidth(32);
    types->addWidget(edCallTypes, 1);
    types->addWidget(btCallTypes);
    form->addRow(QStringLiteral("Типы направлений:"), types);
    lbServices = LinkLabel(FBody, "lbServices", QStringLiteral("(Все услуги)"));
    form->addRow(QStringLiteral("Услуги:"), lbServices);
    const QDate today = QDate::currentDate();
    edDateFrom = DateTimeEditor(FBody, "edDateFrom", QDateTime(today, QTime(0, 0)));
    edDateTo = DateTimeEditor(FBody, "edDateTo", QDateTime(today, QTime(23, 59, 59)));
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("с"), FBody));
    period->addWidget(edDateFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    period->addWidget(edDateTo);
    period->addWidget(PeriodButton(FBody, [this](QDate A, QDate B) {
        edDateFrom->setDateTime(QDateTime(A, QTime(0, 0)));
        edDateTo->setDateTime(QDateTime(B, QTime(23, 59, 59)));
    }, false));
    auto *periodLabel = new QLabel(QStringLiteral("Период"), FBody);
    periodLabel->setToolTip(QStringLiteral("Звонки, осуществлённые за указанный период"));
    form->addRow(periodLabel, period);
    btClear = new QPushButton(QStringLiteral("Очистить"), FBody);
    btClear->setObjectName(QStringLiteral("btClear"));
    form->addRow(QString(), btClear);

    connect(btCallTypes, &QPushButton::clicked, this, [this] {
        QStringList ids = FParams.CallTypes;
        if (PickJobParamItems(this, QStringLiteral("Типы направлений"),
                              BillingReference(FDB, QStringLiteral("call_types"), QStringLiteral("I")), ids, nullptr)) {
            FParams.CallTypes = ids;
            RefreshLabels();
        }
    });
    connect(lbSources, &QPushButton::clicked, this, [this] {
        QStringList ids = ToTexts(FParams.Sources);
        if (PickJobParamItems(this, QStringLiteral("Источники"),
                              BillingReference(FDB, QStringLiteral("sources"), QStringLiteral("I")), ids, nullptr)) {
            FParams.Sources = ToIds(ids);
            RefreshLabels();
        }
    });
    FFilter = GlobalReadString(objectName(), QStringLiteral("filter"), QString());
    connect(lbServices, &QPushButton::clicked, this, [this] {
        if (PickEntities(this, TSelectClientEntity::sceServices, QStringLiteral("I"), u'T', false, FParams.Services,
                         FFilter)) {
            RefreshLabels();
            if (TGlobalConfig *cfg = GlobalConfig())
                cfg->WriteString(objectName(), QStringLiteral("filter"), FFilter);
        }
    });
    // The period stays as it was.
    connect(btClear, &QPushButton::clicked, this, [this] {
        edIntfs->clear();
        FParams.Sources.clear();
        FParams.CallTypes.clear();
        FParams.Services.clear();
        RefreshLabels();
    });
    resize(560, sizeHint().height());
}

void TfrmIRebillParams::RefreshLabels()
{
    lbSources->setText(FParams.Sources.isEmpty() ? QStringLiteral("( все )")
                                                 : QStringLiteral("Выбрано источников: %1").arg(FParams.Sources.size()));
    edCallTypes->setText(FParams.CallTypes.join(QString()));
    lbServices->setText(CountText(QStringLiteral("Услуг"), FParams.Services.size()));
}

qint64 TfrmIRebillParams::Queue()
{
    TIStatListParams p = FParams;
    p.Date1 = edDateFrom->dateTime();
    p.Date2 = edDateTo->dateTime();
    if (!p.Date1.isValid() || !p.Date2.isValid())
        throw TInputError(QStringLiteral("Укажите диапазон дат"));
    if (p.Date1 > p.Date2)
        throw TInputError(QStringLiteral("Неверный диапазон дат"));
    p.Intfs = edIntfs->text();
    if (PeriodLongerThanMonth(p.Date1, p.Date2)) {
        if (MsgConfirm(this, QStringLiteral("Указанный период больше месяца. Продолжить?"), MB_OKCANCEL | MB_ICONQUESTION)
            != IDOK)
            return -1;
    } else if (p.Services.isEmpty() && p.Intfs.trimmed().isEmpty()
               && MsgConfirm(this, QStringLiteral("Фильтр по услугам или ресурсам не задан. Продолжить?"),
                             MB_OKCANCEL | MB_ICONQUESTION)
                      != IDOK)
        return -1;
    return QueueInternetSelection(FDB, _JobName, CompanyId, p, &QueueId);
}

void TfrmIRebillParams::Unqueue()
{
    if (QueueId > 0)
        UnqueueSelection(FDB, _JobName, QueueId);
}

// ---------------------------------------------------------------------------------------------

namespace {
QHash<QString, std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)>> &RegisteredJobDialogs()
{
    static QHash<QString, std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)>> m;
    return m;
}
} // namespace

void RegisterJobParamsDialog(const QString &ACode,
                             const std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)> &AMake)
{
    RegisteredJobDialogs().insert(ACode, AMake);
}

TfrmJTDelCallsOptions::TfrmJTDelCallsOptions(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmJTDelCallsOptions"));
    setWindowTitle(QStringLiteral("Параметры вызова задания"));
    auto *l = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Вызывать по:"), this);
    box->setObjectName(QStringLiteral("rgJTDelCallsMode"));
    box->setToolTip(QStringLiteral("вызывать задание по отдельным звонкам, или по всему файлу источника"));
    auto *v = new QVBoxLayout(box);
    rbCalls = new QRadioButton(QStringLiteral("Звонкам"), box);
    rbFiles = new QRadioButton(QStringLiteral("Файлам"), box);
    v->addWidget(rbCalls);
    v->addWidget(rbFiles);
    l->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
    const int mode = GlobalReadInteger(objectName(), QStringLiteral("rgJTDelCallsMode"), 0);
    (mode == dcmByFiles ? rbFiles : rbCalls)->setChecked(true);
    resize(300, sizeHint().height());
}

TfrmJTDelCallsOptions::~TfrmJTDelCallsOptions()
{
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteInteger(objectName(), QStringLiteral("rgJTDelCallsMode"), Mode());
}

TfrmJTDelCallsOptions::TJtDelCallsMode TfrmJTDelCallsOptions::Mode() const
{
    return rbFiles->isChecked() ? dcmByFiles : dcmByCalls;
}

TfrmDelCallsByFiles::TfrmDelCallsByFiles(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmDelCallsByFiles"));
    setWindowTitle(QStringLiteral("Файлы источников"));
    FHasStartJob = false;
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Загружены с"), FBody));
    const QDate today = QDate::currentDate();
    edFrom = DateTimeEditor(FBody, "edFrom", QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    period->addWidget(edFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    edTo = DateTimeEditor(FBody, "edTo", QDateTime(today, QTime(23, 59, 59)));
    period->addWidget(edTo);
    cbNoEnd = new QCheckBox(QStringLiteral("без конца"), FBody);
    cbNoEnd->setObjectName(QStringLiteral("cbNoEnd"));
    connect(cbNoEnd, &QCheckBox::toggled, edTo, [this](bool On) { edTo->setEnabled(!On); });
    period->addWidget(cbNoEnd);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), FBody);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDelCallsByFiles::RefreshFiles);
    period->addWidget(btnRefresh);
    period->addStretch(1);
    l->addLayout(period);
    lstFiles = new QListWidget(FBody);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    l->addWidget(lstFiles, 1);
    resize(640, 420);
}

void TfrmDelCallsByFiles::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous()) {
        if (FilesBeginDt.isValid())
            edFrom->setDateTime(FilesBeginDt);
        cbNoEnd->setChecked(FilesBeginDt.isValid() && !FilesEndDt.isValid());
        if (FilesEndDt.isValid())
            edTo->setDateTime(FilesEndDt);
        RefreshFiles();
    }
    TfrmJobParamsBase::showEvent(Event);
}

void TfrmDelCallsByFiles::RefreshFiles()
{
    // The ticks survive a new read of the list.
    QList<qint64> ticked = Files;
    for (int i = 0; i < lstFiles->count(); ++i) {
        const qint64 id = lstFiles->item(i)->data(Qt::UserRole).toLongLong();
        ticked.removeAll(id);
        if (lstFiles->item(i)->checkState() == Qt::Checked)
            ticked << id;
    }
    lstFiles->clear();
    try {
        for (const TLoadedFile &f : LoadedFiles(FDB, ServiceClass, edFrom->dateTime(),
                                                cbNoEnd->isChecked() ? QDateTime() : edTo->dateTime())) {
            auto *it = new QListWidgetItem(QStringLiteral("%1    %2    %3    записей: %4")
                                               .arg(f.LoadedDt, f.Source, f.Name)
                                               .arg(f.RatedRec),
                                           lstFiles);
            it->setData(Qt::UserRole, f.Id);
            it->setCheckState(ticked.contains(f.Id) ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

qint64 TfrmDelCallsByFiles::Queue()
{
    QList<qint64> ids;
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->checkState() == Qt::Checked)
            ids << lstFiles->item(i)->data(Qt::UserRole).toLongLong();
    if (ids.isEmpty())
        throw TInputError(QStringLiteral("Выберите файлы"));
    const qint64 n = QueueFilesForDeletion(FDB, _JobName, CompanyId, ids, &QueueId);
    Files = ids;
    FilesBeginDt = edFrom->dateTime();
    FilesEndDt = cbNoEnd->isChecked() ? QDateTime() : edTo->dateTime();
    return n;
}

void TfrmDelCallsByFiles::Unqueue()
{
    if (QueueId > 0)
        UnqueueSelection(FDB, _JobName, QueueId);
}

// ---------------------------------------------------------------------------------------------

TfrmJobParamsBase *CreateJobParamsDialog(QWidget *Parent, TbuDBConnection *ADB, const QString &ACode)
{
    if (const auto it = RegisteredJobDialogs().constFind(ACode); it != RegisteredJobDialogs().constEnd())
        return it.value()(Parent, ADB);
    if (ACode == u"SET_CLIENT_STATUS")
        return new TfrmJTClientStatusOptions(Parent, ADB);
    if (ACode == u"TRANSFER_WIRE")
        return new TfrmJTTransferWireOptions(Parent, ADB);
    if (ACode == u"BILL")
        return new TfrmSelectClientService(Parent, ADB);
    if (ACode == u"RPERIODIC_WIRES")
        return new TfrmRPeriodicWires(Parent, ADB);
    if (ACode == u"ARC_CALL")
        return new TfrmSelectArcDate(Parent, ADB);
    if (ACode == u"REBILL" || ACode == u"DEL_CALLS")
        return new TfrmRebillParams(Parent, ADB);
    if (ACode == u"IREBILL" || ACode == u"DEL_I_CALLS")
        return new TfrmIRebillParams(Parent, ADB);
    if (ACode == u"FUNKNOWN" || ACode == u"FREBILL" || ACode == u"RELOAD_STAT_NF") {
        auto *d = new TfrmFUnknown(Parent, ADB);
        d->_JobTableName = ACode == u"FUNKNOWN"  ? QStringLiteral("jt_f_unknown")
                           : ACode == u"FREBILL" ? QStringLiteral("jt_f_rebill")
                                                 : QStringLiteral("jt_reload_stat_nf");
        d->_JobName = ACode;
        return d;
    }
    if (ACode == u"RELOAD_K4")
        return new TfrmReloadCdrs(Parent, ADB, TfrmReloadCdrs::asJob);
    if (ACode == u"BL_SENDMAIL")
        return new TfrmSendBillsEMail(Parent, ADB);
    if (ACode == u"CL_SENDMAIL")
        return new TfrmEMailListings(Parent, ADB);
    return nullptr;
}
