// The service journal of an account names each operation by its kind, marks a storno and the
// operation it reverses, and sums each kind apart, over the demo database.
#include "client_objects_dm.h"

#include "accounts/oper_journal.h"
#include "accounts/data/account_ledger.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"
#include "ui/period_selector.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

std::string S(qint64 v)
{
    return std::to_string(v);
}

class OperKinds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        auto c = bvxtest::connectTestDb();
        bvxtest::exec(c.get(), "insert into personal (last_name, user_login, user_active, personal_group_id) "
                               "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                               "where name = 'Администраторы' and not exists (select 1 from personal where user_login = "
                               "upper(session_user))");
        const std::string client = Q("select client_id from clients where export_code = 'EX-2003'");
        account = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values (" + client
                               + ", 'S', 'СЧ-виды', 'RUB') returning account_id"));
        service = std::stoll(Q("select min(s.service_id) from services s join service_groups g on g.service_group_id = "
                               "s.service_group_id join client_contracts c on c.contract_id = g.contract_id where c.client_id = "
                               + client));
        objtest::StartDM();
        TAccountLedger::LinkServices(CurrentDBConnection(), account, {service});
    }
    void TearDown() override { objtest::StopDM(); }

    // Writes an operation the way the month's jobs do; 1 when the journal changed.
    std::string SetOper(const std::string &kind, const std::string &month, const std::string &amount,
                        const std::string &value = "null", const std::string &count = "null")
    {
        return Q("select bvx_money.set_oper(" + S(service) + ", '" + kind + "', null, timestamp '" + month
                 + "', timestamp '" + month + "' + interval '1 month' - interval '1 second', timestamp '" + month + "', "
                 + amount + ", " + value + ", null, null, " + count + ")");
    }
    std::string Oper(const std::string &where)
    {
        return Q("select soper_id from soper where service_id = " + S(service) + " and " + where);
    }
    // The journal's rows as "name|amount|period start|note", in its order.
    static QStringList Rows(TbuDataContainer *c, const char *name)
    {
        QStringList out;
        for (int i = 0; i < c->Records()->Count(); ++i) {
            TbuRecord r = c->Records()->At(i);
            out << QStringList{c->FieldByName(QString::fromLatin1(name))->AsString(r), c->FieldByName(u"qty_sum"_qs)->AsString(r),
                               c->FieldByName(u"date_from"_qs)->AsVariant(r).toDate().toString(u"MM.yyyy"_qs),
                               c->FieldByName(u"storno_note"_qs)->AsString(r)}
                       .join(u'|');
        }
        return out;
    }

    QTemporaryDir home;
    qint64 account = 0, service = 0;
};

} // namespace

// Every kind has its name; a bonus is named with its subtype, a storno after what it reverses,
// and a kind no one named shows its code.
TEST_F(OperKinds, EveryKindHasItsName)
{
    const struct
    {
        const char *kind, *subtype, *storno, *name;
    } cases[] = {
        {"P", "null", "null", "Абонентская плата"},
        {"U", "null", "null", "Услуги связи"},
        {"D", "null", "null", "Скидка"},
        {"N", "null", "null", "Доплата до минимального платежа"},
        {"T", "null", "null", "Агентское вознаграждение"},
        {"M", "null", "null", "Ручное начисление"},
        {"B", "null", "null", "Бонус"},
        {"B", "'U'", "null", "Бонус: бесплатные минуты"},
        {"B", "'H'", "null", "Бонус: месяц без абонентской платы"},
        {"B", "'C'", "null", "Бонус: денежная сумма"},
        {"B", "'D'", "null", "Бонус: скидка"},
        {"B", "'R'", "null", "Бонус: подарочная услуга"},
        {"P", "'t'", "null", "Абонентская плата"}, // a test charge is a charge; its subtype has a column
        {"P", "null", "1", "Сторно: Абонентская плата"},
        {"B", "'U'", "1", "Сторно: Бонус: бесплатные минуты"},
        {"X", "null", "null", "X"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Q(std::string("select bvx_money.oper_name('") + c.kind + "', " + c.subtype + ", " + c.storno + ")"), c.name)
            << c.kind << " " << c.subtype << " " << c.storno;
    EXPECT_EQ(Q("select bvx_money.oper_subtype_name('P', 't') || '|' || bvx_money.oper_subtype_name('B', 'C') || '|' "
                "|| coalesce(bvx_money.oper_subtype_name('P', 'U'), '-')"),
              "Тестовая|Денежная сумма|-");
}

// A charge, usage with its volume, a discount and a billed charge that a recount reversed: each
// row says what it is, the storno and the reversed charge name each other, and the totals sum each
// kind apart and all of them together. Writing the same month again changes nothing.
TEST_F(OperKinds, TheAccountsServiceJournalShowsKindsStornosAndTheirSums)
{
    EXPECT_EQ(SetOper("P", "2030-02-01", "200.00"), "1");
    const std::string billed = Oper("oper_kind = 'P' and date_from = '2030-02-01'");
    Q("update soper set bill_id = (select min(bill_id) from bills) where soper_id = " + billed + " returning 1");
    // The recount finds 180.00 for the billed February: a storno of the 200.00 and a new charge.
    EXPECT_EQ(SetOper("P", "2030-02-01", "180.00"), "1");
    EXPECT_EQ(SetOper("P", "2030-03-01", "300.00"), "1");
    EXPECT_EQ(SetOper("U", "2030-03-01", "45.67", "1234.5", "17"), "1");
    EXPECT_EQ(SetOper("D", "2030-03-01", "-30.00"), "1");
    const std::string storno = Oper("storno_of = " + billed), renewed = Oper("oper_kind = 'P' and date_from = '2030-02-01' "
                                                                              "and storno_of is null and storned_by is null");
    ASSERT_FALSE(storno.empty());
    const QString bill = QString::fromStdString(Q("select bvx_bill_fmt.bill_name(min(bill_id)) from bills")),
                  day = QString::fromStdString(Q("select to_char(create_dt, 'DD.MM.YYYY') from soper where soper_id = " + storno));
    for (const char *again : {"P 2030-02-01 180.00", "P 2030-03-01 300.00", "D 2030-03-01 -30.00"}) {
        const QStringList a = QString::fromLatin1(again).split(u' ');
        EXPECT_EQ(SetOper(a[0].toStdString(), a[1].toStdString(), a[2].toStdString()), "0") << again;
    }
    EXPECT_EQ(SetOper("U", "2030-03-01", "45.67", "1234.5", "17"), "0");

    QWidget h;
    h.resize(1500, 420);
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmAcSoper, {account});
    j->Init();
    j->Open();
    j->Period()->SetPeriod(QVariant(QDateTime(QDate(2030, 2, 1), QTime(0, 0))),
                           QVariant(QDateTime(QDate(2030, 3, 31), QTime(0, 0))));
    j->Refresh();
    TbuDataContainer *c = j->Container();
    const QString reversedNote = u"Сторнирована операцией № "_qs + QString::fromStdString(storno) + u" от "_qs + day,
                  stornoNote = u"Сторно операции № "_qs + QString::fromStdString(billed) + u", документ "_qs + bill;
    EXPECT_EQ(Rows(c, "$oper_type").join(u'\n').toStdString(),
              (QStringList{u"Абонентская плата|200|02.2030|"_qs + reversedNote, u"Сторно: Абонентская плата|-200|02.2030|"_qs + stornoNote,
                           u"Абонентская плата|180|02.2030|"_qs, u"Абонентская плата|300|03.2030|"_qs, u"Услуги связи|45.67|03.2030|"_qs,
                           u"Скидка|-30|03.2030|"_qs})
                  .join(u'\n')
                  .toStdString());
    // The period runs to the month's last second; the usage row carries its volume and records.
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        const QString id = c->FieldByName(u"soper_id"_qs)->AsString(r);
        EXPECT_EQ(c->FieldByName(u"date_to"_qs)->AsVariant(r).toDateTime().time(), QTime(23, 59, 59)) << id.toStdString();
        const bool usage = c->FieldByName(u"oper_type"_qs)->AsString(r) == u"sU";
        EXPECT_EQ(c->FieldByName(u"value_sum"_qs)->AsString(r), usage ? u"1234.5"_qs : QString()) << id.toStdString();
        EXPECT_EQ(c->FieldByName(u"cnt_sum"_qs)->AsString(r), usage ? u"17"_qs : QString()) << id.toStdString();
        // Neither side of a storno can be deleted from the journal.
        const bool pair = id.toStdString() == billed || id.toStdString() == storno;
        if (pair) {
            EXPECT_FALSE(j->CanDelete(r)) << id.toStdString();
        }
    }
    // Per kind in code order (D, P, U), each name apart: 200 + 180 + 300 = 680.00 charged, the
    // storno's -200.00 beside it, and 200 - 200 + 180 + 300 + 45.67 - 30 = 495.67 in all.
    const QString totals = j->OperationalTotalsText();
    const auto row = [](const QString &Name, int Count) { return u"<tr><td><b>"_qs + Name + u"</b></td><td>["_qs + QString::number(Count) + u"]</td>"_qs; };
    const qsizetype d = totals.indexOf(row(u"Скидка"_qs, 1)), p = totals.indexOf(row(u"Абонентская плата"_qs, 3)),
                    s = totals.indexOf(row(u"Сторно: Абонентская плата"_qs, 1)), u = totals.indexOf(row(u"Услуги связи"_qs, 1)),
                    total = totals.indexOf(u"Итого</b></font></td><td>[6]</td>"_qs);
    EXPECT_TRUE(d >= 0 && d < p && p < s && s < u && u < total) << totals.toStdString();
    EXPECT_TRUE(totals.mid(p, s - p).contains(u"<b>680.00</b>"_qs)) << totals.toStdString();
    EXPECT_TRUE(totals.mid(s, u - s).contains(u"<b>-200.00</b>"_qs)) << totals.toStdString();
    EXPECT_TRUE(totals.mid(u, total - u).contains(u"<b>1\u00a0234.50</b>"_qs) && totals.mid(u, total - u).contains(u"<b>17</b>"_qs)
                && totals.mid(u, total - u).contains(u"<b>45.67</b>"_qs))
        << totals.toStdString();
    EXPECT_TRUE(totals.mid(total).contains(u"<b>495.67</b>"_qs)) << totals.toStdString();
    h.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&h, QStringLiteral("oper_journal_kinds"));

    // The combined journal names them the same and shows the period and the storno's link.
    QWidget h2;
    h2.resize(1200, 360);
    auto *a = new TframeOperJournal(&h2);
    TswDataFrame::PlaceOn(a, &h2);
    a->PreInit(jmAOper, {account});
    a->Init();
    a->Open();
    a->Period()->SetPeriod(QVariant(QDateTime(QDate(2030, 2, 1), QTime(0, 0))),
                           QVariant(QDateTime(QDate(2030, 3, 31), QTime(0, 0))));
    a->Refresh();
    // Its order breaks ties by a text key, so the rows are compared as a set.
    QStringList combined = Rows(a->Container(), "oper_name"), service = Rows(c, "$oper_type");
    combined.sort();
    service.sort();
    EXPECT_EQ(combined.join(u'\n').toStdString(), service.join(u'\n').toStdString());
    const QString atotals = a->TotalsText();
    EXPECT_TRUE(atotals.contains(u"<tr><td>Сторно: Абонентская плата</td><td>[1]</td><td align=right width=150><font color=navy><b>-200.0000</b>"_qs)
                && atotals.contains(u"<tr><td>Абонентская плата</td><td>[3]</td><td align=right width=150><font color=navy><b>680.0000</b>"_qs)
                && atotals.contains(u"<td>[6]</td><td align=right width=150><font color=blue><b>495.6700</b>"_qs))
        << atotals.toStdString();
    h2.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&h2, QStringLiteral("oper_journal_kinds_combined"));
}
