#pragma once
// What the plan group card, the membership card and the groups tree share: the id role, combo
// filling, date editors and the write of a group's change with its re-billing check.

#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/nullable_date_edit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QWidget>

#include <exception>
#include <functional>

namespace PlanGroupCards {

inline constexpr int kIdRole = Qt::UserRole + 1;

inline QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

inline void Fill(QComboBox *C, const QList<TIdName> &Items, bool ByCode, const QVariant &Current, const QString &NullCaption = {})
{
    C->clear();
    if (!NullCaption.isNull())
        C->addItem(NullCaption, QVariant());
    for (const TIdName &i : Items)
        C->addItem(i.Name, ByCode ? QVariant(i.Code) : QVariant(i.Id));
    const int at = C->findData(Current);
    C->setCurrentIndex(at >= 0 ? at : 0);
}

inline QString ComboCode(const QComboBox *C)
{
    return C->currentIndex() < 0 ? QString() : C->currentData().toString();
}

inline QDateEdit *DateEdit(QWidget *AParent, const QDate &D, bool ANullable)
{
    auto *e = new QDateEdit(AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    if (ANullable)
        PrepareNullableDateEdit(e);
    if (D.isValid())
        e->setDate(D);
    else if (ANullable)
        SetDateEditValue(e, 0);
    return e;
}

// Writes in one unit: AWrite in a savepoint, then the re-billing check for the group (when the
// program has one) before the commit. False with AError when the write failed or the re-billing
// was not done; nothing stays written then.
inline bool WriteWithRebill(QWidget *AOwner, qint64 AGroupId, const QDate &AFrom, const QString &AMessage,
                     const std::function<void(TbuDBConnection *)> &AWrite, QString &AError)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    const bool own = !(db->InTransaction() || db->InWriteTransaction());
    if (own)
        db->StartTransaction();
    auto rollback = [&] {
        if (own && (db->InTransaction() || db->InWriteTransaction()))
            db->Rollback();
    };
    try {
        AWrite(db);
        TAutoRebillResult rebill = arrNoRebill;
        if (TPlanRoutines::StartAutoRebill())
            rebill = TPlanRoutines::StartAutoRebill()(AOwner, arTariffPlanGroup, AGroupId, aroTraffic, true,
                                                      QDateTimeToDateTime(AFrom.startOfDay()), AMessage);
        if (rebill != arrOk && rebill != arrNoRebill && rebill != arrNoData) {
            rollback();
            AError = QStringLiteral("Изменения не сохранены: повторная тарификация не выполнена");
            return false;
        }
        if (own)
            db->Commit();
    } catch (const std::exception &e) {
        AError = ErrorText(e);
        try {
            rollback();
        } catch (const std::exception &) {
            // The first error is the one to report.
        }
        return false;
    }
    return true;
}

inline QDate DateOf(QDateEdit *E)
{
    const TDateTime v = DateEditValue(E);
    return v == 0 ? QDate() : DateTimeToQDateTime(v).date();
}


} // namespace PlanGroupCards
