// The settings dialog of bxPos (see the header).
#include "setup_dialog.h"

#include "payments/data/payment_routines.h"
#include "payments/data/pos_reports.h"

#include "base/global_config.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds the settings dialog, fills it from the program's store and the database, and writes it
// back when the user confirms. The constructor creates all widgets first and calls LoadSettings
// last; OK leads through accept to done, which calls SaveSettings and keeps the dialog open if
// that fails. Plain flags run through one table used by both loading and saving, so their keys and
// defaults can't drift apart. The debt mode goes to the database instead and is compared with the
// value last read, so an untouched mode is not written.
const QString Section = QStringLiteral("setup");

// Box is a pointer to member, so the table can be constant and exist before any dialog does;
// loading and saving apply it to their own dialog with this->*.
struct TBoolKey
{
    QCheckBox *TfrmSetup::*Box;
    const char *Key;
    bool Default;
};

// The flags that are removed from the store when they equal their default.
const TBoolKey BoolKeys[] = {
    {&TfrmSetup::TntCheckBox1, "srch_show_act_dt", true},
    {&TfrmSetup::TntCheckBox2, "srch_show_inact_dt", true},
    {&TfrmSetup::TntCheckBox3, "srch_show_inact", true},
    {&TfrmSetup::TntCheckBox4, "save_pages", false},
    {&TfrmSetup::TntCheckBox5, "srch_use_delay", true},
    {&TfrmSetup::TntCheckBox6, "main_show_icons", true},
    {&TfrmSetup::TntCheckBox7, "floating_reg_bill_payment", true},
    {&TfrmSetup::TntCheckBox8, "use_reg_acc_payments", false},
    {&TfrmSetup::chkUseCahsRegister, "use_cahs_register", false},
};

// The new box is named after its member and placed at the end of the layout, so the order of the
// calls is the order on the page.
QCheckBox *Check(QWidget *AParent, const char *AName, const QString &ACaption, QLayout *ALayout)
{
    auto *b = new QCheckBox(ACaption, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    ALayout->addWidget(b);
    return b;
}

} // namespace

// Without a connection given, the session's current one is used. That can be null too, in which
// case the database lists stay empty and the debt mode is disabled.
TfrmSetup::TfrmSetup(QWidget *AOwner, TbuDBConnection *ADB) : QDialog(AOwner), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(u"frmSetup"_qs);
    setWindowTitle(u"Настройки"_qs);
    // Set before anything can call SaveSettings, because calling an empty std::function throws.
    ShowError = [this](const QString &AText) { ErrorDlg(this, AText, {bvx_mbOK}); };
    auto *v = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(u"PageControl"_qs);
    v->addWidget(PageControl, 1);

    auto *search = new QWidget(PageControl);
    auto *ls = new QVBoxLayout(search);
    ls->addWidget(new QLabel(u"НЕ показывать клиентов, у которых установлено состояние:"_qs, search));
    cbState = new QComboBox(search);
    cbState->setObjectName(u"cbState"_qs);
    ls->addWidget(cbState);
    TntCheckBox1 = Check(search, "TntCheckBox1", u"Показывать период действия для активных ресурсов"_qs, ls);
    TntCheckBox2 = Check(search, "TntCheckBox2", u"Показывать период действия для неактивных ресурсов"_qs, ls);
    TntCheckBox3 = Check(search, "TntCheckBox3", u"Показывать неактивные ресурсы"_qs, ls);
    auto *zqv = new QGroupBox(u"Показывать только клиентов"_qs, search);
    zqv->setObjectName(u"TntRadioGroup1"_qs);
    auto *lz = new QHBoxLayout(zqv);
    // Both buttons share one parent, which makes them exclude each other; saving therefore needs
    // to look only at rbZqv.
    rbBrovix = new QRadioButton(u"Brovix"_qs, zqv);
    rbZqv = new QRadioButton(u"ZQV"_qs, zqv);
    lz->addWidget(rbBrovix);
    lz->addWidget(rbZqv);
    ls->addWidget(zqv);
    TntCheckBox5 = Check(search, "TntCheckBox5", u"Задержка при смене текущего клиента"_qs, ls);
    ls->addStretch();
    PageControl->addTab(search, u"Поиск клиентов"_qs);

    auto *ui = new QWidget(PageControl);
    auto *lu = new QVBoxLayout(ui);
    lu->addWidget(new QLabel(u"Тип платежа по-умолчанию:"_qs, ui));
    cmbPaymentType = new QComboBox(ui);
    cmbPaymentType->setObjectName(u"cmbPaymentType"_qs);
    lu->addWidget(cmbPaymentType);
    TntCheckBox4 = Check(ui, "TntCheckBox4", u"Сохранять позиции закладок в диалоговых окнах"_qs, lu);
    TntCheckBox6 = Check(ui, "TntCheckBox6", u"Показать иконки вкладок в главном окне"_qs, lu);
    TntCheckBox7 = Check(ui, "TntCheckBox7", u"Оплата платёжных документов: плавующее окно"_qs, lu);
    chkUseCahsRegister = Check(ui, "chkUseCahsRegister", u"Кассовый аппарат установлен"_qs, lu);
    chkUseCahsRegister->setToolTip(u"Использовать кассовый аппарат при регистрации платежей"_qs);
    TntCheckBox8 = Check(ui, "TntCheckBox8", u"Поменять местами F4 и Shift+F4 во вкладке БС"_qs, lu);
    TntCheckBox8->setToolTip(u"Установка этого флажка разрешает оплачивать сразу несколько балансовых счетов и печатать одну "
                             u"квитанцию.\r\nПо-умолчанию (флажок снят) можно оплачивать только выделенный балансовый счёт"_qs);
    lu->addStretch();
    PageControl->addTab(ui, u"Интерфейс"_qs);

    auto *rep = new QWidget(PageControl);
    auto *lr = new QVBoxLayout(rep);
    auto *bal = new QGroupBox(u"Балансы всех клиентов:"_qs, rep);
    auto *lb = new QVBoxLayout(bal);
    chbShowNullBalances = Check(bal, "chbShowNullBalances", u"Показывать нулевые балансы"_qs, lb);
    lb->addWidget(new QLabel(u"Кол-во десятичных знаков:"_qs, bal));
    cbSumDecimalPlaces = new QComboBox(bal);
    cbSumDecimalPlaces->setObjectName(u"cbSumDecimalPlaces"_qs);
    // The store keeps the row, not the number of digits: row 0 stands for 2 places and row 1 for
    // 4. Reordering the items would change the meaning of saved settings.
    cbSumDecimalPlaces->addItems({u"2"_qs, u"4"_qs});
    lb->addWidget(cbSumDecimalPlaces);
    lr->addWidget(bal);
    auto *acc = new QGroupBox(u"Баланcовые счета всех клиентов:"_qs, rep);
    auto *la = new QVBoxLayout(acc);
    chbShowAccountsWithNullBalances = Check(acc, "chbShowAccountsWithNullBalances", u"Показывать с  нулевыми балансами"_qs, la);
    lr->addWidget(acc);
    lr->addStretch();
    PageControl->addTab(rep, u"Отчеты"_qs);

    auto *debts = new QWidget(PageControl);
    auto *ld = new QFormLayout(debts);
    lblCalcDebtMode = new QLabel(u"Режим расчёта задолженности:"_qs, debts);
    lblCalcDebtMode->setObjectName(u"lblCalcDebtMode"_qs);
    edCalcDebtMode = new QComboBox(debts);
    edCalcDebtMode->setObjectName(u"edCalcDebtMode"_qs);
    // The row number is itself the mode passed to SetCalcDebtMode, so new modes may only be
    // appended.
    edCalcDebtMode->addItems({u"По бил. счетам"_qs, u"По балансу"_qs, u"По балансу 2"_qs});
    ld->addRow(lblCalcDebtMode, edCalcDebtMode);
    PageControl->addTab(debts, u"Задолженности"_qs);

    auto *xl = new QWidget(PageControl);
    auto *lx = new QVBoxLayout(xl);
    lx->addWidget(new QLabel(u"Максимальное число записей на лист"_qs, xl));
    edMaxRecordsOnSheet = new QLineEdit(xl);
    edMaxRecordsOnSheet->setObjectName(u"edMaxRecordsOnSheet"_qs);
    // The validator only limits typing. An empty or unfinished entry can still be in the field
    // when OK is pressed, which is why SaveSettings checks the number again.
    edMaxRecordsOnSheet->setValidator(new QIntValidator(3, 1048576, edMaxRecordsOnSheet));
    lx->addWidget(edMaxRecordsOnSheet);
    lx->addStretch();
    PageControl->addTab(xl, u"Экспорт в Microsoft Excel"_qs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept calls the virtual done, so the override below sees OK and Cancel alike.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    resize(520, 380);
    // Must come last: it sets widgets on all pages and limits the saved page by the number of
    // tabs.
    LoadSettings();
}

// Meant to run once per dialog, as it appends to the combo boxes without clearing them; a second
// call would double their rows.
void TfrmSetup::LoadSettings()
{
    TGlobalConfig *g = GlobalConfig();
    // Without a store each flag shows its default.
    const auto readBool = [g](const char *AKey, bool ADefault) {
        return g ? g->ReadBoolean(Section, QString::fromLatin1(AKey), ADefault) : ADefault;
    };
    // The saved page is limited to the existing tabs: with five tabs a stored 9 opens the last
    // one, index 4.
    if (g && readBool("save_pages", false))
        PageControl->setCurrentIndex(qBound(0, g->ReadInteger(objectName(), u"PageControl"_qs, 0), PageControl->count() - 1));

    // The fixed rows go in before those from the database, so index 0 is there even without a
    // connection and serves as the fallback below.
    cmbPaymentType->addItem(u"( запомнить выбор )"_qs, QString());
    cbState->addItem(u"(показывать всех)"_qs, qint64(0));
    if (FDB) {
        for (const auto &t : TPaymentRoutines::PaymentTypes(FDB))
            cmbPaymentType->addItem(t.second, t.first);
        for (const auto &s : TPosReports::ClientStates(FDB))
            cbState->addItem(s.second, s.first);
    }
    for (const TBoolKey &k : BoolKeys)
        (this->*k.Box)->setChecked(readBool(k.Key, k.Default));
    (readBool("zqv_clients_only", false) ? rbZqv : rbBrovix)->setChecked(true);
    // The value is kept for users without the right; only the box is hidden.
    chkUseCahsRegister->setVisible(TbvxPermissions::Allow(u"use_cahs_register"_qs, avView, QString(), true));
    const QString type = g ? g->ReadString(Section, u"default_payment_type"_qs, QString()) : QString();
    // A stored type that is no longer in the list gives -1 and falls back to the first row.
    const int ti = cmbPaymentType->findData(type);
    cmbPaymentType->setCurrentIndex(ti < 0 ? 0 : ti);
    const int state = g ? g->ReadInteger(Section, u"inv_client_state_id"_qs, 0) : 0;
    // The id is widened to qint64, the type the fixed row's data has. Zero or a negative id
    // selects the first row without a search, as does an id that isn't found.
    const int si = state > 0 ? cbState->findData(qint64(state)) : 0;
    cbState->setCurrentIndex(si < 0 ? 0 : si);
    chbShowNullBalances->setChecked(readBool("show_null_balances", false));
    chbShowAccountsWithNullBalances->setChecked(readBool("show_accounts_with_null_balances", true));
    // Any stored value other than 1, including a missing one, shows as 2 places.
    const int places = g ? g->ReadInteger(Section, u"sum_decimal_places"_qs, 0) : 0;
    cbSumDecimalPlaces->setCurrentIndex(places == 1 ? 1 : 0);
    // With no stored limit the field stays empty, and an empty field deletes the key on saving, so
    // opening and confirming the dialog adds no limit.
    if (g && g->ValueExists(Section, u"exp_excel_max_rec_on_sheet"_qs))
        edMaxRecordsOnSheet->setText(QString::number(g->ReadInteger(Section, u"exp_excel_max_rec_on_sheet"_qs, 0)));

    // Remembered as the base for the comparison in SaveSettings.
    FCalcDebtMode = FDB ? TPosReports::CalcDebtMode(FDB) : 0;
    edCalcDebtMode->setCurrentIndex(qBound(0, FCalcDebtMode, edCalcDebtMode->count() - 1));
    // One row for all users: the server lets only who has the right change it.
    edCalcDebtMode->setEnabled(FDB != nullptr);
}

bool TfrmSetup::SaveSettings()
{
    // The shared row first: when the server refuses it, nothing of the dialog is written.
    if (FDB && edCalcDebtMode->isEnabled() && edCalcDebtMode->currentIndex() != FCalcDebtMode) {
        try {
            TPosReports::SetCalcDebtMode(FDB, edCalcDebtMode->currentIndex());
            // Updated only after the server has accepted the mode, so a later save of the same
            // dialog does not send it again.
            FCalcDebtMode = edCalcDebtMode->currentIndex();
        } catch (const std::exception &e) {
            ShowError(QString::fromUtf8(e.what()));
            return false;
        }
    }
    TGlobalConfig *g = GlobalConfig();
    // With no store there is nothing more to write; this counts as success, so the dialog can
    // close.
    if (!g)
        return true;
    for (const TBoolKey &k : BoolKeys)
        g->WriteBoolean(Section, QString::fromLatin1(k.Key), (this->*k.Box)->isChecked(), k.Default);
    g->WriteBoolean(Section, u"zqv_clients_only"_qs, rbZqv->isChecked(), false);
    g->WriteString(Section, u"default_payment_type"_qs, cmbPaymentType->currentData().toString(), QString());
    g->WriteBoolean(Section, u"show_null_balances"_qs, chbShowNullBalances->isChecked());
    g->WriteBoolean(Section, u"show_accounts_with_null_balances"_qs, chbShowAccountsWithNullBalances->isChecked());
    g->WriteInteger(Section, u"sum_decimal_places"_qs, cbSumDecimalPlaces->currentIndex());
    bool ok = false;
    const int limit = edMaxRecordsOnSheet->text().trimmed().toInt(&ok);
    // An empty text, or a number below 3 such as 2, removes the limit, while 2000000 is stored as
    // 1048576.
    if (ok && limit >= 3)
        g->WriteInteger(Section, u"exp_excel_max_rec_on_sheet"_qs, qMin(limit, 1048576));
    else
        g->DeleteKey(Section, u"exp_excel_max_rec_on_sheet"_qs);
    // Row 0 carries the id 0, which loading reads back as no state chosen.
    g->WriteInteger(Section, u"inv_client_state_id"_qs, int(cbState->currentData().toLongLong()));
    return true;
}

void TfrmSetup::done(int Result)
{
    // Returning without the base call leaves the dialog open, so the user can correct the mode or
    // cancel.
    if (Result == QDialog::Accepted && !SaveSettings())
        return;
    // Read after the save, so a flag just changed with OK already counts. On Cancel the stored
    // flag decides, and the page is remembered then too.
    if (TGlobalConfig *g = GlobalConfig())
        if (g->ReadBoolean(Section, u"save_pages"_qs, false))
            g->WriteInteger(objectName(), u"PageControl"_qs, PageControl->currentIndex());
    QDialog::done(Result);
}

bool ShowSetup(QWidget *AOwner)
{
    // No connection is passed, so the constructor takes the session's current one.
    TfrmSetup d(AOwner);
    return d.exec() == QDialog::Accepted;
}
