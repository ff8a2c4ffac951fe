// The billing settings dialog (see the header).
#include "settings_dialog.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kSetup = QStringLiteral("setup");
const QString kBeginBillDate = QStringLiteral("begin_bill_date");

// Load uses both answers to show and enable the date field, and Store asks them again before
// writing it.
bool DateShown() { return TbvxPermissions::AllowParam(kBeginBillDate, avView, QString(), true); }
bool DateEditable() { return TbvxPermissions::AllowParam(kBeginBillDate, avEdit, QString(), true); }

} // namespace

// Builds the widgets only; the values come from Load.
TfrmSetup::TfrmSetup(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto *l = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edMaxRecords = new QLineEdit(this);
    form->addRow(QStringLiteral("Макс. число записей при просмотре таблиц заданий и неизвестных"), edMaxRecords);
    edLogLevel = new QLineEdit(this);
    form->addRow(QStringLiteral("Уровень протоколирования БД (из Глобальных настроек)"), edLogLevel);
    lbBeginBillDate = new QLabel(QStringLiteral("Начало расчетного периода"), this);
    edBeginBillDate = new QDateEdit(this);
    edBeginBillDate->setCalendarPopup(true);
    edBeginBillDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The minimum date stands for "no date". Qt shows the special text, a blank, in place of the
    // minimum, so 01.01.1900 appears as an empty field and cannot be entered as a real start date.
    edBeginBillDate->setMinimumDate(QDate(1900, 1, 1));
    edBeginBillDate->setSpecialValueText(QStringLiteral(" "));
    form->addRow(lbBeginBillDate, edBeginBillDate);
    l->addLayout(form);
    auto *excel = new QGroupBox(QStringLiteral("Экспорт в Microsoft Excel"), this);
    auto *ef = new QFormLayout(excel);
    seMaxRecOnSheet = new QSpinBox(excel);
    // The minimum works the same way here: 2 is shown as blank and means that no limit is set, so
    // the smallest limit that can be stored is 3.
    seMaxRecOnSheet->setRange(2, 1048576);
    seMaxRecOnSheet->setSpecialValueText(QStringLiteral(" "));
    seMaxRecOnSheet->setToolTip(QStringLiteral(
        "Максимальное число записей на лист, зависит от версии Micrisоft Excel (например, Micrisоft Excel 2007 уже не "
        "ограничен значением по умолчанию 65536).   "));
    ef->addRow(QStringLiteral("Максимальное число записей на лист"), seMaxRecOnSheet);
    l->addWidget(excel);
    auto *bb = new QDialogButtonBox(this);
    btnOk = bb->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = bb->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    l->addWidget(bb);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // accept() is reached only when Store did not throw; after an error the dialog stays open with
    // the entered text.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        try {
            Store();
            accept();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });
}

void TfrmSetup::Load()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    edMaxRecords->setText(QString::number(GlobalReadInteger(kSetup, QStringLiteral("max_records"), 50000)));
    TGlobalConfig *cfg = GlobalConfig();
    // The key is tested first so that a missing limit shows as blank; reading it with the default
    // alone would show 65536 as if it had been set.
    if (cfg && cfg->ValueExists(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet")))
        seMaxRecOnSheet->setValue(cfg->ReadInteger(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"), 65536));
    else
        seMaxRecOnSheet->setValue(seMaxRecOnSheet->minimum());
    // Dropped first, so that the fields do not show parameters read earlier in the session.
    TbvxGlobalParams::Reset();
    edLogLevel->setText(TbvxGlobalParams::GetValue(QStringLiteral("log_level")));
    const bool shown = DateShown();
    lbBeginBillDate->setVisible(shown);
    edBeginBillDate->setVisible(shown);
    edBeginBillDate->setEnabled(shown && DateEditable());
    if (shown) {
        const QDate d = QDate::fromString(TbvxGlobalParams::GetValue(kBeginBillDate), QStringLiteral("dd.MM.yyyy"));
        // An empty or unreadable value becomes the minimum date and so a blank field; "01.03.2024"
        // becomes 1 March 2024.
        edBeginBillDate->setDate(d.isValid() ? d : edBeginBillDate->minimumDate());
        const QString caption = TbvxGlobalParams::GetCaption(kBeginBillDate);
        // An empty caption keeps the label given in the constructor.
        if (!caption.isEmpty())
            lbBeginBillDate->setText(caption);
        lbBeginBillDate->setToolTip(TbvxGlobalParams::GetRemark(kBeginBillDate));
        edBeginBillDate->setToolTip(lbBeginBillDate->toolTip());
    }
    edMaxRecords->setFocus();
    QApplication::restoreOverrideCursor();
}

// Checks the typed numbers before writing anything, then stores the parameters in the database,
// then the settings. Reports a refusal by throwing; the OK handler shows the text.
void TfrmSetup::Store()
{
    bool ok = false;
    // Parsed as 64 bits so that a number too big for int still gets the range message: 3000000000
    // parses and is then refused. The upper limit is one below the largest int, so the later cast
    // to int loses nothing.
    const qint64 maxRecords = edMaxRecords->text().trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("\"%1\" не является целым числом").arg(edMaxRecords->text()).toStdString());
    if (maxRecords < 0 || maxRecords > 2147483646)
        throw std::runtime_error("Неверное значение макс. числа записей");
    const int logLevel = edLogLevel->text().trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("\"%1\" не является целым числом").arg(edLogLevel->text()).toStdString());
    if (logLevel < 0 || logLevel > 99)
        throw std::runtime_error("Неверное значение уровня протоколирования");
    // isHidden() tells whether the field itself was hidden by Load; isVisible() would also be
    // false whenever the dialog is not on screen.
    const bool storeDate = !edBeginBillDate->isHidden() && edBeginBillDate->isEnabled() && DateShown() && DateEditable();
    // Turns the blank field back into an empty string, the reverse of what Load does.
    const QString date = edBeginBillDate->date() == edBeginBillDate->minimumDate()
        ? QString()
        : edBeginBillDate->date().toString(QStringLiteral("dd.MM.yyyy"));

    // The parameters first, as one unit: a refusal leaves neither of them, nor the settings.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TbuDBConnection *db = CurrentDBConnection();
    try {
        TbvxGlobalParams::SetValue(QStringLiteral("log_level"), edLogLevel->text().trimmed(), false);
        if (storeDate)
            TbvxGlobalParams::SetValue(kBeginBillDate, date, false);
        // The commit is inside the try block, so a failed commit is rolled back like a refused
        // parameter.
        if (db && db->InTransaction())
            db->Commit();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        if (db && db->InTransaction())
            db->Rollback();
        // Drops parameter values kept in memory, so that after the rollback they are not taken for
        // stored ones. The exception then goes on unchanged to the OK handler.
        TbvxGlobalParams::Reset();
        throw;
    }
    TGlobalConfig *cfg = GlobalConfig();
    if (cfg) {
        cfg->WriteInteger(kSetup, QStringLiteral("max_records"), int(maxRecords));
        // A blank limit deletes the key, so the next Load finds none and shows blank again; 65536
        // is written as it is.
        if (seMaxRecOnSheet->value() == seMaxRecOnSheet->minimum())
            cfg->DeleteKey(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"));
        else
            cfg->WriteInteger(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"), seMaxRecOnSheet->value());
    }
    QApplication::restoreOverrideCursor();
}
