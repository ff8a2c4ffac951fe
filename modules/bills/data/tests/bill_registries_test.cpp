// The check before a registration, the delivery summary per client and the registry of payment
// documents for signatures.
#include "bills/data/bill_registries.h"

#include <gtest/gtest.h>

namespace {

// Builds a document in memory, with no database behind it. A registered one differs from the
// others only by the code REGISTERED in StateCodes. The texts are UTF-8 literals, so they go
// through fromUtf8; a Latin-1 conversion would garble the Cyrillic names.
TBillSearch::TBill Bill(qint64 id, const QDate &date, qint64 group, bool registered = false, qint64 client = 1,
                        const char *clientName = "Альфа", const char *type = "Счёт", const char *number = "")
{
    TBillSearch::TBill b;
    b.Id = id;
    b.BillDate = date;
    b.BillGroupId = group;
    b.ClientId = client;
    b.Client = QString::fromUtf8(clientName);
    b.DocType = QString::fromUtf8(type);
    b.Number = QString::fromUtf8(number);
    if (registered)
        b.StateCodes << QStringLiteral("REGISTERED");
    return b;
}

// The pointers lead into AList itself, so the list must outlive their use and must not be changed
// meanwhile. The callers below keep it in a named variable or in the case table.
QList<const TBillSearch::TBill *> Ptrs(const QList<TBillSearch::TBill> &AList)
{
    QList<const TBillSearch::TBill *> out;
    for (const TBillSearch::TBill &b : AList)
        out << &b;
    return out;
}

} // namespace

TEST(BillRegistriesCheck, OnlyDocumentsNotYetRegisteredMustShareMonthAndGroup)
{
    const QDate may(2026, 5, 10), june(2026, 6, 3);
    struct Case
    {
        const char *name;
        QList<TBillSearch::TBill> bills;
        QString refusal, month;
    } cases[] = {
        {"May and June", {Bill(1, may, 7), Bill(2, june, 7)}, QStringLiteral("Выбраны счета из разных месяцев!"), "202605"},
        {"June registered", {Bill(1, may, 7), Bill(2, june, 7, true)}, QString(), "202605"},
        {"first registered", {Bill(2, june, 7, true), Bill(1, may, 7)}, QString(), "202605"},
        {"two groups", {Bill(1, may, 7), Bill(2, may, 8)}, QStringLiteral("Выбраны счета из разных групп!"), "202605"},
        {"all registered", {Bill(1, may, 7, true)}, QStringLiteral("Все выделенные счета уже зарегистрированы!"), ""},
    };
    // In "June registered" the June document is passed over, so 10 May alone sets the month
    // 202605. "two groups" shows that a refusal does not empty the month; it is empty only when no
    // unregistered document is left to take it from.
    for (const Case &c : cases) {
        const TBillRegistries::TCheck r = TBillRegistries::CheckSelection(Ptrs(c.bills));
        EXPECT_EQ(r.Refusal, c.refusal) << c.name;
        EXPECT_EQ(r.Month, c.month) << c.name;
    }
}

TEST(BillRegistriesDelivery, OneRowPerClientWithTheCountOfEachTypeInTheOrderSeen)
{
    // Client 2 comes first in the input but second in the expected rows, so rows do not follow the
    // input. Types within a remark do: client 2 has its acts before its invoice, hence "Акт - 2,
    // Счёт - 1".
    const QList<TBillSearch::TBill> bills{
        Bill(1, {}, 0, false, 2, "Бета", "Акт"), Bill(2, {}, 0, false, 2, "Бета", "Акт"),
        Bill(3, {}, 0, false, 1, "Альфа", "Счёт"), Bill(4, {}, 0, false, 2, "Бета", "Счёт"),
        Bill(5, {}, 0, false, 1, "Альфа", "Счёт")};
    const QList<TBillRegistries::TDeliveryRow> rows = TBillRegistries::DeliverySummary(Ptrs(bills));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Client, QStringLiteral("Альфа"));
    EXPECT_EQ(rows[0].Remark, QStringLiteral("Счёт - 2"));
    EXPECT_EQ(rows[1].ClientId, 2);
    EXPECT_EQ(rows[1].Remark, QStringLiteral("Акт - 2, Счёт - 1"));
}

TEST(BillRegistriesFile, DocumentsAreNumberedByClientAndTypeWithFieldsQuotedWhenNeeded)
{
    // Dates rise through the input while the expected lines run 4, 3, 2 May, so date does not
    // decide the order: client 1 precedes client 2, and its act precedes its invoice. The name of
    // client 2 holds both a separator and quotes, so it is enclosed in quotes and its inner quotes
    // are doubled.
    const QList<TBillSearch::TBill> bills{
        Bill(1, QDate(2026, 5, 2), 0, false, 2, "ООО \"Вега\"; филиал", "Счёт", "С-2"),
        Bill(2, QDate(2026, 5, 3), 0, false, 1, "Альфа", "Счёт", "С-1"),
        Bill(3, QDate(2026, 5, 4), 0, false, 1, "Альфа", "Акт", "А-1")};
    const QStringList lines = TBillRegistries::RegistryLines(Ptrs(bills), QStringLiteral("01.05.2026"),
                                                             QStringLiteral("31.05.2026"));
    // The header has seven columns and a document fills four of them; the three semicolons at the
    // end of a row keep the empty columns for position, signature and date of receipt.
    const QStringList expected{
        QStringLiteral("Реестр платежных документов"), QStringLiteral("на 01.05.2026-31.05.2026"),
        QStringLiteral("№ п/п;№ документа;Дата;Наименование организации;Должность;Подпись;Дата получения"),
        QStringLiteral("1;А-1;04.05.2026;Альфа;;;"), QStringLiteral("2;С-1;03.05.2026;Альфа;;;"),
        QStringLiteral("3;С-2;02.05.2026;\"ООО \"\"Вега\"\"; филиал\";;;")};
    EXPECT_EQ(lines, expected);
}

// The mailing lists are read by the notifications module; without it a mailing is refused, not
// sent to nobody.
TEST(BillRegistriesMailing, WithoutTheNotificationsModuleTheMailingIsRefused)
{
    // A precondition: with a hook installed, the calls below would not show the refusal.
    ASSERT_FALSE(BillMailHooks().MailDocuments);
    EXPECT_ANY_THROW(TBillRegistries::MailDocuments(nullptr, {1}));
    EXPECT_ANY_THROW(TBillRegistries::MailAttachment(nullptr, 1));
}
