// What the accounts tab and its dialogs share: rights, the work day, the connection, amounts and
// the dialogs' buttons. Internal to the module.
#pragma once

#include "accounts/client_accounts.h"

#include "accounts/account_links.h"
#include "accounts/account_promises.h"

#include "accounts/data/account_ledger.h"
#include "accounts/oper_journal.h"
#include "accounts/system_alarms.h"
#include "accounts/contract_move.h"
#include "clientcard/data/client_lookups.h"
#include "shell/notification_panes.h"
#include "tariffs/data/units_updater.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "containers/search_masks.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "parameters/extra_columns.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/card_save.h"
#include "ui/company_info_wrappers.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace clientaccounts {

// Turns missing preconditions into exceptions, and exceptions into a dialog that stays open. DB
// and AmountOrThrow throw instead of returning an empty result, so code that saves can use their
// values without a check. SaveGuarded runs a save and reports a throw as false, while OkCancel
// sends its buttons to the dialog's accept and reject, which in Qt end in done, where a dialog can
// run the guarded save.
inline const QString kNoAppropriateAccount = QStringLiteral("Для выбранного счета нет подходящих балансовых счетов");
inline const QString kCurrsMustMatch = QStringLiteral("Валюты балансовых счетов должны совпадать");
inline const QString kAccHaveOpersContinue = QStringLiteral("Счет \"%1\" имеет операции. Продолжить удаление?");

inline bool Right(const char *Object, TAllowVerb Verb, bool Default)
{
    return TbvxPermissions::Allow(QString::fromLatin1(Object), Verb, QString(), Default);
}

// The data module's work date wins over the computer's clock; today's date is the fallback while
// DM is null, so a caller gets a date even then.
inline QDate WorkDay()
{
    return DM ? DateTimeToQDateTime(DM->WorkDate()).date() : QDate::currentDate();
}

inline TbuDBConnection *DB()
{
    TbuDBConnection *c = CurrentDBConnection();
    if (!c)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return c;
}

// The exact amount typed, or the error text.
inline QString AmountOrThrow(const QString &Text, const QString &Error)
{
    // Spaces around the typed text are dropped before parsing, so " 12.50 " is read as "12.50".
    // The result stays text and is not passed through a double here, which keeps binary rounding
    // out of the amount.
    const std::optional<QString> v = ExactDecimalText(Text.trimmed());
    if (!v)
        throw EbvxException(Error);
    return *v;
}

inline QDialogButtonBox *OkCancel(QDialog *D, QLayout *L)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    b->setObjectName(QStringLiteral("btnsDialog"));
    b->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // QDialog::accept and QDialog::reject both call the virtual done, so an override of done sees
    // OK and Cancel alike and must tell them apart by the result code.
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    L->addWidget(b);
    return b;
}

// A modal close that keeps the dialog open when its save throws (the error is shown).
inline bool SaveGuarded(const std::function<void()> &Save)
{
    bool ok = false;
    GuardedCall([&] {
        Save();
        // Reached only when Save returned normally; a throw skips it and leaves ok false.
        ok = true;
    });
    return ok;
}

} // namespace clientaccounts
