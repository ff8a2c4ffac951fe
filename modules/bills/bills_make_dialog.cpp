// The documents tab's making dialog: the period, date and kinds of the documents a client's bills are
// made with (see bills_frame.h).
#include "bills/bills_frame.h"
#include "bills/bills_frame_lists.h"
#include "bills/bill_dialogs.h"
#include "bills/bill_entries_frame.h"
#include "bills/bill_operations_dialogs.h"
#include "bills/doc_entries_frame.h"
#include "bills/data/bill_info.h"
#include "bills/data/bill_search.h"
#include "accounts/oper_journal.h"
#include "bills/payment_plans_frame.h"
#include "clientcard/contracts_list_routines.h"

#include "base/in_words.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "shell/html_pages_viewer.h"
#include "session/work_date.h"
#include "ui/progress_form.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/global_params.h"
#include "base/global_config.h"
#include "ui/application.h"
#include "ui/class_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>
#include <QComboBox>
#include <QPushButton>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace bills_frame_lists;

namespace {

// The date of issue confirmed last in this program run.
QDateTime &LastBillDate()
{
    // Starts as an invalid date, which Preload reads as nothing confirmed yet. There is one value
    // for all dialogs of the run, and it is not written to the configuration.
    static QDateTime d;
    return d;
}

} // namespace

// ---- the making dialog ----

TfrmMakeClientBills::TfrmMakeClientBills(QWidget *Parent) : QDialog(Parent)
{
    // Preload and Save use this object name as the configuration section of the saved choices.
    // Renaming it would make the dialog lose them.
    setObjectName(QStringLiteral("frmMakeClientBills"));
    setWindowTitle(QStringLiteral("Выставление счетов"));
    auto *l = new QVBoxLayout(this);
    auto *form = new QFormLayout();
    edCreate = new QDateTimeEdit(this);
    edCreate->setObjectName(QStringLiteral("edCreate"));
    edCreate->setCalendarPopup(true);
    edCreate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    form->addRow(QStringLiteral("Дата выставления:"), edCreate);
    auto *period = new QHBoxLayout();
    edPeriodFrom = new QDateEdit(this);
    edPeriodFrom->setObjectName(QStringLiteral("edPeriodFrom"));
    edPeriodTo = new QDateEdit(this);
    edPeriodTo->setObjectName(QStringLiteral("edPeriodTo"));
    for (QDateEdit *e : {edPeriodFrom, edPeriodTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    period->addWidget(new QLabel(QStringLiteral("с"), this));
    period->addWidget(edPeriodFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(edPeriodTo);
    period->addStretch(1);
    form->addRow(QStringLiteral("Период:"), period);
    l->addLayout(form);
    l->addWidget(new QLabel(QStringLiteral("Создаваемые документы:"), this));
    vstDocs = new QListWidget(this);
    vstDocs->setObjectName(QStringLiteral("vstDocs"));
    vstDocs->setMaximumHeight(90);
    l->addWidget(vstDocs);
    l->addWidget(new QLabel(QStringLiteral("Договоры/услуги, по которым выставляются счета:"), this));
    lstServiceGroups = new QListWidget(this);
    lstServiceGroups->setObjectName(QStringLiteral("lstServiceGroups"));
    l->addWidget(lstServiceGroups, 1);
    // Operator, bill group and service types.
    auto *opts = new QFormLayout();
    // The label and the combo box share one panel, so that Preload hides them together. Save also
    // looks at the panel to decide whether the operator choice counts.
    pnlOperator = new QWidget(this);
    auto *op = new QHBoxLayout(pnlOperator);
    op->setContentsMargins(0, 0, 0, 0);
    op->addWidget(new QLabel(QStringLiteral("Оператор:"), pnlOperator));
    cbOperator = new QComboBox(pnlOperator);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    op->addWidget(cbOperator, 1);
    opts->addRow(pnlOperator);
    cbBillGroup = new QComboBox(this);
    cbBillGroup->setObjectName(QStringLiteral("cbBillGroup"));
    opts->addRow(QStringLiteral("Группа счетов:"), cbBillGroup);
    pnlServiceTypes = new QWidget(this);
    auto *st = new QHBoxLayout(pnlServiceTypes);
    st->setContentsMargins(0, 0, 0, 0);
    st->addWidget(new QLabel(QStringLiteral("Типы услуг:"), pnlServiceTypes));
    lblServiceTypes = new QLabel(pnlServiceTypes);
    lblServiceTypes->setObjectName(QStringLiteral("lblServiceTypes"));
    st->addWidget(lblServiceTypes, 1);
    btnSelectST = new QPushButton(QStringLiteral("Выбрать..."), pnlServiceTypes);
    btnClearST = new QPushButton(QStringLiteral("Очистить"), pnlServiceTypes);
    st->addWidget(btnSelectST);
    st->addWidget(btnClearST);
    opts->addRow(pnlServiceTypes);
    l->addLayout(opts);
    // Gives the label its first text. It has to come after lblServiceTypes is created, as
    // SetServiceTypes writes to it at once.
    SetServiceTypes({});
    connect(btnSelectST, &QPushButton::clicked, this, [this] {
        // The picker works on a copy, so FSrvTypes and the label change only when it returns true.
        // An unset picker makes the button do nothing.
        QList<qint64> ids = FSrvTypes;
        if (PickServiceTypes && PickServiceTypes(ids))
            SetServiceTypes(ids);
    });
    connect(btnClearST, &QPushButton::clicked, this, [this] { SetServiceTypes({}); });
    // The default picker: a modal list with the passed ids checked on entry. AIds is written only
    // after OK; on Cancel it returns false and leaves the ids as they were.
    PickServiceTypes = [this](QList<qint64> &AIds) {
        QDialog d(this);
        d.setWindowTitle(QStringLiteral("Типы услуг"));
        auto *v = new QVBoxLayout(&d);
        auto *list = new QListWidget(&d);
        for (const TBillEdit::TChoice &t : TBillEdit::ServiceTypes(CurrentDBConnection())) {
            auto *item = new QListWidgetItem(t.Name, list);
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(t.Id));
            item->setCheckState(AIds.contains(t.Id) ? Qt::Checked : Qt::Unchecked);
        }
        v->addWidget(list);
        auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        v->addWidget(b);
        d.resize(360, 420);
        if (d.exec() != QDialog::Accepted)
            return false;
        AIds = Checked(list);
        return true;
    };
    chbNumerate = new QCheckBox(QStringLiteral("Нумеровать документы"), this);
    chbNumerate->setObjectName(QStringLiteral("chbNumerate"));
    chbNumerate->setChecked(true);
    cbCalcMode = new QCheckBox(QStringLiteral("Не сохранять документы (режим калькулятора)"), this);
    cbCalcMode->setObjectName(QStringLiteral("cbCalcMode"));
    // A calculation takes no number.
    connect(cbCalcMode, &QCheckBox::toggled, this, [this](bool On) {
        // Switching the mode off only enables the box again. It stays unchecked until it is
        // ticked, so numbering does not come back by itself.
        chbNumerate->setEnabled(!On);
        if (On)
            chbNumerate->setChecked(false);
    });
    l->addWidget(chbNumerate);
    l->addWidget(cbCalcMode);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept and QDialog::reject both end in the virtual done(), so the override below
    // runs the making before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
    resize(520, 480);
    // Shows a calculation in a modal window. Save calls it through the member and skips it when it
    // is unset.
    ShowCalcResult = [this](const QString &Html) {
        QDialog d(this);
        d.setWindowTitle(QStringLiteral("Выставление счетов: расчёт"));
        auto *v = new QVBoxLayout(&d);
        auto *b = new QTextBrowser(&d);
        b->setHtml(Html);
        v->addWidget(b);
        d.resize(720, 520);
        d.exec();
    };
}

// Fills the dialog for one client and has to run before the dialog is shown, as Save takes the
// client from FClientID. Each list is cleared first, so a repeated call doesn't double the
// entries. An invalid period date is replaced by a default.
void TfrmMakeClientBills::Preload(qint64 AClientId, const QDate &APeriodFrom, const QDate &APeriodTo)
{
    FClientID = AClientId;
    TbuDBConnection *db = CurrentDBConnection();
    vstDocs->clear();
    for (const TBillDocuments::TChoice &t : TBillDocuments::DocTypes(db)) {
        auto *item = new QListWidgetItem(t.Name, vstDocs);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(t.Id));
        // Every type starts checked; the saved choice below then overrides this, so it must be
        // read after the list is filled.
        item->setCheckState(Qt::Checked);
    }
    // The types checked at the last making, every type before the first.
    if (TGlobalConfig *c = GlobalConfig()) {
        // The ids are saved as text joined by commas. With "3,7" the types 3 and 7 are checked and
        // all others unchecked, including a type that appeared after the choice was saved. An
        // empty value leaves every type checked.
        const QStringList saved = c->ReadString(objectName(), QStringLiteral("doctypes"), QString()).split(u',', Qt::SkipEmptyParts);
        if (!saved.isEmpty())
            for (int i = 0; i < vstDocs->count(); ++i)
                vstDocs->item(i)->setCheckState(saved.contains(vstDocs->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                                              : Qt::Unchecked);
    }
    cbOperator->clear();
    cbOperator->addItem(QStringLiteral("( Без оператора )"), QString(QLatin1String("")));
    cbOperator->addItem(QStringLiteral("( все )"), QStringLiteral("all"));
    for (const TBillEdit::TChoice &o : TBillEdit::Operators(db))
        cbOperator->addItem(o.Name, o.Code);
    // Index 1 is the entry for all operators, by the order of the two addItem calls above. An
    // entry inserted before it would change the default.
    cbOperator->setCurrentIndex(1);
    pnlOperator->setVisible(TbvxGlobalParams::GetBoolean(QStringLiteral("can_set_oper_when_make_bill"), false));
    cbBillGroup->clear();
    // Id 0 stands for all groups and goes into the request as it is.
    cbBillGroup->addItem(QStringLiteral("( все )"), QVariant::fromValue<qlonglong>(0));
    for (const TBillEdit::TChoice &g : TBillEdit::BillGroups(db))
        cbBillGroup->addItem(g.Name, QVariant::fromValue<qlonglong>(g.Id));
    const bool types = TbvxFeatures::IsFeatureEnabled(QStringLiteral("use_serv_types_in_make_bill"));
    pnlServiceTypes->setVisible(types);
    QList<qint64> savedTypes;
    // Text that is not a number converts to 0 and is dropped together with negative values:
    // "5,x,-1,12" gives 5 and 12. With the feature off nothing is read, and the call below clears
    // the types left from an earlier load.
    if (TGlobalConfig *c = GlobalConfig(); c && types)
        for (const QString &t : c->ReadString(objectName(), QStringLiteral("srvtypes"), QString()).split(u',', Qt::SkipEmptyParts))
            if (t.toLongLong() > 0)
                savedTypes << t.toLongLong();
    SetServiceTypes(savedTypes);
    lstServiceGroups->clear();
    // The groups depend on the client and all start checked; unlike the document types, this
    // choice is not saved.
    for (const TBillDocuments::TChoice &g : TBillDocuments::ServiceGroups(db, AClientId)) {
        auto *item = new QListWidgetItem(g.Name, lstServiceGroups);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(g.Id));
        item->setCheckState(Qt::Checked);
    }
    const QDate today = QDate::currentDate();
    // The start must be set before the end, because the default end is counted from the start
    // field. Opened in February 2024 without dates, the period is 01.02 to 29.02; with a given
    // start of 15.03 the end becomes 14.04.
    edPeriodFrom->setDate(APeriodFrom.isValid() ? APeriodFrom : QDate(today.year(), today.month(), 1));
    edPeriodTo->setDate(APeriodTo.isValid() ? APeriodTo : edPeriodFrom->date().addMonths(1).addDays(-1));
    // The date confirmed last wins over today, which is taken at midnight.
    edCreate->setDateTime(LastBillDate().isValid() ? LastBillDate() : QDateTime(today, QTime(0, 0)));
}

// Turns the fields into a request, makes the documents and then remembers the choices. An
// exception from the making passes to done(), and in that case neither the result, the date nor
// the configuration is changed.
void TfrmMakeClientBills::Save()
{
    TBillDocuments::TMakeRequest r;
    r.ClientId = FClientID;
    r.DocTypes = Checked(vstDocs);
    r.ServiceGroups = Checked(lstServiceGroups);
    r.From = edPeriodFrom->date();
    r.To = edPeriodTo->date();
    r.BillDate = edCreate->dateTime();
    r.CalcMode = cbCalcMode->isChecked();
    // The mode is tested here too, so a calculation is never numbered, even if code has checked
    // the disabled box.
    r.Numerate = chbNumerate->isChecked() && !r.CalcMode;
    // isVisibleTo tells whether the panel itself is hidden, while isVisible would also be false
    // when the dialog is not on screen. A hidden panel means all operators, whatever the combo box
    // holds.
    r.OperCode = pnlOperator->isVisibleTo(this) ? cbOperator->currentData().toString() : QStringLiteral("all");
    r.BillGroupId = cbBillGroup->currentData().toLongLong();
    // With the panel hidden the request keeps its default list of types.
    if (pnlServiceTypes->isVisibleTo(this))
        r.ServiceTypes = FSrvTypes;
    LastResult = TBillDocuments::Make(CurrentDBConnection(), r);
    NewBillIds = LastResult.Ids;
    // Reached only when the making succeeded, but for a calculation as well, so its date is also
    // offered next time.
    LastBillDate() = r.BillDate;
    // A calculation keeps no choice.
    if (TGlobalConfig *c = GlobalConfig(); c && !r.CalcMode) {
        QStringList ids;
        for (qint64 id : r.DocTypes)
            ids << QString::number(id);
        c->WriteString(objectName(), QStringLiteral("doctypes"), ids.join(u','));
        // Written only while the panel is in use, so a choice saved earlier survives a time when
        // the feature is off.
        if (pnlServiceTypes->isVisibleTo(this)) {
            QStringList t;
            for (qint64 id : FSrvTypes)
                t << QString::number(id);
            c->WriteString(objectName(), QStringLiteral("srvtypes"), t.join(u','));
        }
    }
    if (r.CalcMode && ShowCalcResult)
        ShowCalcResult(BillsToHtml(LastResult));
}

void TfrmMakeClientBills::SetServiceTypes(const QList<qint64> &AIds)
{
    // The list and its label change only here, which keeps the shown count equal to what Save
    // sends.
    FSrvTypes = AIds;
    lblServiceTypes->setText(AIds.isEmpty() ? QStringLiteral("(не выбрано)") : QStringLiteral("Выбрано %1 ").arg(AIds.size()));
}

// Accepting runs the making first and closes the dialog only if it succeeds. After an error the
// message is shown and the dialog stays open with its fields untouched, ready for another attempt.
// Cancelling goes straight to the base class and makes nothing.
void TfrmMakeClientBills::done(int R)
{
    if (R == QDialog::Accepted) {
        try {
            Save();
        } catch (const Exception &E) {
            MsgError(this, E.Message());
            return;
        } catch (const std::exception &E) {
            MsgError(this, QString::fromUtf8(E.what()));
            return;
        }
        // A calculation saved nothing: the dialog stays for another try.
        if (cbCalcMode->isChecked())
            return;
    }
    QDialog::done(R);
}
