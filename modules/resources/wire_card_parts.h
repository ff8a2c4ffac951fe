// What the resource card's files share: its error text, the defaults a new resource takes from
// the last one created, and small field helpers. Internal to the card.
#pragma once

#include "resources/wire_card.h"

#include "resources/hardware_scripts_form.h"
#include "contracts/lock_history.h"
#include "contracts/serv_wire_links.h"
#include "packages/tariff_options.h"
#include "clientcard/web_users.h"
#include "accounts/wire_payments.h"

#include "accounts/select_account.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/data_module.h"
#include "ui/field_editors.h"
#include "ui/input_checks.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace wirecard {

// Only the program's own Exception carries its text as a QString, so the cast decides the path.
// For other exceptions what() is read as bytes in the local 8-bit encoding. The result is for
// message boxes and for the per-row failure list in SaveNew.
inline QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The source, type and state of the last successful creation: the defaults of the next one.
inline qint64 LastSourceId = 0;
// Inline variables give every source that includes this header one shared copy. They live in
// memory only, so each run of the program starts with zero and empty strings.
inline QString LastWireType, LastStateId;

// Zero and negative ids both become a null QVariant: 15 stays 15, while 0 and -1 give null.
inline QVariant IntOrNull(qint64 V) { return V > 0 ? QVariant(V) : QVariant(); }

// Appends without clearing, so a second call adds to the entries already there. The id is kept as
// item data, which SetCombo searches and StoreControls reads back.
inline void FillCombo(QComboBox *C, const QList<TWireChoice> &Items)
{
    for (const TWireChoice &i : Items)
        C->addItem(i.Name, i.Id);
}

inline QDateTime EditValue(const TswDateTimeEdit *E)
{
    const QVariant v = E->Value();
    if (v.isNull())
        return QDateTime();
    // An editor holding only a date yields midnight at the start of that day, so both kinds can be
    // compared as QDateTime. An empty editor gives an invalid QDateTime.
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

inline void SetCombo(QComboBox *C, const QVariant &Value)
{
    // Index -1 clears the selection, both for a null value and for one not in the list.
    // currentData() is then invalid and reads back as 0 or an empty string.
    const int i = Value.isNull() ? -1 : C->findData(Value);
    C->setCurrentIndex(i);
}

inline QLabel *Bold(const QString &Text)
{
    auto *l = new QLabel(Text);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

} // namespace wirecard
