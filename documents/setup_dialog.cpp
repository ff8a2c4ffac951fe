/*
 * Builds the tabbed options dialog, fills its controls from the settings and writes them back on
 * OK. The constructor creates the controls and connects the signals, then calls Load, which sets
 * the initial state and ends by running UpdateDependencies. Later toggles of the two governing
 * check boxes run UpdateDependencies again. The OK button goes through accept to Save, and the
 * dialog closes only when Save reports success. Load and Save must agree on key names, on value
 * types and on what a missing key means.
 */
#include "setup_dialog.h"

#include "base/global_config.h"
#include "session/global_params.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kSetup = QStringLiteral("setup");

// Points ALayout at the layout of the page just added, so the constructor fills the pages one
// after another through a single pointer. What belongs on a page has to be added before the next
// call, because the pointer then moves on.
QWidget *Page(QTabWidget *ATabs, const QString &ACaption, QVBoxLayout *&ALayout)
{
    auto *w = new QWidget(ATabs);
    ALayout = new QVBoxLayout(w);
    ATabs->addTab(w, ACaption);
    return w;
}

} // namespace

TfrmSetup::TfrmSetup(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Настройка"));
    auto *lv = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    lv->addWidget(PageControl);
    QVBoxLayout *l = nullptr;
    Page(PageControl, QStringLiteral("Просмотр документов"), l);
    TntCheckBox1 = new QCheckBox(QStringLiteral("Показывать счета с нулевой суммой"));
    TntCheckBox2 = new QCheckBox(QStringLiteral("Показывать статьи счетов с нулевой суммой"));
    chbExportEmptyBills = new QCheckBox(QStringLiteral("Экспортировать счета с нулевой суммой"));
    chbExportEmptyEntries = new QCheckBox(QStringLiteral("Экспортировать статьи счетов с нулевой суммой"));
    // The boxes are created without a parent; addWidget hands them to the page that owns the
    // layout, which also deletes them.
    for (QCheckBox *c : {TntCheckBox1, TntCheckBox2, chbExportEmptyBills, chbExportEmptyEntries})
        l->addWidget(c);
    l->addStretch(1);
    Page(PageControl, QStringLiteral("Нумерация документов"), l);
    TntCheckBox3 = new QCheckBox(QStringLiteral("Перенумеровывать пронумерованные документы"));
    TntCheckBox4 = new QCheckBox(QStringLiteral("Нумеровать счета с нулевой суммой"));
    l->addWidget(TntCheckBox3);
    l->addWidget(TntCheckBox4);
    l->addStretch(1);
    tsSending = Page(PageControl, QStringLiteral("Отсылка"), l);
    chbReplyMailFromUser = new QCheckBox(QStringLiteral("В качестве обратного адреса брать e-mail текущего пользователя"));
    chbReplyMailFromUser->setToolTip(QStringLiteral("Иначе берется из глобальных параметров "));
    l->addWidget(chbReplyMailFromUser);
    l->addStretch(1);
    Page(PageControl, QStringLiteral("Экспорт в 1С"), l);
    auto *box = new QGroupBox(QStringLiteral("После экспорта документов в 1С:"));
    auto *bl = new QVBoxLayout(box);
    // The order of these captions is the stored format: a button's index, 0 to 2, is the value of
    // mark_exported. Reordering them would change the meaning of settings already saved.
    const QString items[] = {QStringLiteral("Помечать состоянием \"Выгружен в бухгалтерию\""),
                             QStringLiteral("Не помечать документы"), QStringLiteral("Спрашивать")};
    for (int i = 0; i < 3; ++i)
        bl->addWidget(rgMarkExported[i] = new QRadioButton(items[i], box));
    l->addWidget(box);
    l->addStretch(1);
    Page(PageControl, QStringLiteral("Экспорт в Microsoft Excel"), l);
    l->addWidget(new QLabel(QStringLiteral("Максимальное число записей на лист")));
    edMaxRecordsOnSheet = new QLineEdit;
    // The validator lets unfinished text stand while typing, such as an empty field or "2", so the
    // range is enforced later, in Save.
    edMaxRecordsOnSheet->setValidator(new QIntValidator(3, 1048576, edMaxRecordsOnSheet));
    l->addWidget(edMaxRecordsOnSheet);
    l->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    lv->addWidget(buttons);
    // OK leads to the override that saves first; Cancel goes straight to QDialog::reject and skips
    // Save.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSetup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(TntCheckBox1, &QCheckBox::toggled, this, &TfrmSetup::UpdateDependencies);
    connect(chbExportEmptyBills, &QCheckBox::toggled, this, &TfrmSetup::UpdateDependencies);
    // Load touches the controls of every page, so it has to come after all of them exist.
    Load();
}

void TfrmSetup::Load()
{
    PageControl->setCurrentIndex(0);
    const auto integer = [](const char *AKey, int ADefault) {
        return GlobalReadInteger(kSetup, QString::fromLatin1(AKey), ADefault);
    };
    // A non-zero integer counts as checked, while Save writes just 0 or 1.
    TntCheckBox1->setChecked(integer("show_empty_bills", 0) != 0);
    TntCheckBox2->setChecked(integer("show_empty_entries", 0) != 0);
    chbExportEmptyBills->setChecked(GlobalReadBoolean(kSetup, QStringLiteral("export_empty_bills"), false));
    chbExportEmptyEntries->setChecked(GlobalReadBoolean(kSetup, QStringLiteral("export_empty_entries"), false));
    TntCheckBox3->setChecked(integer("num_numerated", 0) != 0);
    TntCheckBox4->setChecked(integer("num_empty_bills", 0) != 0);
    const int mark = integer("mark_exported", 2);
    // A stored value outside 0 to 2, say 7 or -1, selects button 2, the same one a missing key
    // gives.
    rgMarkExported[mark >= 0 && mark < 3 ? mark : 2]->setChecked(true);
    // With the reply address fixed by the installation the page is not offered.
    const bool fixed = TbvxGlobalParams::GetBoolean(QStringLiteral("bill_send_mail_reply_user_mail"), false);
    PageControl->setTabVisible(PageControl->indexOf(tsSending), !fixed);
    if (!fixed)
        chbReplyMailFromUser->setChecked(integer("reply_mail_from_user", 0) != 0);
    TGlobalConfig *c = GlobalConfig();
    // ValueExists tells a missing key from a stored number: without the key the field stays empty
    // instead of showing 0.
    edMaxRecordsOnSheet->setText(c && c->ValueExists(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"))
                                     ? QString::number(c->ReadInteger(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"), 0))
                                     : QString());
    // The explicit call is needed because toggled fires only on a change: boxes that were
    // unchecked and stay unchecked would leave their dependents enabled.
    UpdateDependencies();
}

// The first line must run before the last, which reads the state it sets. With TntCheckBox1 off,
// chbExportEmptyBills is disabled and so is chbExportEmptyEntries, even if chbExportEmptyBills is
// checked. Check marks are kept, only the enabled state changes.
void TfrmSetup::UpdateDependencies()
{
    chbExportEmptyBills->setEnabled(TntCheckBox1->isChecked());
    TntCheckBox2->setEnabled(TntCheckBox1->isChecked());
    chbExportEmptyEntries->setEnabled(chbExportEmptyBills->isEnabled() && chbExportEmptyBills->isChecked());
}

bool TfrmSetup::Save()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return false;
    const QString max = edMaxRecordsOnSheet->text().trimmed();
    // The number is checked before the first write, so a refused value stores nothing. An empty
    // field skips the check, since the validator does not accept empty text but here it means no
    // limit is stored.
    if (!max.isEmpty() && !edMaxRecordsOnSheet->hasAcceptableInput())
        return false;
    c->WriteInteger(kSetup, QStringLiteral("show_empty_bills"), TntCheckBox1->isChecked() ? 1 : 0);
    c->WriteInteger(kSetup, QStringLiteral("show_empty_entries"), TntCheckBox2->isChecked() ? 1 : 0);
    c->WriteInteger(kSetup, QStringLiteral("num_numerated"), TntCheckBox3->isChecked() ? 1 : 0);
    c->WriteInteger(kSetup, QStringLiteral("num_empty_bills"), TntCheckBox4->isChecked() ? 1 : 0);
    c->WriteInteger(kSetup, QStringLiteral("reply_mail_from_user"), chbReplyMailFromUser->isChecked() ? 1 : 0);
    // An unchecked box drops its key, which Load reads back as its default, false.
    for (QCheckBox *b : {chbExportEmptyBills, chbExportEmptyEntries}) {
        const QString key = b == chbExportEmptyBills ? QStringLiteral("export_empty_bills") : QStringLiteral("export_empty_entries");
        if (b->isChecked())
            c->WriteBoolean(kSetup, key, true);
        else
            c->DeleteKey(kSetup, key);
    }
    if (max.isEmpty())
        c->DeleteKey(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"));
    else
        c->WriteInteger(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"), max.toInt());
    // Starts from the same fallback as Load, in case no button is checked.
    int mark = 2;
    for (int i = 0; i < 3; ++i)
        if (rgMarkExported[i]->isChecked())
            mark = i;
    c->WriteInteger(kSetup, QStringLiteral("mark_exported"), mark);
    return true;
}

void TfrmSetup::accept()
{
    // When Save returns false the dialog stays open with the user's input.
    if (Save())
        QDialog::accept();
}
