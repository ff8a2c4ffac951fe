/*
 * Builds the two-page settings dialog in code and moves its values between the widgets and the
 * section "setup" of the global configuration. The constructor creates the widgets first and loads
 * the stored values last, so a new dialog already shows the current settings. Nothing is written
 * while the user edits: closing goes through done(), which may keep the open page and, on OK
 * alone, calls Save(). Loading and saving walk the same table of check boxes, keys and defaults.
 */
#include "setup_dialog.h"

#include "data/contact_data.h"

#include "base/global_config.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kSetup = QStringLiteral("setup");

// Box is a pointer to a member, applied to a dialog with this->*, so one constant table serves
// every instance. Default goes to both the read and the write; with two different defaults a box
// could come back in another state than it was saved in.
struct TSwitch
{
    QCheckBox *TfrmSetup::*Box;
    const char *Key;
    bool Default;
};

const TSwitch kSwitches[] = {
    {&TfrmSetup::TntCheckBox1, "srch_show_act_dt", true},   {&TfrmSetup::TntCheckBox2, "srch_show_inact_dt", true},
    {&TfrmSetup::TntCheckBox3, "srch_show_inact", true},    {&TfrmSetup::TntCheckBox5, "srch_use_delay", true},
    {&TfrmSetup::TntCheckBox4, "save_pages", false},        {&TfrmSetup::TntCheckBox6, "main_show_icons", true},
    {&TfrmSetup::TntCheckBox7, "floating_reg_bill_payment", true},
};

} // namespace

TfrmSetup::TfrmSetup(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Настройки"));
    resize(360, 281);
    auto *l = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto *search = new QWidget(PageControl);
    auto *sl = new QVBoxLayout(search);
    TntCheckBox1 = new QCheckBox(QStringLiteral("Показывать период действия для активных ресурсов"), search);
    TntCheckBox2 = new QCheckBox(QStringLiteral("Показывать период действия для неактивных ресурсов"), search);
    TntCheckBox3 = new QCheckBox(QStringLiteral("Показывать неактивные ресурсы"), search);
    TntCheckBox5 = new QCheckBox(QStringLiteral("Задержка при смене текущего клиента"), search);
    for (QCheckBox *c : {TntCheckBox1, TntCheckBox2, TntCheckBox3, TntCheckBox5})
        sl->addWidget(c);
    sl->addWidget(new QLabel(QStringLiteral("НЕ показывать клиентов, у которых установлено состояние:"), search));
    cbState = new QComboBox(search);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->setMaxVisibleItems(20);
    sl->addWidget(cbState);
    auto *group = new QGroupBox(QStringLiteral("Показывать только клиентов"), search);
    auto *gl = new QHBoxLayout(group);
    rbBrovix = new QRadioButton(QStringLiteral("Brovix"), group);
    rbZqv = new QRadioButton(QStringLiteral("ZQV"), group);
    gl->addWidget(rbBrovix);
    gl->addWidget(rbZqv);
    sl->addWidget(group);
    sl->addStretch(1);
    PageControl->addTab(search, QStringLiteral("Поиск клиентов"));
    auto *ui = new QWidget(PageControl);
    auto *ul = new QVBoxLayout(ui);
    TntCheckBox4 = new QCheckBox(QStringLiteral("Сохранять позиции закладок в диалоговых окнах"), ui);
    TntCheckBox6 = new QCheckBox(QStringLiteral("Показать иконки вкладок в главном окне"), ui);
    TntCheckBox7 = new QCheckBox(QStringLiteral("Оплата платёжных документов: плавующее окно"), ui);
    for (QCheckBox *c : {TntCheckBox4, TntCheckBox6, TntCheckBox7})
        ul->addWidget(c);
    ul->addStretch(1);
    PageControl->addTab(ui, QStringLiteral("Интерфейс"));
    l->addWidget(PageControl, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
    // Last, because loading ticks boxes, fills the combo and picks a tab: before the addTab()
    // calls the tab count would be 0 and a stored page would be refused.
    Load();
}

void TfrmSetup::Load()
{
    for (const TSwitch &s : kSwitches)
        (this->*s.Box)->setChecked(GlobalReadBoolean(kSetup, QString::fromLatin1(s.Key), s.Default));
    (GlobalReadBoolean(kSetup, QStringLiteral("zqv_clients_only"), false) ? rbZqv : rbBrovix)->setChecked(true);
    // Row 0 carries the value 0, no hidden state, so the real states start at row 1.
    cbState->addItem(QStringLiteral("(показывать всех)"), qint64(0));
    // Without the states (no session) the filter cannot be chosen; the other settings work.
    if (CurrentDBConnection()) {
        for (const auto &st : ContactData::ClientStates())
            cbState->addItem(st.second, st.first);
    } else {
        // The disabled combo also tells Save() to skip the state. Otherwise OK without a session
        // would overwrite the stored state with the 0 of the only row.
        cbState->setEnabled(false);
    }
    // findData() gives -1 for a stored state that is not in the list, and that falls back to row 0
    // like a stored 0 does.
    const int index = cbState->findData(qint64(GlobalReadInteger(kSetup, QStringLiteral("inv_client_state_id"), 0)));
    cbState->setCurrentIndex(index > 0 ? index : 0);
    // The stored number is checked against the tabs, here 0 and 1, so a page that does not exist
    // leaves the first one open.
    if (GlobalReadBoolean(kSetup, QStringLiteral("save_pages"), false)) {
        const int page = GlobalReadInteger(objectName(), PageControl->objectName(), 0);
        if (page >= 0 && page < PageControl->count())
            PageControl->setCurrentIndex(page);
    }
}

void TfrmSetup::Save()
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    for (const TSwitch &s : kSwitches)
        config->WriteBoolean(kSetup, QString::fromLatin1(s.Key), (this->*s.Box)->isChecked(), s.Default);
    config->WriteBoolean(kSetup, QStringLiteral("zqv_clients_only"), rbZqv->isChecked(), false);
    if (cbState->isEnabled())
        config->WriteInteger(kSetup, QStringLiteral("inv_client_state_id"), int(cbState->currentData().toLongLong()));
}

// "save_pages" is read from the configuration, not from the box, and before Save() runs. The OK
// that first ticks it therefore does not keep the page yet; the next closing does.
void TfrmSetup::done(int R)
{
    // The page is kept whatever closed the dialog; the settings only on OK.
    if (TGlobalConfig *config = GlobalConfig(); config && GlobalReadBoolean(kSetup, QStringLiteral("save_pages"), false))
        config->WriteInteger(objectName(), PageControl->objectName(), PageControl->currentIndex());
    if (R == QDialog::Accepted)
        Save();
    // The base call hides the dialog and emits its signals, so it comes after the writes and a
    // receiver already finds the new settings stored.
    QDialog::done(R);
}
