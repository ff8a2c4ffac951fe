// The shared pieces of the notification screens (see the header).
#include "notifications/data/notification_model.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/session.h"

namespace {

// Supplies the lookup rows and small helpers that the notification screens share.
// NotificationContainer is the usual way in: it takes the session's container database, has
// EnsureNotificationEnums load the fixed code and name pairs through Fill, then looks up the
// requested container. The pairs live in that database's containers, so later lookups find them
// already loaded. The feature helpers are separate and keep no state here.
struct TEnumRow
{
    int Key;
    const char16_t *Name;
};

// A missing container is skipped, and one that already holds records is left alone. This makes
// repeated calls harmless: without the count check, each lookup through NotificationContainer
// would append the same rows again.
void Fill(TbuDatabase *Db, const char *Name, std::initializer_list<TEnumRow> Rows)
{
    TbuDataContainer *c = Db->FindContainer(QString::fromLatin1(Name));
    if (!c || c->Records()->RecordCount() > 0)
        return;
    for (const TEnumRow &r : Rows)
        c->AddRecord({QVariant(qint64(r.Key)), QString::fromUtf16(r.Name)});
}

} // namespace

QString NotificationObjectField(TNotificationObject AObject)
{
    switch (AObject) {
    case noSrvGroup: return QStringLiteral("service_group_id");
    case noContract: return QStringLiteral("contract_id");
    case noClient: return QStringLiteral("client_id");
    case noAccount: return QStringLiteral("account_id");
    case noNull: break;
    }
    // Reached for noNull, and for a value outside the enumeration; callers that build SQL from the
    // result must rule these out first.
    return {};
}

TbuDataContainer *NotificationContainer(const QString &AName)
{
    TbuDatabase *db = CurrentDatabase();
    if (!db)
        return nullptr;
    EnsureNotificationEnums(db);
    return db->FindContainer(AName);
}

void EnsureNotificationEnums(TbuDatabase *ADatabase)
{
    if (!ADatabase)
        return;
    // These keys must equal the TNotificationObject values, for example 2 for noClient.
    Fill(ADatabase, "_notification_objects",
         {{0, u"Группа услуг"}, {1, u"Договор"}, {2, u"Клиент"}, {3, u"Балансовый счет"}});
    Fill(ADatabase, "_schedule_types", {{0, u"нет"}, {1, u"один раз"}, {2, u"повторяя каждые"}});
    Fill(ADatabase, "_thres_modes",
         {{0, u"по бал. счетам"},
          {1, u"по начислениям групп услуг (в текущем месяце)"},
          {2, u"по всем начислениям групп услуг"}});
    Fill(ADatabase, "_traffic_expense_modes", {{0, u"Повышение"}, {1, u"Понижение"}});
    Fill(ADatabase, "_period_offset_sign_types", {{0, u"от начала периода"}, {1, u"от конца периода"}});
    Fill(ADatabase, "_send_by_balance_options",
         {{0, u"(не учитывать)"},
          {1, u"при любом изменении баланса"},
          {2, u"по задолженности"},
          {3, u"при пополнении счета"},
          {4, u"предварительный расчет суммы порога"},
          {5, u"при задолженности за прошлый месяц"}});
    Fill(ADatabase, "_file_auto_generate_options",
         {{0, u"(нет)"}, {1, u"при изменении баланса"}, {2, u"по требованию оповещения"}, {3, u"всегда"}});
    Fill(ADatabase, "_notify_results",
         {{0, u"Не удалось дозвониться (уведомить)"},
          {1, u"Ошибка при попытке уведомления клиенту"},
          {2, u"Успешное оповещение"}});
    // The keys match InclMode of TNotificationJobGroupRow: 0 includes a group, 1 leaves it out.
    Fill(ADatabase, "_incl_mode", {{0, u"включить"}, {1, u"исключить"}});
}

bool NotificationFeature(const char *AName)
{
    return TbvxFeatures::IsFeatureEnabled(QString::fromLatin1(AName));
}

bool NotificationSendingUsed()
{
    return NotificationFeature("SEND_NOTIFICATIONS") || NotificationFeature("SEND_NOTIFICATIONS_SEMI");
}
