// The mailing jobs' windows: the bills sent by mail and the listings sent by mail (see file_jobs.h).
#include "billing/file_jobs.h"
#include "billing/file_jobs_widgets.h"
#include "billing/sources.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
#include "session/features.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace file_jobs_widgets;

// The form is built in FBody with no database access; the clients are read only when the picker
// opens, and QueueBillMails runs on OK. The two dates come from the configuration here and go back
// to it in the destructor.
TfrmSendBillsEMail::TfrmSendBillsEMail(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    // The object name is also the configuration section, so it has to be set before saved() runs
    // below. The destructor writes under the same name; changing it would lose the dates users
    // have stored.
    setObjectName(QStringLiteral("frmSendBillsEMail"));
    setWindowTitle(QStringLiteral("Рассылка документов по почте"));
    setSizeGripEnabled(true);
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    auto *period = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    TGlobalConfig *cfg = GlobalConfig();
    // Gives the stored ISO date, or today when there is no configuration, no value or no real
    // date: "2024-02-31" does not parse, so the editor starts at today.
    const auto saved = [&](const char *AKey) {
        const QDate d = cfg ? QDate::fromString(cfg->ReadString(objectName(), QString::fromLatin1(AKey), QString()),
                                                Qt::ISODate)
                            : QDate();
        return d.isValid() ? d : today;
    };
    period->addWidget(new QLabel(QStringLiteral("Период с "), FBody));
    dtFrom = DateEditor(FBody, "dtFrom", saved("dtFrom"));
    period->addWidget(dtFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    dtTo = DateEditor(FBody, "dtTo", saved("dtTo"));
    period->addWidget(dtTo);
    period->addStretch(1);
    l->addLayout(period);
    auto *who = new QHBoxLayout;
    who->addWidget(new QLabel(QStringLiteral("Клиенты:"), FBody));
    // The caption is left empty here because RefreshLabel() at the end of the constructor sets it
    // from the chosen list.
    lbClients = LinkLabel(FBody, "lbClients", QString());
    who->addWidget(lbClients, 1);
    l->addLayout(who);
    connect(lbClients, &QPushButton::clicked, this, [this] {
        // The picker works on this local copy through pick.CheckedIDs, so a cancelled choice
        // leaves FClientsSendBillsList and FFilter as they were. The vector has to outlive the
        // call because the structure holds only its address.
        std::vector<qint64> checked(FClientsSendBillsList.begin(), FClientsSendBillsList.end());
        TSelectClientEntityCallBackExtraData pick;
        pick.ClientEntity = TSelectClientEntity::sceClients;
        pick.CheckType = scectCheckBox;
        pick.CheckedIDs = &checked;
        pick.Filter = FFilter;
        if (PickClientEntities(this, pick)) {
            // The list is rebuilt without repeated ids, keeping the order of first appearance: 7,
            // 3, 7 becomes 7, 3. Each client is thus passed to QueueBillMails once and counted
            // once in the label.
            FClientsSendBillsList.clear();
            for (qint64 id : checked)
                if (!FClientsSendBillsList.contains(id))
                    FClientsSendBillsList << id;
            FFilter = pick.Filter;
            RefreshLabel();
        }
    });
    RefreshLabel();
    resize(440, sizeHint().height());
}

// The dates are kept however the dialog was closed, OK or Cancel. The editors can still be read
// here, since Qt deletes child widgets in the base destructor, after this body.
TfrmSendBillsEMail::~TfrmSendBillsEMail()
{
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteString(objectName(), QStringLiteral("dtFrom"), dtFrom->date().toString(Qt::ISODate));
        cfg->WriteString(objectName(), QStringLiteral("dtTo"), dtTo->date().toString(Qt::ISODate));
    }
}

// Has to be called after each change of FClientsSendBillsList, as nothing else updates the
// caption.
void TfrmSendBillsEMail::RefreshLabel()
{
    lbClients->setText(FClientsSendBillsList.isEmpty() ? QStringLiteral("выберите клиентов")
                                                       : QStringLiteral("выбрано: %1").arg(FClientsSendBillsList.size()));
}

// Input errors are thrown as TInputError before anything is queued. Equal dates pass and mean a
// period of one day. The result of QueueBillMails is returned unchanged.
qint64 TfrmSendBillsEMail::Queue()
{
    if (dtFrom->date() > dtTo->date())
        throw TInputError(QStringLiteral("Неверный диапазон дат!"));
    if (FClientsSendBillsList.isEmpty())
        throw TInputError(QStringLiteral("Выберите клиента!"));
    TWaitCursorGuard wait;
    return QueueBillMails(FDB, FClientsSendBillsList, dtFrom->date(), dtTo->date());
}

// ---------------------------------------------------------------------------------------------
std::function<bool(QWidget *, QString &, QString &, QDateTime &)> AskMailingParams =
    [](QWidget *, QString &, QString &, QDateTime &) { return true; };

// Only widgets are made here. The lists that need the database, and the stored choices, are filled
// in by the first showEvent, so a form that is created but never shown costs no queries.
TfrmEMailListings::TfrmEMailListings(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmEMailListings"));
    setWindowTitle(QStringLiteral("Выбор параметров рассылки"));
    auto *f = new QFormLayout(FBody);
    f->setContentsMargins(0, 0, 0, 0);
    cbServiceClass = new QComboBox(FBody);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    f->addRow(QStringLiteral("Класс услуг:"), cbServiceClass);
    cbServiceGroupType = new QComboBox(FBody);
    cbServiceGroupType->setObjectName(QStringLiteral("cbServiceGroupType"));
    f->addRow(QStringLiteral("Тип групп услуг:"), cbServiceGroupType);
    chkOnlyWithEmail = new QCheckBox(QStringLiteral("Только с заполненным e-mail"), FBody);
    chkOnlyWithEmail->setObjectName(QStringLiteral("chkOnlyWithEmail"));
    f->addRow(QString(), chkOnlyWithEmail);
    lbGroups = LinkLabel(FBody, "lbGroups", QString());
    f->addRow(QStringLiteral("Группы услуг:"), lbGroups);
    pcDeliveryKind = new QTabWidget(FBody);
    pcDeliveryKind->setObjectName(QStringLiteral("pcDeliveryKind"));
    f->addRow(pcDeliveryKind);
    // Both pages start from the same month, worked out once, so their initial periods agree.
    const QDate today = QDate::currentDate(), first(today.year(), today.month(), 1);
    // Each page's period: dates only, the current month at first.
    const auto periodRow = [&](QWidget *APage, QFormLayout *AForm, const char *AFrom, const char *ATo, const char *AButton,
                               QDateEdit *&AEdFrom, QDateEdit *&AEdTo, QToolButton *&AButtonOut,
                               std::unique_ptr<TswTBPeriod> &APeriod) {
        // The editors, button and period object are handed back through references to the form's
        // fields. The editors and the button must exist before TswTBPeriod is made, because it is
        // given their pointers.
        auto *period = new QHBoxLayout;
        AEdFrom = DateEditor(APage, AFrom, QDate());
        AEdTo = DateEditor(APage, ATo, QDate());
        AButtonOut = new QToolButton(APage);
        AButtonOut->setObjectName(QString::fromLatin1(AButton));
        period->addWidget(AEdFrom);
        period->addWidget(new QLabel(QStringLiteral("по"), APage));
        period->addWidget(AEdTo);
        period->addWidget(AButtonOut);
        period->addStretch(1);
        AForm->addRow(QStringLiteral("Период с"), period);
        APeriod = std::make_unique<TswTBPeriod>(AEdFrom, AEdTo, nullptr, nullptr, AButtonOut, false);
        APeriod->SetDateKind(dkDate);
        // A listing is of calls made: no month ahead is offered.
        APeriod->SetPastMonthsOnly(true);
        APeriod->Localize();
        // The last day is found by going to the next month's first day and one day back, which
        // suits any month length and the year's end: 1 February 2024 gives 1 March, then 29
        // February; 1 December gives 31 December.
        APeriod->SetPeriod(QVariant(first.startOfDay()), QVariant(first.addMonths(1).addDays(-1).startOfDay()));
    };
    tsText = new QWidget(pcDeliveryKind);
    tsText->setObjectName(QStringLiteral("tsText"));
    auto *ft = new QFormLayout(tsText);
    vstCallTypes = new QListWidget(tsText);
    vstCallTypes->setObjectName(QStringLiteral("vstCallTypes"));
    vstCallTypes->setMaximumHeight(110);
    ft->addRow(QStringLiteral("Типы звонков:"), vstCallTypes);
    cbPrintType = new QComboBox(tsText);
    cbPrintType->setObjectName(QStringLiteral("cbPrintType"));
    cbPrintType->setToolTip(QStringLiteral("Тип распечатки"));
    ft->addRow(QStringLiteral("Тип распечатки:"), cbPrintType);
    cbFileFormat = new QComboBox(tsText);
    cbFileFormat->setObjectName(QStringLiteral("cbFileFormat"));
    cbFileFormat->setToolTip(QStringLiteral("Формат вывода"));
    // PDF listings are printed by the worker from the listing type's printed form.
    cbFileFormat->addItem(QStringLiteral("Текстовый формат"), QStringLiteral("txt"));
    // The configuration stores the position in this list (0 text, 1 CSV, 2 PDF), while the job
    // gets the item's data. A new format belongs at the end, or stored positions would point to
    // another format.
    cbFileFormat->addItem(QStringLiteral("Формат CSV"), QStringLiteral("csv"));
    cbFileFormat->addItem(QStringLiteral("Формат PDF"), QStringLiteral("pdf"));
    ft->addRow(QStringLiteral("Формат:"), cbFileFormat);
    periodRow(tsText, ft, "edFrom", "edTo", "btnPeriodTxt", edFrom, edTo, btnPeriodTxt, framePeriodProTxt);
    pcDeliveryKind->addTab(tsText, QStringLiteral("Текстовые"));
    tsFastReport = new QWidget(pcDeliveryKind);
    tsFastReport->setObjectName(QStringLiteral("tsFastReport"));
    auto *ff = new QFormLayout(tsFastReport);
    auto *hint = new QLabel(QStringLiteral("Шаблон распечатки будет выбран автоматически, в зависимости от типа:"), tsFastReport);
    hint->setWordWrap(true);
    ff->addRow(hint);
    cmbDocPrintCode = new QComboBox(tsFastReport);
    cmbDocPrintCode->setObjectName(QStringLiteral("cmbDocPrintCode"));
    cmbDocPrintCode->setToolTip(QStringLiteral("Тип распечатки"));
    ff->addRow(QStringLiteral("Тип распечатки:"), cmbDocPrintCode);
    periodRow(tsFastReport, ff, "edFromFr", "edToFr", "btnPeriodFr", edFromFr, edToFr, btnPeriodFr, framePeriodProFr);
    // This page must stay second: showEvent hides and selects it by index 1, and the destructor
    // stores the index. Queue() compares the page widget instead.
    pcDeliveryKind->addTab(tsFastReport, QStringLiteral("Fast Report"));
    connect(lbGroups, &QPushButton::clicked, this, [this] {
        // As in the bills form, the picker edits a copy, and FSrvGroups and FFilter change only
        // when it is accepted.
        std::vector<qint64> checked(FSrvGroups.begin(), FSrvGroups.end());
        TSelectClientEntityCallBackExtraData pick;
        pick.ClientEntity = TSelectClientEntity::sceServiceGroups;
        pick.AccountingType = u'T';
        // With no class chosen, pick.ServiceClass keeps the value the structure starts with.
        // Otherwise the first character of the class code is passed.
        if (cbServiceClass->currentIndex() >= 0)
            pick.ServiceClass = cbServiceClass->currentData().toString().at(0);
        pick.CheckType = scectCheckBox;
        pick.CheckedIDs = &checked;
        pick.Filter = FFilter;
        // The condition is built at each click, so it follows the group type and the address box
        // as they stand at that moment.
        pick.AndWhere = SelectorCondition();
        if (PickClientEntities(this, pick)) {
            FSrvGroups = QList<qint64>(checked.begin(), checked.end());
            FFilter = pick.Filter;
            RefreshLabel();
        }
    });
    // activated and clicked come only from the user, not from setCurrentIndex or setChecked. Code
    // that changes these widgets itself therefore has to call ClassChanged(), as showEvent and
    // eventFilter do.
    connect(cbServiceClass, &QComboBox::activated, this, [this] { ClassChanged(); });
    connect(cbServiceGroupType, &QComboBox::activated, this, [this] { ClassChanged(); });
    // Delete clears the group type, which the list itself cannot.
    cbServiceGroupType->installEventFilter(this);
    connect(chkOnlyWithEmail, &QCheckBox::clicked, this, [this] { ClassChanged(); });
    RefreshLabel();
    resize(460, sizeHint().height());
}

void TfrmEMailListings::showEvent(QShowEvent *Event)
{
    // The filling runs once, on the first show made by the program. Later shows, and those the
    // window system sends on restoring a minimized window, must not add the items again or
    // overwrite what the user has chosen.
    if (!Event->spontaneous() && !FShown) {
        FShown = true;
        TWaitCursorGuard wait;
        TGlobalConfig *cfg = GlobalConfig();
        const auto read = [&](const char *AKey) {
            return cfg ? cfg->ReadString(objectName(), QString::fromLatin1(AKey), QString()) : QString();
        };
        // A failed read is reported and the form still opens with what was read before it. If
        // DocPrintCodes throws, the listing and call types are there, but the class and group type
        // lists stay empty.
        try {
            FListTypes = ListingTypes(FDB);
            FCallTypes = ListingCallTypes(FDB);
            FDocCodes = DocPrintCodes(FDB);
            for (const TListingChoice &c : ListingServiceClasses(FDB))
                cbServiceClass->addItem(c.Name, c.Code);
            for (const TListingChoice &t : ServiceGroupTypes(FDB))
                cbServiceGroupType->addItem(t.Name, t.Code.toLongLong());
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
        }
        // A class no longer offered leaves the list without choice.
        cbServiceClass->setCurrentIndex(read("serviceclass").isEmpty() ? -1 : cbServiceClass->findData(read("serviceclass")));
        // The group type is not stored, so each dialog starts without one and SelectorCondition()
        // leaves that part out.
        cbServiceGroupType->setCurrentIndex(-1);
        // With nothing stored, the letters of all call types are taken, so every box starts
        // ticked. This has to be settled before ClassChanged(true), which sets the ticks from
        // FSavedCallTypes.
        FSavedCallTypes = read("calltypes");
        if (FSavedCallTypes.isEmpty())
            for (const TListingChoice &c : FCallTypes)
                FSavedCallTypes += c.Code;
        // Fills cbPrintType for the restored class, so it must come before the stored listing type
        // is looked up. A type no longer offered is not found, and the first entry stays selected.
        ClassChanged(true);
        if (const int i = cbPrintType->findData(read("listtype")); i >= 0)
            cbPrintType->setCurrentIndex(i);
        // A stored position outside the list is ignored and the first format stays.
        const int fmt = cfg ? cfg->ReadInteger(objectName(), QStringLiteral("fileformat"), 0) : 0;
        if (fmt >= 0 && fmt < cbFileFormat->count())
            cbFileFormat->setCurrentIndex(fmt);
        // Only a database that tells the groups' listing address can narrow the choice by it.
        bool hasEmail = false;
        // A failure of this check counts as no listing address: the box is hidden and the form
        // works without it.
        try {
            hasEmail = ListingEmailAvailable(FDB);
        } catch (const std::exception &) {
        }
        chkOnlyWithEmail->setVisible(hasEmail);
        chkOnlyWithEmail->setChecked(hasEmail && cfg && cfg->ReadBoolean(objectName(), QStringLiteral("chkOnlyWithEmail"), false));
        const bool templates = TbvxFeatures::IsFeatureEnabled(QStringLiteral("CL_SND_MAIL_FR"));
        pcDeliveryKind->setTabVisible(1, templates);
        // With nothing stored the template page is preferred, but it opens only when its feature
        // is on. A stored 1 with the feature off opens the text page.
        const int page = cfg ? cfg->ReadInteger(objectName(), QStringLiteral("pcDeliveryKind"), 1) : 1;
        pcDeliveryKind->setCurrentIndex(templates && page == 1 ? 1 : 0);
    }
    TfrmJobParamsBase::showEvent(Event);
}

TfrmEMailListings::~TfrmEMailListings()
{
    // A form never shown has empty lists; writing them would wipe the choices stored earlier.
    if (!FShown)
        return;
    // The ticks on screen have to be merged into FSavedCallTypes before it is written, since
    // ClassChanged() does so only when the lists are rebuilt.
    FoldCallTypes();
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteString(objectName(), QStringLiteral("serviceclass"), cbServiceClass->currentData().toString());
        cfg->WriteString(objectName(), QStringLiteral("calltypes"), FSavedCallTypes);
        // With no listing type selected, for example after a failed read, the stored one is kept.
        if (!cbPrintType->currentData().toString().isEmpty())
            cfg->WriteString(objectName(), QStringLiteral("listtype"), cbPrintType->currentData().toString());
        cfg->WriteInteger(objectName(), QStringLiteral("fileformat"), cbFileFormat->currentIndex());
        cfg->WriteInteger(objectName(), QStringLiteral("pcDeliveryKind"), pcDeliveryKind->currentIndex());
        // isHidden() tells whether the box itself was hidden, while isVisible() would be false for
        // any box of a closed dialog. A box hidden for want of the address leaves the stored
        // setting alone.
        if (!chkOnlyWithEmail->isHidden())
            cfg->WriteBoolean(objectName(), QStringLiteral("chkOnlyWithEmail"), chkOnlyWithEmail->isChecked());
    }
}

bool TfrmEMailListings::eventFilter(QObject *O, QEvent *E)
{
    if (O == cbServiceGroupType && E->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(E)->key() == Qt::Key_Delete) {
        if (cbServiceGroupType->currentIndex() >= 0) {
            // Clearing the index from code does not emit activated, so ClassChanged() is called by
            // hand.
            cbServiceGroupType->setCurrentIndex(-1);
            ClassChanged();
        }
        // Delete is consumed even when no type was chosen; other keys and widgets go to the base
        // class.
        return true;
    }
    return TfrmJobParamsBase::eventFilter(O, E);
}

// Builds SQL text for the picker's query, which must know the service groups by the alias sg. With
// type 3 and the box ticked, three conditions are joined by "and": the type equals 3, LE_EMAIL is
// '1', and the address is not null. The LE_EMAIL part is always present, and nvl makes a missing
// parameter count as '0', which leaves the group out.
QString TfrmEMailListings::SelectorCondition() const
{
    QStringList parts;
    if (cbServiceGroupType->currentIndex() >= 0)
        parts << QStringLiteral("sg.service_group_type_id = %1").arg(cbServiceGroupType->currentData().toLongLong());
    parts << QStringLiteral("nvl(get_sgroup_param(sg.service_group_id, 'LE_EMAIL', 0), '0') = '1'");
    if (!chkOnlyWithEmail->isHidden() && chkOnlyWithEmail->isChecked())
        parts << QStringLiteral("get_list_email(sg.service_group_id) is not null");
    return parts.join(QStringLiteral(" and "));
}

// Carries the visible ticks into FSavedCallTypes and leaves the letters of unlisted classes alone.
// With "ABC" saved and a list showing A unticked and D ticked, A is removed and D appended, giving
// "BCD". The substring test relies on codes of one letter.
void TfrmEMailListings::FoldCallTypes()
{
    for (int i = 0; i < vstCallTypes->count(); ++i) {
        const QString letter = vstCallTypes->item(i)->data(Qt::UserRole).toString();
        const bool on = vstCallTypes->item(i)->checkState() == Qt::Checked;
        if (on && !FSavedCallTypes.contains(letter))
            FSavedCallTypes += letter;
        else if (!on)
            FSavedCallTypes.remove(letter);
    }
}

// Rebuilds the listing types, document codes and call types for the chosen class; no class means
// the entries of all classes. Choices that are still offered survive the rebuild.
void TfrmEMailListings::ClassChanged(bool AAtShow)
{
    const QString cls = cbServiceClass->currentIndex() >= 0 ? cbServiceClass->currentData().toString() : QString();
    // Read before clear(), which would lose the selection.
    const QString kept = cbPrintType->currentData().toString();
    cbPrintType->clear();
    for (const TListingChoice &t : FListTypes)
        if (cls.isEmpty() || t.ServiceClass.isEmpty() || t.ServiceClass == cls)
            cbPrintType->addItem(t.Name, t.Code);
    // findData gives -1 for a choice no longer offered, and max turns it into the first entry; an
    // empty list gets -1, no selection. Types without a class are offered under every class.
    cbPrintType->setCurrentIndex(cbPrintType->count() ? std::max(0, cbPrintType->findData(kept)) : -1);
    // A printed-document code without class is not offered once a class is chosen.
    const QString keptCode = cmbDocPrintCode->currentData().toString();
    cmbDocPrintCode->clear();
    for (const TListingChoice &d : FDocCodes)
        if (cls.isEmpty() || d.ServiceClass == cls)
            cmbDocPrintCode->addItem(d.Name, d.Code);
    cmbDocPrintCode->setCurrentIndex(cmbDocPrintCode->count() ? std::max(0, cmbDocPrintCode->findData(keptCode)) : -1);
    // The ticks must be saved while the old class's rows still exist, because clear() below
    // deletes them. At first show there are no rows yet and FSavedCallTypes has just been loaded.
    if (!AAtShow)
        FoldCallTypes();
    vstCallTypes->clear();
    for (const TListingChoice &c : FCallTypes) {
        // Unlike a listing type, a call type without a class is left out once a class is chosen.
        if (!cls.isEmpty() && c.ServiceClass != cls)
            continue;
        auto *it = new QListWidgetItem(c.Name, vstCallTypes);
        it->setData(Qt::UserRole, c.Code);
        it->setCheckState(FSavedCallTypes.contains(c.Code) ? Qt::Checked : Qt::Unchecked);
    }
}

QString TfrmEMailListings::CallTypesText() const
{
    QString out;
    for (int i = 0; i < vstCallTypes->count(); ++i)
        if (vstCallTypes->item(i)->checkState() == Qt::Checked)
            out += vstCallTypes->item(i)->data(Qt::UserRole).toString();
    // Comparing letters with rows works because each code is one letter. Of three rows A, B and C,
    // ticking A and C gives "AC"; ticking all gives three letters for three rows, so an empty
    // string is returned.
    return out.size() == vstCallTypes->count() ? QString() : out;
}

void TfrmEMailListings::RefreshLabel()
{
    lbGroups->setText(FSrvGroups.isEmpty() ? QStringLiteral("выберите группы") : QStringLiteral("выбрано: %1").arg(FSrvGroups.size()));
}

// Checks the groups, the period and the type in that order, asks for the mailing parameters last,
// and only then queues. A failed check throws TInputError with nothing queued.
qint64 TfrmEMailListings::Queue()
{
    if (FSrvGroups.isEmpty())
        throw TInputError(QStringLiteral("Выберите услуги"));
    // Only the open page counts: it decides the period, the type list and the format, and what was
    // entered on the other page is ignored.
    const bool byTemplate = pcDeliveryKind->currentWidget() == tsFastReport;
    QVariant from, to;
    (byTemplate ? framePeriodProFr : framePeriodProTxt)->GetPeriod(from, to);
    // An open end of the period is refused here, as a listing needs both dates; the same day twice
    // is accepted.
    if (from.isNull() || to.isNull() || from.toDate() > to.toDate())
        throw TInputError(QStringLiteral("Укажите диапазон дат"));
    QComboBox *kind = byTemplate ? cmbDocPrintCode : cbPrintType;
    // Without a selection the data is an empty string, so this also catches an empty list. Focus
    // moves to the list first, so that the user is already there after the message.
    if (kind->currentData().toString().trimmed().isEmpty()) {
        kind->setFocus();
        throw TInputError(QStringLiteral("Выберите тип распечатки"));
    }
    TListingMail m;
    m.Groups = FSrvGroups;
    m.From = from.toDate();
    m.To = to.toDate();
    m.OutFormat = byTemplate ? QStringLiteral("frx") : cbFileFormat->currentData().toString();
    m.ListingType = kind->currentData().toString().trimmed();
    // A template listing takes all call types.
    m.CallTypes = byTemplate ? QString() : CallTypesText();
    // The answers are written straight into m. On refusal m is dropped, nothing is queued, and
    // kCheckDeclined is returned instead of an error. The default handler accepts and changes
    // nothing.
    if (!AskMailingParams(this, m.Period, m.Email, m.StartTime))
        return kCheckDeclined;
    // The wait cursor starts only after the question, so it does not cover a dialog that waits for
    // the user.
    TWaitCursorGuard wait;
    return QueueListingMails(FDB, m);
}
