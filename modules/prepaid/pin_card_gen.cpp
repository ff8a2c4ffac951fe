// The PIN card series request (see the header).
#include "prepaid/pin_card_gen.h"

#include "prepaid/data/pin_format.h"
#include "prepaid/pin_nominals.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands for "no date", because a QDateEdit cannot be empty. SetDate writes it and DateOf reads it
// back as an invalid QDate, so 01.01.1900 can never be used as a real date here.
const QDate kNoDate(1900, 1, 1);
const QString kDoesNotFit = QStringLiteral("не помещается в формат");

QLineEdit *Edit(QWidget *Parent, const char *AName, const QString &AText = QString())
{
    auto *e = new QLineEdit(AText, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    return e;
}

// Whole numbers: digits and a minus; the checks refuse what is not one.
QLineEdit *IntEdit(QWidget *Parent, const char *AName, const QString &AText = QString())
{
    QLineEdit *e = Edit(Parent, AName, AText);
    // The pattern also lets through an empty text and a lone minus, which a user passes through
    // while typing, so each reader still has to convert the text and handle failure.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), e));
    return e;
}

QComboBox *Combo(QWidget *Parent, const char *AName)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(AName));
    return c;
}

QToolButton *Dots(QWidget *Parent, const char *AName)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setText(QStringLiteral("..."));
    return b;
}

// A whole number of the edit, or the conversion error.
qint64 WholeNumber(const QLineEdit *AEdit)
{
    bool ok = false;
    // The conversion fails for an empty text, a lone minus and a number beyond 64 bits, so all
    // three end in the exception instead of a silent zero.
    const qint64 v = AEdit->text().trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("\"%1\" не является целым числом").arg(AEdit->text()));
    return v;
}

// The counterpart of WholeNumber that does not throw. UpdatePreview calls it on every keystroke,
// when half-typed text is normal. On failure AValue is set to 0, so callers must look at the
// result and not at the value.
bool TryWhole(const QLineEdit *AEdit, qint64 &AValue)
{
    bool ok = false;
    AValue = AEdit->text().trimmed().toLongLong(&ok);
    return ok;
}

// Gives the data of the chosen row as text, empty when no row is chosen. Queue relies on that
// empty text to refuse a request without a card type or a state.
QString CurrentCode(const QComboBox *ACombo)
{
    return ACombo->currentIndex() >= 0 ? ACombo->currentData().toString() : QString();
}

} // namespace

// Builds the form, fills its lists from the database, brings the dependent fields into their first
// state and only then connects the signals. While the lists are filled no handler runs, so
// FilterCurrencies, AccountModeChanged, CardTypeChanged and UpdatePreview are called by hand.
// Afterwards each change goes through its own handler, and the ids picked with the "..." buttons
// are kept in ServiceGroupId, AccountOwnerId and AccountId, since their edits only show text.
// Queue reads all of it when the request is made.
TframePINCardGen::TframePINCardGen(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("framePINCardGen"));
    setWindowTitle(QStringLiteral("Генерация PIN-карт"));
    FHasStartJob = false;
    btnOk->setText(QStringLiteral("OK"));
    btnOk->setObjectName(QStringLiteral("BOk"));

    auto *top = new QHBoxLayout(FBody);
    top->setContentsMargins(0, 0, 0, 0);
    auto *left = new QFormLayout;
    auto *right = new QVBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    cbCardType = Combo(FBody, "cbCardType");
    left->addRow(QStringLiteral("Тип карт:"), cbCardType);
    cbSource = Combo(FBody, "cbSource");
    lbSourceCaption = new QLabel(QStringLiteral("Источник:"), FBody);
    left->addRow(lbSourceCaption, cbSource);
    cbCardState = Combo(FBody, "cbCardState");
    left->addRow(QStringLiteral("Состояние карты:"), cbCardState);
    cbWireOperators = Combo(FBody, "cbWireOperators");
    left->addRow(QStringLiteral("Оператор ресурса:"), cbWireOperators);
    auto *dates = new QHBoxLayout;
    deStartDate = new QDateEdit(FBody);
    deEndDate = new QDateEdit(FBody);
    for (QDateEdit *d : {deStartDate, deEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // Qt shows the special value text only while the date equals the minimum, so the minimum
        // has to be kNoDate for the field to look blank. The text is one space because an empty
        // one would switch the feature off.
        d->setMinimumDate(kNoDate);
        d->setSpecialValueText(QStringLiteral(" "));
        d->setDate(kNoDate);
    }
    deStartDate->setObjectName(QStringLiteral("deStartDate"));
    deEndDate->setObjectName(QStringLiteral("deEndDate"));
    dates->addWidget(deStartDate);
    dates->addWidget(new QLabel(QStringLiteral("по"), FBody));
    dates->addWidget(deEndDate);
    left->addRow(QStringLiteral("Действует с:"), dates);
    cbNominal = Combo(FBody, "cbNominal");
    btnNominals = Dots(FBody, "btnNominals");
    btnNominals->setToolTip(QStringLiteral("Номиналы карт"));
    auto *nominal = new QHBoxLayout;
    nominal->addWidget(cbNominal, 1);
    nominal->addWidget(btnNominals);
    left->addRow(QStringLiteral("Номинал:"), nominal);
    edQtyUnits = Edit(FBody, "edQtyUnits", QStringLiteral("0"));
    // Accepts digits with a point or a comma and up to 4 places, and no minus: "12,5" and "0.0001"
    // pass, "1.00001" does not. Queue turns the comma into a point.
    edQtyUnits->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*([.,][0-9]{0,4})?")), edQtyUnits));
    cbCurrencies = Combo(FBody, "cbCurrencies");
    auto *sum = new QHBoxLayout;
    sum->addWidget(edQtyUnits, 1);
    sum->addWidget(cbCurrencies);
    left->addRow(QStringLiteral("Первоначальное зачисление:"), sum);
    edExpiredQty = IntEdit(FBody, "edExpiredQty", QStringLiteral("1"));
    cbExpiredPeriod = Combo(FBody, "cbExpiredPeriod");
    auto *exp = new QHBoxLayout;
    exp->addWidget(edExpiredQty);
    exp->addWidget(cbExpiredPeriod, 1);
    left->addRow(QStringLiteral("Период действия карты:"), exp);
    edPinLength = IntEdit(FBody, "edPinLength", QStringLiteral("10"));
    edPinLength->setToolTip(QStringLiteral("длина сгенерированного пароля пользователя для авторизации на Радиусе"));
    left->addRow(QStringLiteral("Длина пароля пользователя:"), edPinLength);
    edMaxSessions = IntEdit(FBody, "edMaxSessions", QStringLiteral("1"));
    edMaxSessions->setToolTip(QStringLiteral("Максимальное число одновременных сессий"));
    left->addRow(QStringLiteral("Одновременных сессий:"), edMaxSessions);
    edJouRemark = Edit(FBody, "edJouRemark");
    edJouRemark->setMaxLength(128);
    left->addRow(QStringLiteral("Примечание для журнала:"), edJouRemark);

    auto *gbNumber = new QGroupBox(QStringLiteral("Нумерация карт"), FBody);
    auto *nf = new QFormLayout(gbNumber);
    edBegCardNumber = IntEdit(gbNumber, "edBegCardNumber", QStringLiteral("1"));
    nf->addRow(QStringLiteral("Начальный номер карты:"), edBegCardNumber);
    edCardCount = IntEdit(gbNumber, "edCardCount", QStringLiteral("1"));
    nf->addRow(QStringLiteral("Число карт:"), edCardCount);
    edCardNumberFmtPref = Edit(gbNumber, "edCardNumberFmtPref");
    edCardNumberFmtPref->setMaxLength(64);
    nf->addRow(QStringLiteral("Префикс номера:"), edCardNumberFmtPref);
    edCardNumberFmt = Edit(gbNumber, "edCardNumberFmt");
    edCardNumberFmt->setMaxLength(32);
    edCardNumberFmt->setToolTip(QStringLiteral("# - один символ из префикса, суффикса или инкрементной части номера карты"));
    nf->addRow(QStringLiteral("Формат номера:"), edCardNumberFmt);
    edCardNumberFmtSuff = Edit(gbNumber, "edCardNumberFmtSuff");
    edCardNumberFmtSuff->setMaxLength(64);
    nf->addRow(QStringLiteral("Суффикс номера:"), edCardNumberFmtSuff);
    lbFirstNumber = new QLabel(gbNumber);
    lbFirstNumber->setObjectName(QStringLiteral("lbFirstNumber"));
    nf->addRow(QStringLiteral("Номер первой карты:"), lbFirstNumber);
    lbLastNumber = new QLabel(gbNumber);
    lbLastNumber->setObjectName(QStringLiteral("lbLastNumber"));
    nf->addRow(QStringLiteral("Номер последней карты:"), lbLastNumber);
    right->addWidget(gbNumber);

    auto *gbOwner = new QGroupBox(QStringLiteral("Владелец"), FBody);
    auto *of = new QFormLayout(gbOwner);
    edServiceGroup = Edit(gbOwner, "edServiceGroup");
    // Read-only because the edit shows just the name; the id that goes into the request is
    // ServiceGroupId, and typed text could not change it.
    edServiceGroup->setReadOnly(true);
    btnServiceGroup = Dots(gbOwner, "btnServiceGroup");
    auto *sg = new QHBoxLayout;
    sg->addWidget(edServiceGroup, 1);
    sg->addWidget(btnServiceGroup);
    of->addRow(QStringLiteral("Группа услуг:"), sg);
    lbContract = new QLabel(gbOwner);
    lbContract->setObjectName(QStringLiteral("lbContract"));
    of->addRow(QStringLiteral("Контракт:"), lbContract);
    lbCardOwner = new QLabel(gbOwner);
    lbCardOwner->setObjectName(QStringLiteral("lbCardOwner"));
    of->addRow(QStringLiteral("Владелец карты:"), lbCardOwner);
    right->addWidget(gbOwner);

    auto *gbAccount = new QGroupBox(QStringLiteral("Счет"), FBody);
    auto *af = new QFormLayout(gbAccount);
    rbNoAccount = new QRadioButton(QStringLiteral("Без счета"), gbAccount);
    rbNoAccount->setObjectName(QStringLiteral("rbNoAccount"));
    rbNewAccount = new QRadioButton(QStringLiteral("Для каждой карты новый счет"), gbAccount);
    rbNewAccount->setObjectName(QStringLiteral("rbNewAccount"));
    rbAccount = new QRadioButton(QStringLiteral("Счет"), gbAccount);
    rbAccount->setObjectName(QStringLiteral("rbAccount"));
    af->addRow(rbNoAccount);
    af->addRow(rbNewAccount);
    af->addRow(rbAccount);
    edAccountOwner = Edit(gbAccount, "edAccountOwner");
    edAccountOwner->setReadOnly(true);
    btnAccountOwner = Dots(gbAccount, "btnAccountOwner");
    auto *ao = new QHBoxLayout;
    ao->addWidget(edAccountOwner, 1);
    ao->addWidget(btnAccountOwner);
    af->addRow(QStringLiteral("Владелец счета:"), ao);
    edAccount = Edit(gbAccount, "edAccount");
    edAccount->setReadOnly(true);
    btnAccount = Dots(gbAccount, "btnAccount");
    auto *ac = new QHBoxLayout;
    ac->addWidget(edAccount, 1);
    ac->addWidget(btnAccount);
    af->addRow(QStringLiteral("Счет:"), ac);
    right->addWidget(gbAccount);
    right->addStretch(1);

    // The lists.
    FTypes = TPinGenRoutines::CardTypes(FDB);
    // Rows are added in the order of FTypes, and CardTypeChanged uses the row number as an index
    // into that list. Sorting the combo or adding an extra row would pair a type with another
    // type's flags. The same holds for FStates and FNominals with their combos.
    for (const auto &t : FTypes)
        cbCardType->addItem(t.Name, t.Code);
    // A combo box selects its first item by itself when it is filled, so -1 is set explicitly to
    // make the user choose. A single type leaves nothing to choose and is taken at once.
    cbCardType->setCurrentIndex(FTypes.size() == 1 ? 0 : -1);
    for (const auto &s : TPinGenRoutines::Sources(FDB)) {
        cbSource->addItem(s.Name, s.Id);
        // An inactive source is only drawn in gray; it can still be selected.
        if (!s.Active)
            cbSource->setItemData(cbSource->count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
    }
    cbSource->setCurrentIndex(cbSource->count() == 1 ? 0 : -1);
    FStates = TPinGenRoutines::States(FDB);
    for (const auto &s : FStates)
        cbCardState->addItem(s.Name, s.Id);
    // No state is preselected, and Queue refuses the request until one is chosen.
    cbCardState->setCurrentIndex(-1);
    const QList<QPair<qint64, QString>> operators = TPinGenRoutines::WireOperators(FDB);
    for (const auto &[id, name] : operators)
        cbWireOperators->addItem(name, id);
    cbWireOperators->setCurrentIndex(-1);
    // With no operators there is nothing to choose, so the field and its label disappear. Queue
    // checks for this hidden state and then does not demand an operator.
    if (operators.isEmpty()) {
        cbWireOperators->hide();
        if (auto *lbl = left->labelForField(cbWireOperators))
            lbl->hide();
    }
    LoadNominals();
    // Only kept here; the combo itself is filled by FilterCurrencies, which therefore has to run
    // after this line.
    FCurrencies = TPinGenRoutines::Currencies(FDB);
    for (const auto &[code, name] : TPinGenRoutines::Periods(FDB))
        cbExpiredPeriod->addItem(name, code);
    cbExpiredPeriod->setCurrentIndex(cbExpiredPeriod->findData(QStringLiteral("YYYY")));
    rbNewAccount->setChecked(true);
    FilterCurrencies();
    AccountModeChanged();
    CardTypeChanged();
    UpdatePreview();

    connect(cbCardType, &QComboBox::currentIndexChanged, this, [this] { CardTypeChanged(); });
    connect(cbCardState, &QComboBox::currentIndexChanged, this, [this] { StateChanged(); });
    connect(cbWireOperators, &QComboBox::currentIndexChanged, this, [this] { StateChanged(); });
    connect(cbNominal, &QComboBox::currentIndexChanged, this, [this] { NominalChanged(); });
    for (QLineEdit *e : {edCardNumberFmtPref, edCardNumberFmt, edCardNumberFmtSuff, edBegCardNumber, edCardCount})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    for (QRadioButton *r : {rbNoAccount, rbNewAccount, rbAccount})
        connect(r, &QRadioButton::toggled, this, [this](bool On) {
            // Switching radio buttons emits toggled twice, once for the button going off and once
            // for the one going on. Reacting to the second alone runs the handler once per switch.
            if (On)
                AccountModeChanged();
        });
    // Held in a member function object, so the dialog can be replaced by assigning another one;
    // the button handler skips the call when it is empty.
    ShowNominals = [this](QWidget *Owner) {
        TfrmPinNominals d(Owner, FDB);
        d.exec();
    };
    connect(btnNominals, &QToolButton::clicked, this, [this] {
        if (ShowNominals)
            ShowNominals(this);
        // Reloaded after every visit, as the dialog's result is not looked at.
        LoadNominals();
    });
    connect(btnServiceGroup, &QToolButton::clicked, this, [this] {
        QList<QPair<QString, QString>> items;
        for (const auto &[id, name] : TPinGenRoutines::ServiceGroups(FDB))
            items << qMakePair(QString::number(id), name);
        // Carries the present choice into the picker and the new one out of it. When the picker is
        // confirmed with nothing checked, 0 is passed on and the choice is cleared.
        QStringList checked;
        if (ServiceGroupId)
            checked << QString::number(ServiceGroupId);
        if (PickJobParamItems(this, QStringLiteral("Выбор услуг"), items, checked, nullptr))
            ChooseServiceGroup(checked.isEmpty() ? 0 : checked.first().toLongLong());
    });
    connect(btnAccountOwner, &QToolButton::clicked, this, [this] {
        QList<QPair<QString, QString>> items;
        for (const auto &[id, name] : TPinGenRoutines::Clients(FDB))
            items << qMakePair(QString::number(id), name);
        QStringList checked;
        if (AccountOwnerId)
            checked << QString::number(AccountOwnerId);
        if (PickJobParamItems(this, QStringLiteral("Владелец счета"), items, checked, nullptr))
            ChooseAccountOwner(checked.isEmpty() ? 0 : checked.first().toLongLong());
    });
    connect(btnAccount, &QToolButton::clicked, this, [this] {
        // The list below is read for one owner, so without an owner there is nothing to offer.
        if (!AccountOwnerId) {
            MsgInfo(this, QStringLiteral("Сначала укажите владельца счета"));
            return;
        }
        QList<QPair<QString, QString>> items;
        for (const auto &a : TPinGenRoutines::Accounts(FDB, AccountOwnerId))
            items << qMakePair(QString::number(a.Id), QStringLiteral("%1  %2  %3").arg(a.Id).arg(a.Remark, a.Currency));
        QStringList checked;
        if (AccountId)
            checked << QString::number(AccountId);
        if (PickJobParamItems(this, QStringLiteral("Счет"), items, checked, nullptr))
            ChooseAccount(checked.isEmpty() ? 0 : checked.first().toLongLong());
    });
    resize(900, sizeHint().height());
}

// Any invalid date is stored as kNoDate and so shows as blank; use this pair of methods and not
// setDate and date directly.
void TframePINCardGen::SetDate(QDateEdit *AEdit, const QDate &ADate)
{
    AEdit->setDate(ADate.isValid() ? ADate : kNoDate);
}

QDate TframePINCardGen::DateOf(const QDateEdit *AEdit)
{
    return AEdit->date() == kNoDate ? QDate() : AEdit->date();
}

void TframePINCardGen::CardTypeChanged()
{
    // The index is -1 while no type is chosen; noSource is then false and the caption keeps its
    // asterisk.
    const int i = cbCardType->currentIndex();
    const bool noSource = i >= 0 && i < FTypes.size() && FTypes[i].CanNoSource;
    // The source is optional only for a type that allows resources without one.
    lbSourceCaption->setText(noSource ? QStringLiteral("Источник:") : QStringLiteral("Источник*:"));
}

// Runs on a change of the state and also of the operator. Dates can be entered only for a state
// with Enable set; for others they are wiped as well as disabled, so Queue does not send dates
// left over from an earlier state.
void TframePINCardGen::StateChanged()
{
    const int i = cbCardState->currentIndex();
    const bool enable = i >= 0 && i < FStates.size() && FStates[i].Enable;
    deStartDate->setEnabled(enable);
    deEndDate->setEnabled(enable);
    if (!enable) {
        SetDate(deStartDate, QDate());
        SetDate(deEndDate, QDate());
        return;
    }
    // Indexing is within range here, because the return above has already taken the case of no
    // chosen state.
    const QString code = FStates[i].Code;
    // Today is only filled into a blank start date; a date the user entered survives a change of
    // state or operator.
    if ((code == u"FIRST_USE" || code == u"AVAILABLE") && !DateOf(deStartDate).isValid())
        SetDate(deStartDate, QDate::currentDate());
}

void TframePINCardGen::LoadNominals()
{
    // The chosen nominal stays chosen while it is there; its values are not copied again.
    const QString chosen = cbNominal->currentIndex() >= 0 ? cbNominal->currentText() : QString();
    // Without the block, clearing, refilling and reselecting would each call NominalChanged and
    // overwrite amounts and periods the user had edited since choosing the nominal.
    const QSignalBlocker block(cbNominal);
    FNominals = TPinGenRoutines::Nominals(FDB);
    cbNominal->clear();
    for (const auto &n : FNominals)
        cbNominal->addItem(n.Name, n.Name);
    // A nominal that was renamed or deleted is not found, which gives -1 and leaves none chosen.
    cbNominal->setCurrentIndex(chosen.isEmpty() ? -1 : cbNominal->findText(chosen));
}

// Copies the nominal's values into the fields, where they can still be edited. Queue reads the
// fields and takes only the name from the nominal, so later edits win.
void TframePINCardGen::NominalChanged()
{
    const int i = cbNominal->currentIndex();
    if (i < 0 || i >= FNominals.size())
        return;
    const TPinGenRoutines::TNominal &n = FNominals[i];
    if (const int p = cbExpiredPeriod->findData(n.ExpiredPeriod); p >= 0)
        cbExpiredPeriod->setCurrentIndex(p);
    edExpiredQty->setText(QString::number(n.ExpiredQty));
    edQtyUnits->setText(n.QtyUnits);
    // The currency list may be narrowed to that of the chosen account. If the nominal's currency
    // is not in it, the current selection stays.
    if (const int c = cbCurrencies->findData(n.Currency); c >= 0)
        cbCurrencies->setCurrentIndex(c);
    // A nominal without a length of its own leaves the entered one alone.
    if (n.PinLength > 0)
        edPinLength->setText(QString::number(n.PinLength));
    edCardNumberFmt->setText(n.CardNumberFmt);
}

// Shows how the first and last card numbers will look, using the same formatting call as Queue.
// Unreadable or negative input blanks both labels without a message, as it is usually just
// unfinished typing.
void TframePINCardGen::UpdatePreview()
{
    qint64 start = 0, count = 0;
    if (!TryWhole(edBegCardNumber, start) || !TryWhole(edCardCount, count) || start < 0 || count < 0) {
        lbFirstNumber->clear();
        lbLastNumber->clear();
        return;
    }
    const auto show = [this](QLabel *ALabel, qint64 AN) {
        QString r;
        ALabel->setText(FormatPINCardNumber(QString::number(AN), edCardNumberFmtPref->text(), edCardNumberFmtSuff->text(),
                                            edCardNumberFmt->text(), r)
                            ? r
                            : kDoesNotFit);
    };
    show(lbFirstNumber, start);
    // The count includes the first card: start 1 and count 100 end at 100, not 101.
    show(lbLastNumber, start + count - 1);
}

// Takes 0 for no group: the owner is then not looked up, the names stay empty and all three fields
// are blanked.
void TframePINCardGen::ChooseServiceGroup(qint64 AGroupId)
{
    ServiceGroupId = AGroupId;
    qint64 contract = 0, client = 0;
    QString contractName, clientName;
    if (AGroupId)
        TPinGenRoutines::GroupOwner(FDB, AGroupId, contract, contractName, client, clientName);
    edServiceGroup->clear();
    if (AGroupId)
        for (const auto &[id, name] : TPinGenRoutines::ServiceGroups(FDB))
            if (id == AGroupId)
                edServiceGroup->setText(name);
    // Shows a long name from its beginning; setText leaves the cursor at the end.
    edServiceGroup->setCursorPosition(0);
    lbContract->setText(contractName);
    lbCardOwner->setText(clientName);
}

// The owner id and the account list are set before ChooseAccount, which compares against both. An
// owner with exactly one account gets it chosen at once; with none or several the account is
// cleared and has to be picked.
void TframePINCardGen::ChooseAccountOwner(qint64 AClientId)
{
    AccountOwnerId = AClientId;
    edAccountOwner->clear();
    for (const auto &[id, name] : TPinGenRoutines::Clients(FDB))
        if (id == AClientId)
            edAccountOwner->setText(name);
    FAccounts = AClientId ? TPinGenRoutines::Accounts(FDB, AClientId) : QList<TPinGenRoutines::TAccount>();
    ChooseAccount(FAccounts.size() == 1 ? FAccounts.first().Id : 0);
}

void TframePINCardGen::ChooseAccount(qint64 AAccountId)
{
    AccountId = AAccountId;
    edAccount->setText(AAccountId ? QString::number(AAccountId) : QString());
    if (AAccountId) {
        bool known = false;
        for (const auto &a : FAccounts)
            known = known || a.Id == AAccountId;
        // An account that is not among the loaded ones is looked up by its id alone, with no
        // client given, so this method also works when no owner was chosen before.
        if (!known)
            FAccounts = TPinGenRoutines::Accounts(FDB, 0, AAccountId);
        for (const auto &a : FAccounts)
            if (a.Id == AAccountId && a.ClientId != AccountOwnerId) {
                // The owner follows the account, so the two shown together belong to each other.
                AccountOwnerId = a.ClientId;
                for (const auto &[id, name] : TPinGenRoutines::Clients(FDB))
                    if (id == a.ClientId)
                        edAccountOwner->setText(name);
            }
    }
    // Runs for 0 too, so that clearing the account brings back the full currency list.
    FilterCurrencies();
}

void TframePINCardGen::FilterCurrencies()
{
    // Read before the list is cleared, since clearing loses the selection. For example, an account
    // in USD leaves USD alone in the list and selects it; when the account is cleared the whole
    // list returns with USD still selected.
    const QString was = CurrentCode(cbCurrencies);
    QString only;
    for (const auto &a : FAccounts)
        if (a.Id == AccountId && AccountId)
            only = a.Currency;
    cbCurrencies->clear();
    for (const auto &[code, name] : FCurrencies)
        if (only.isEmpty() || code == only)
            cbCurrencies->addItem(code, code);
    if (cbCurrencies->count() == 1)
        cbCurrencies->setCurrentIndex(0);
    else
        cbCurrencies->setCurrentIndex(cbCurrencies->findData(was));
}

void TframePINCardGen::AccountModeChanged()
{
    const bool account = rbAccount->isChecked();
    // The casts give the braced list one element type; with mixed pointer types the loop would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(edAccountOwner), static_cast<QWidget *>(btnAccountOwner),
                       static_cast<QWidget *>(edAccount), static_cast<QWidget *>(btnAccount)})
        w->setEnabled(account);
    // Leaving the "account" mode forgets the owner and the account, which also lifts the limit on
    // currencies. The condition avoids rebuilding that list when nothing was chosen.
    if (!account && (AccountOwnerId || AccountId)) {
        AccountOwnerId = 0;
        edAccountOwner->clear();
        FAccounts.clear();
        ChooseAccount(0);
    }
}

// Collects the fields, checks them and queues the request. Returns 1 when a positive request id
// came back, 0 when not, and -1 when the user declined to go on without a service group. Invalid
// input throws before anything is queued.
qint64 TframePINCardGen::Queue()
{
    TPinGenRequest r;
    r.WireType = CurrentCode(cbCardType);
    r.SourceId = cbSource->currentIndex() >= 0 ? cbSource->currentData().toLongLong() : 0;
    r.StateId = CurrentCode(cbCardState);
    r.Currency = CurrentCode(cbCurrencies);
    r.QtySum = edQtyUnits->text().trimmed().replace(u',', u'.');
    if (r.QtySum.isEmpty())
        r.QtySum = QStringLiteral("0");
    r.NominalName = cbNominal->currentIndex() >= 0 ? cbNominal->currentText() : QString();
    r.ExpiredPeriod = CurrentCode(cbExpiredPeriod);
    r.Prefix = edCardNumberFmtPref->text();
    r.Suffix = edCardNumberFmtSuff->text();
    r.CardNumberFmt = edCardNumberFmt->text();
    r.Note = edJouRemark->text();
    if (r.WireType.isEmpty())
        throw Exception(QStringLiteral("Укажите тип карт"));
    if (r.StateId.isEmpty())
        throw Exception(QStringLiteral("Укажите состояние карты"));

    // A missing group is allowed, but only after the user confirms it; any answer other than OK
    // stops here.
    if (ServiceGroupId)
        r.ServiceGroupId = ServiceGroupId;
    else if (MsgConfirm(this,
                        QStringLiteral("Вы не указали группу услуг.\nPIN-карты будут созданы в свободном доступе. Продолжить?"),
                        MB_OKCANCEL | MB_ICONQUESTION)
             != IDOK)
        return -1;
    // isHidden is true only for a field that was itself hidden, whereas isVisible would also be
    // false while the whole window is not shown.
    if (!cbWireOperators->isHidden() && cbWireOperators->currentIndex() < 0)
        throw Exception(QStringLiteral("Укажите оператора ресурса"));
    r.WireOperatorId = cbWireOperators->currentIndex() >= 0 ? cbWireOperators->currentData().toLongLong() : 0;

    const int si = cbCardState->currentIndex();
    // Dates are demanded by state: AVAILABLE needs a start, FIRST_USE needs neither, and any other
    // state with Enable set needs both. A state without Enable is not checked, its dates having
    // been cleared by StateChanged.
    if (si >= 0 && si < FStates.size() && FStates[si].Enable) {
        const QString code = FStates[si].Code;
        if (code == u"AVAILABLE") {
            if (!DateOf(deStartDate).isValid())
                throw Exception(QStringLiteral("Укажите начало срока действия"));
        } else if (code != u"FIRST_USE" && (!DateOf(deStartDate).isValid() || !DateOf(deEndDate).isValid()))
            throw Exception(QStringLiteral("Укажите начало и окончание срока действия"));
    }
    r.BeginDt = DateOf(deStartDate);
    r.EndDt = DateOf(deEndDate);

    r.PincodeLen = int(WholeNumber(edPinLength));
    // Both ends are allowed: 5 and 20 pass, 4 and 21 are refused.
    if (r.PincodeLen < 5 || r.PincodeLen > 20)
        throw Exception(QStringLiteral("Пароль пользователя не может быть короче 5 символов или длинее 20"));
    r.StartNumber = WholeNumber(edBegCardNumber);
    r.Qty = WholeNumber(edCardCount);
    r.Sessions = int(WholeNumber(edMaxSessions));
    r.ExpiredQty = int(WholeNumber(edExpiredQty));
    if (r.StartNumber < 0 || r.Qty < 1 || r.Sessions < 1 || r.ExpiredQty < 1)
        throw Exception(
            QStringLiteral("Число карт, сессий и периодов должно быть не меньше 1, начальный номер - не меньше 0"));
    QString last;
    // Only the last number is tried, as it has at least as many digits as those before it: start
    // 95 with 10 cards ends at 104, three digits where the first has two. The checks above must
    // come first, so that the start is not negative and there is at least one card.
    if (!FormatPINCardNumber(QString::number(r.StartNumber + r.Qty - 1), r.Prefix, r.Suffix, r.CardNumberFmt, last))
        throw Exception(QStringLiteral("Последний номер серии не помещается в формат отображения номеров серии"));

    // One field carries all three modes: -1 for no account, 0 for a new account per card, and
    // otherwise the id of the chosen account. That is why a missing choice must throw: passed on
    // as 0 it would mean new accounts.
    if (rbNoAccount->isChecked())
        r.AccountId = -1;
    else if (rbNewAccount->isChecked())
        r.AccountId = 0;
    else if (!AccountId)
        throw Exception(QStringLiteral("Укажите счет"));
    else
        r.AccountId = AccountId;

    // The id is kept in the member as well, because the return value tells only whether there is
    // one.
    RequestId = TPinGenRoutines::Queue(FDB, r, CompanyId);
    return RequestId > 0 ? 1 : 0;
}
