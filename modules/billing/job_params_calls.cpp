// The call filter panel with the call selection for re-rating or deletion, and the internet
// record selection (see job_params.h).
#include "billing/job_params.h"
#include "billing/file_jobs.h"
#include "billing/job_options.h"
#include "billing/data/console_routines.h"

#include "billing/marked_services.h"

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

#include "billing/job_params_p.h"

using namespace JobParamsUi;

// ---------------------------------------------------------------------------------------------

TframeCallListParams::TframeCallListParams(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    // The object name is part of the section name that Section() builds for the stored settings,
    // so renaming the panel loses the period and filter text kept so far.
    setObjectName(QStringLiteral("frameCallListParams"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    const QDate today = QDate::currentDate();
    // Both ends start from one reading of the date, so the range covers today from 00:00:00 to
    // 23:59:59 even when the panel is made around midnight.
    edDtFr = DateTimeEditor(this, "edDtFr", QDateTime(today, QTime(0, 0)));
    edDtTo = DateTimeEditor(this, "edDtTo", QDateTime(today, QTime(23, 59, 59)));
    cbAllDates = new QCheckBox(QStringLiteral("( все )"), this);
    cbAllDates->setObjectName(QStringLiteral("cbAllDates"));
    // The signal also comes when code changes the box, so Init, ResetControls and the period
    // button need not enable or disable the editors themselves. The dates stay in the disabled
    // editors and come back into use when the box is cleared.
    connect(cbAllDates, &QCheckBox::toggled, this, [this](bool On) {
        edDtFr->setEnabled(!On);
        edDtTo->setEnabled(!On);
    });
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("с"), this));
    period->addWidget(edDtFr);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(edDtTo);
    // A chosen period is whole days: 1 to 31 March becomes 1 March 00:00:00 to 31 March 23:59:59.
    // The button is given the address of FPeriodPreset, the same string that the destructor passes
    // to PeriodState when it stores the period.
    period->addWidget(PeriodButton(
        this,
        [this](QDate A, QDate B) {
            // Clearing the box enables the editors again; while it stays ticked, ControlsToParams
            // ignores the dates set below.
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
    auto *todLabel = new QLabel(QStringLiteral("Время суток:"), this);
    todLabel->setToolTip(QStringLiteral("Звонки, осуществлённые в указанное время суток"));
    form->addRow(todLabel, tod);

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
    auto *lenLabel = new QLabel(QStringLiteral("Длительность, сек.:"), this);
    lenLabel->setToolTip(QStringLiteral("Звонки, длительность которых попадает в диапазон"));
    form->addRow(lenLabel, len);

    lbSources = LinkLabel(this, "lbSources", QString());
    form->addRow(QStringLiteral("Источники:"), lbSources);
    lbCallTypes = LinkLabel(this, "lbCallTypes", QString());
    form->addRow(QStringLiteral("Типы направлений:"), lbCallTypes);
    lbServices = LinkLabel(this, "lbServices", QString());
    form->addRow(QStringLiteral("Клиенты\\услуги:"), lbServices);
    lbPhoneCode = LinkLabel(this, "lbPhoneCode", QString());
    form->addRow(QStringLiteral("Коды направлений:"), lbPhoneCode);
    // MaskEdit returns the edit and hands back through this pointer the widget to put in the form.
    // The pointer is overwritten by the next call, so each row has to be added before another edit
    // is made.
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

    // Shared by the pickers of text codes and of numeric ids. The user ticks a copy of the list,
    // so Cancel leaves the panel's choice and labels as they were.
    const auto pick = [this](const QString &ACaption, const QList<QPair<QString, QString>> &AItems, auto &AList) {
        QStringList ids;
        for (const auto &v : AList)
            ids << QVariant(v).toString();
        if (!PickJobParamItems(this, ACaption, AItems, ids, nullptr))
            return;
        // Reached only after OK. Ticking nothing therefore empties the list, which the labels show
        // as no restriction.
        AList.clear();
        for (const QString &s : ids) {
            // The branch has to be chosen at compile time, because a text cannot be appended to a
            // list of numbers. The decay strips the reference from the type of AList; without it
            // the comparison with QStringList would fail for the call types too.
            if constexpr (std::is_same_v<std::decay_t<decltype(AList)>, QStringList>)
                AList << s;
            else
                AList << s.toLongLong();
        }
        RefreshLabels();
    };
    // The lambda pick is local to the constructor, so it is captured by copy; a reference to it
    // would dangle by the time of the click. FServiceClass is read through this at the click, so a
    // class set later by Init is the one used.
    connect(lbSources, &QPushButton::clicked, this, [=, this] {
        pick(QStringLiteral("Источники"), BillingReference(FDB, QStringLiteral("sources"), FServiceClass), FSources);
    });
    connect(lbCallTypes, &QPushButton::clicked, this, [=, this] {
        pick(QStringLiteral("Тип звонков"), BillingReference(FDB, QStringLiteral("call_types"), FServiceClass), FCallTypes);
    });
    // Services go through the entity selector instead of pick. It works directly on FServices and
    // on FFilter, the text that the destructor stores.
    connect(lbServices, &QPushButton::clicked, this, [this] {
        if (PickEntities(this, TSelectClientEntity::sceServices, FServiceClass, u'T', true, FServices, FFilter))
            RefreshLabels();
    });
    // The telephony codes of the chosen call types (all of them when none is chosen).
    connect(lbPhoneCode, &QPushButton::clicked, this, [=, this] {
        pick(QStringLiteral("Коды направлений"), PhoneCodeChoices(FDB, QStringLiteral("T"), FCallTypes), FPhoneCodes);
    });
    // With the lists still empty no reference is read here: ChosenLabel returns before it loads
    // names, and a phone code is looked up only when exactly one is chosen.
    RefreshLabels();
}

TframeCallListParams::~TframeCallListParams()
{
    // The child editors can still be read here, since the QWidget destructor deletes them only
    // after this body has run. Without a configuration nothing is kept.
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = Section();
    // The word "all" takes the place of the preset or the dates, so the next session starts with
    // the box ticked and the editors at today.
    cfg->WriteString(s, QStringLiteral("period"),
                     cbAllDates->isChecked() ? QStringLiteral("all")
                                             : PeriodState(FPeriodPreset, edDtFr->dateTime(), edDtTo->dateTime()));
    cfg->WriteString(s, QStringLiteral("filter"), FFilter);
}

QString TframeCallListParams::Section() const
{
    // Once Init has fixed the name, the destructor writes to the section that Init read, whatever
    // has become of the window.
    if (!FSection.isEmpty())
        return FSection;
    // Inside the re-rating dialog this gives "frmRebillParams.frameCallListParams", so the same
    // panel in another window keeps its own settings. For a panel without a parent, window()
    // returns the panel itself and its own name is enough.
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
    // This word is tested first because it stands for no dates. A text that is neither "all" nor
    // accepted by ReadPeriodState, as may be the case in a first session, leaves the box and the
    // editors unchanged.
    if (period == u"all") {
        cbAllDates->setChecked(true);
    } else if (ReadPeriodState(period, FPeriodPreset, from, to)) {
        // Init may run more than once on a panel, so a box ticked in the meantime has to be
        // cleared before the stored dates count.
        cbAllDates->setChecked(false);
        edDtFr->setDateTime(from);
        edDtTo->setDateTime(to);
    }
    // The present text serves as the default, so a missing entry does not wipe it.
    FFilter = cfg->ReadString(s, QStringLiteral("filter"), FFilter);
}

// The label of chosen records: "( все )", the one record's name, or the count and their codes;
// the hint names every record.
void TframeCallListParams::ChosenLabel(QPushButton *ALabel, const QString &AKind, const QString &AWhat,
                                       const QStringList &ACodes)
{
    // An empty list means no restriction, and returning here also avoids reading the reference for
    // it.
    if (ACodes.isEmpty()) {
        ALabel->setText(QStringLiteral("( все )"));
        ALabel->setToolTip(ALabel->text());
        return;
    }
    // The names are cached by the kind of reference, not by service class, so the class has to be
    // set with Init before the first records are chosen. An empty result is not remembered and is
    // read again at the next refresh.
    QHash<QString, QString> &names = FNames[AWhat];
    if (names.isEmpty() && FDB)
        for (const auto &[code, name] : BillingReference(FDB, AWhat, FServiceClass))
            names.insert(code, name);
    QStringList hint;
    // A code that has no name in the reference is shown as the code itself; the same happens to
    // all codes when there is no database.
    for (const QString &c : ACodes)
        hint << QStringLiteral("* ") + names.value(c, c);
    // Source ids run together would read as one number.
    const QString codes = AWhat == u"sources" ? ACodes.join(u',') : ACodes.join(QString());
    // Sources 12 and 3 give "Источников: 2 [12,3]", while call types A and B are joined as "[AB]".
    // A single record shows its name without count or brackets.
    ALabel->setText(ACodes.size() == 1 ? names.value(ACodes.first(), ACodes.first())
                                       : QStringLiteral("%1: %2 [%3]").arg(AKind).arg(ACodes.size()).arg(codes));
    ALabel->setToolTip(ACodes.size() == 1 ? ALabel->text() : hint.join(QStringLiteral("\r\n")));
}

void TframeCallListParams::RefreshLabels()
{
    // Nothing watches the lists, so code that changes one of them has to call this method
    // afterwards, as the pickers and ResetControls do.
    ChosenLabel(lbSources, QStringLiteral("Источников"), QStringLiteral("sources"), ToTexts(FSources));
    ChosenLabel(lbCallTypes, QStringLiteral("Типов направлений"), QStringLiteral("call_types"), FCallTypes);
    lbServices->setText(CountText(QStringLiteral("Услуг"), FServices.size()));
    lbServices->setToolTip(lbServices->text());
    // One code is named by its name and code, read again each time: it may have gone meanwhile.
    QString codes = CountText(QStringLiteral("Направлений"), FPhoneCodes.size());
    if (FPhoneCodes.size() == 1 && FDB) {
        const auto [name, code] = PhoneCodeNameAndCode(FDB, FPhoneCodes.first());
        // A null code marks a record that was not found and shows as a question mark. Both values
        // are passed in one arg call, so a percent mark followed by a digit inside the name is not
        // taken for a placeholder.
        codes = code.isNull() ? QStringLiteral("?") : QStringLiteral("%1 [%2]").arg(name, code);
    }
    lbPhoneCode->setText(codes);
    lbPhoneCode->setToolTip(codes);
}

void TframeCallListParams::ControlsToParams(TCallsListParams &Params) const
{
    // Values are written as they are read, so after an exception Params is only partly filled and
    // must not be used.
    Params.Clear();
    if (cbAllDates->isChecked()) {
        // All: from the first records on, with no end.
        Params.Date1 = QDateTime(QDate(1990, 1, 1), QTime(0, 0));
    } else {
        Params.Date1 = edDtFr->dateTime();
        Params.Date2 = edDtTo->dateTime();
        // Equal ends pass: a range of a single moment is accepted.
        if (Params.Date1 > Params.Date2)
            throw TInputError(QStringLiteral("Неверный диапазон дат"));
    }
    // The times become whole seconds from midnight: 00:00:00 is 0 and 23:59:59 is 86399, so the
    // default range spans the whole day.
    Params.TimeOfDay1 = edTimeOfDay1->time().msecsSinceStartOfDay() / 1000;
    Params.TimeOfDay2 = edTimeOfDay2->time().msecsSinceStartOfDay() / 1000;
    // Empty or non-numeric text converts to 0. Two empty fields give 0 and 0 and pass the check
    // below; an empty first field with 60 in the second gives 0 to 60; 60 with an empty second
    // field gives 0 < 60 and raises, so a lower bound needs an upper one.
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
    // Clearing widens the selection to all dates and does not go back to today. The editors keep
    // their dates, and FFilter and the service class are left alone.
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
    // Comes last because the labels are built from the lists emptied above.
    RefreshLabels();
}

// ---------------------------------------------------------------------------------------------

TfrmRebillParams::TfrmRebillParams(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmRebillParams"));
    setWindowTitle(QStringLiteral("Выбор звонков по параметрам"));
    // FBody comes from the base class; this dialog only fills it.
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
    // The height hint is taken after the rows are in place, so that it accounts for them.
    resize(600, sizeHint().height());
}

void TfrmRebillParams::showEvent(QShowEvent *Event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Running Init on those would replace a period the user has just entered with the
    // stored one.
    if (!Event->spontaneous())
        FframeCallListParams->Init(QStringLiteral("T"));
    TfrmJobParamsBase::showEvent(Event);
}

qint64 TfrmRebillParams::Queue()
{
    TCallsListParams p;
    // Bad input raises here, before any question is asked and before anything is queued.
    FframeCallListParams->ControlsToParams(p);
    // At most one of the two questions is asked: a long period is confirmed on its own, even when
    // the service and resource filters are empty too. Declining either returns before the queue is
    // touched.
    if (PeriodLongerThanMonth(p.Date1, p.Date2)) {
        if (MsgConfirm(this, QStringLiteral("Указанный период больше месяца. Продолжить?"), MB_OKCANCEL | MB_ICONQUESTION)
            != IDOK)
            return -1;
    } else if (!p.HasServiceOrWireFilter()
               && MsgConfirm(this, QStringLiteral("Фильтр по услугам или ресурсам не задан. Продолжить?"),
                             MB_OKCANCEL | MB_ICONQUESTION)
                      != IDOK)
        return -1;
    // With the feature off the selection is queued directly, with no check of its services and no
    // transaction started here.
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("CHECK_TARIFF_INFO_BF_REBILL")))
        return QueueCallSelection(FDB, _JobName, CompanyId, p, &QueueId);
    // The selection and its check are one unit of work: a declined check leaves nothing queued.
    const bool own = !FDB->InTransaction();
    // When the caller already has a transaction open, this method neither commits nor rolls back;
    // that stays with whoever started it.
    if (own)
        FDB->StartTransaction();
    try {
        BeginSelectionCheck(FDB);
        // This call fills QueueId, which the service check below needs to find the queued rows.
        const qint64 n = QueueCallSelection(FDB, _JobName, CompanyId, p, &QueueId);
        // Evaluation stops at the first true part. With 0 rows queued nothing is checked; with 120
        // rows and a check result of 0 the user is not asked; with 120 rows and a result of 3 he
        // sees the list, and his answer decides. The transaction stays open while he does.
        const bool keep = n <= 0 || CheckSelectionServices(FDB, _JobName, QueueId) <= 0
                       || ConfirmBilledServices(this, FDB);
        if (!keep) {
            if (own)
                FDB->Rollback();
            // The id belonged to rows that are not kept; left in place, it would make a later
            // Unqueue act on it.
            QueueId = 0;
            return kCheckDeclined;
        }
        if (own)
            FDB->Commit();
        return n;
    } catch (...) {
        // The exception may come from Commit or Rollback itself, when the transaction may already
        // be over, so its state is asked before rolling back.
        if (own && FDB->InTransaction())
            FDB->Rollback();
        QueueId = 0;
        // Passes the original exception on with its type, so that an input error is still
        // recognised as one further up.
        throw;
    }
}

void TfrmRebillParams::Unqueue()
{
    // The id is 0 until a selection has been queued and again after a declined or failed check, so
    // in those cases there is nothing to remove.
    if (QueueId > 0)
        UnqueueSelection(FDB, _JobName, QueueId);
}

// ---------------------------------------------------------------------------------------------

TfrmIRebillParams::TfrmIRebillParams(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    // Has to be set before the stored filter text and period are read further down, because the
    // object name is their section in the configuration.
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
    // The field only displays the codes. Queue takes them from FParams.CallTypes, so typed text
    // would have no effect.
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
    // Unlike the call panel, this button gets no action for all dates, since Queue insists on two
    // valid ends.
    period->addWidget(PeriodButton(
        FBody,
        [this](QDate A, QDate B) {
            edDateFrom->setDateTime(QDateTime(A, QTime(0, 0)));
            edDateTo->setDateTime(QDateTime(B, QTime(23, 59, 59)));
        },
        false, {}, &FPeriodPreset));
    auto *periodLabel = new QLabel(QStringLiteral("Период"), FBody);
    periodLabel->setToolTip(QStringLiteral("Звонки, осуществлённые за указанный период"));
    form->addRow(periodLabel, period);
    btClear = new QPushButton(QStringLiteral("Очистить"), FBody);
    btClear->setObjectName(QStringLiteral("btClear"));
    form->addRow(QString(), btClear);

    connect(btCallTypes, &QPushButton::clicked, this, [this] {
        // The picker changes a copy, so Cancel leaves FParams as it was.
        QStringList ids = FParams.CallTypes;
        if (PickJobParamItems(this, QStringLiteral("Типы направлений"),
                              BillingReference(FDB, QStringLiteral("call_types"), QStringLiteral("I")), ids, nullptr)) {
            FParams.CallTypes = ids;
            RefreshLabels();
        }
    });
    connect(lbSources, &QPushButton::clicked, this, [this] {
        // The picker works with texts, so the numeric ids are converted on the way in and back
        // again after OK.
        QStringList ids = ToTexts(FParams.Sources);
        if (PickJobParamItems(this, QStringLiteral("Источники"),
                              BillingReference(FDB, QStringLiteral("sources"), QStringLiteral("I")), ids, nullptr)) {
            FParams.Sources = ToIds(ids);
            RefreshLabels();
        }
    });
    FFilter = GlobalReadString(objectName(), QStringLiteral("filter"), QString());
    // The period of the last session: its preset again ("last month" stays the last month), or its ends.
    QDateTime from, to;
    // Without a readable stored period the editors keep the whole of today, set above.
    if (ReadPeriodState(GlobalReadString(objectName(), QStringLiteral("period"), QString()), FPeriodPreset, from, to)) {
        edDateFrom->setDateTime(from);
        edDateTo->setDateTime(to);
    }
    connect(lbServices, &QPushButton::clicked, this, [this] {
        if (PickEntities(this, TSelectClientEntity::sceServices, QStringLiteral("I"), u'T', false, FParams.Services,
                         FFilter)) {
            RefreshLabels();
            // Stored right after the choice as well as in done, so the text is kept even if the
            // dialog is destroyed without being closed through done.
            if (TGlobalConfig *cfg = GlobalConfig())
                cfg->WriteString(objectName(), QStringLiteral("filter"), FFilter);
        }
    });
    // The period stays as it was.
    connect(btClear, &QPushButton::clicked, this, [this] {
        // The resource text lives only in its edit, the other filters in FParams; both have to be
        // emptied to lift the whole filter.
        edIntfs->clear();
        FParams.Sources.clear();
        FParams.CallTypes.clear();
        FParams.Services.clear();
        RefreshLabels();
    });
    resize(560, sizeHint().height());
}

// The period and the services' filter text are kept whatever the result.
void TfrmIRebillParams::done(int Result)
{
    // The accept and reject of QDialog both end in done, so one place serves OK and Cancel. The
    // values are written before the base call closes the dialog.
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteString(objectName(), QStringLiteral("period"),
                         PeriodState(FPeriodPreset, edDateFrom->dateTime(), edDateTo->dateTime()));
        cfg->WriteString(objectName(), QStringLiteral("filter"), FFilter);
    }
    TfrmJobParamsBase::done(Result);
}

void TfrmIRebillParams::RefreshLabels()
{
    lbSources->setText(FParams.Sources.isEmpty() ? QStringLiteral("( все )")
                                                 : QStringLiteral("Выбрано источников: %1").arg(FParams.Sources.size()));
    // Codes are joined without a separator: A and B show as "AB".
    edCallTypes->setText(FParams.CallTypes.join(QString()));
    lbServices->setText(CountText(QStringLiteral("Услуг"), FParams.Services.size()));
}

qint64 TfrmIRebillParams::Queue()
{
    // The dates and the resource text go into a copy, so FParams holds nothing but the picked
    // lists and a declined or failed attempt leaves it unchanged.
    TIStatListParams p = FParams;
    p.Date1 = edDateFrom->dateTime();
    p.Date2 = edDateTo->dateTime();
    // Tested before the order of the ends, so that a missing date gets its own message and not the
    // one about a wrong range.
    if (!p.Date1.isValid() || !p.Date2.isValid())
        throw TInputError(QStringLiteral("Укажите диапазон дат"));
    if (p.Date1 > p.Date2)
        throw TInputError(QStringLiteral("Неверный диапазон дат"));
    p.Intfs = edIntfs->text();
    // As with calls, only one question is asked, and the long period takes precedence. Spaces
    // alone in the resource field count as no filter for the second question.
    if (PeriodLongerThanMonth(p.Date1, p.Date2)) {
        if (MsgConfirm(this, QStringLiteral("Указанный период больше месяца. Продолжить?"), MB_OKCANCEL | MB_ICONQUESTION)
            != IDOK)
            return -1;
    } else if (p.Services.isEmpty() && p.Intfs.trimmed().isEmpty()
               && MsgConfirm(this, QStringLiteral("Фильтр по услугам или ресурсам не задан. Продолжить?"),
                             MB_OKCANCEL | MB_ICONQUESTION)
                      != IDOK)
        return -1;
    // Internet records are queued without a check for billed services. QueueId receives the id
    // that Unqueue needs to take the rows out again.
    return QueueInternetSelection(FDB, _JobName, CompanyId, p, &QueueId);
}

void TfrmIRebillParams::Unqueue()
{
    if (QueueId > 0)
        UnqueueSelection(FDB, _JobName, QueueId);
}

