#pragma once
// What the client card makes of a directory address, to hold a wizard's client against: the card
// on a demo client, its address dialog answered with an address row's id for both addresses, then
// saved; and the address a printed bill reads for a client's stored columns.
#include "clientcard/client_card.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/address_session.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/normalized_address_dialog.h"

#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <string>

namespace cardaddress {

inline std::string Scalar(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// legal|legal_fmt|postal|postal_fmt of a client, "-" for a null.
inline std::string Columns(const std::string &AClientId)
{
    return Scalar("select concat_ws('|', coalesce(legal_address_str, '-'), coalesce(legal_address_fmt, '-'),"
                  " coalesce(postal_address_str, '-'), coalesce(postal_address_fmt, '-')) from clients where client_id = "
                  + AClientId);
}

// The address line the bill template prints for a client whose address columns are those of
// AClientId: a demo bill's client takes them in a transaction that is rolled back.
inline std::string PrintedAddress(const std::string &AClientId)
{
    bvxtest::PGconnPtr c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "begin");
    const std::string bill = bvxtest::scalar(c.get(), "select min(bill_id) from bills");
    EXPECT_NE(bill, "");
    bvxtest::exec(c.get(), "update clients d set legal_address_str = s.legal_address_str, postal_address_str = s.postal_address_str"
                           " from clients s where s.client_id = " + AClientId
                               + " and d.client_id = (select k.client_id from bills b join client_contracts k"
                                 " on k.contract_id = b.contract_id where b.bill_id = " + bill + ")");
    std::string sql = bvxtest::scalar(c.get(), "select (regexp_match(convert_from(rawdata, 'UTF8'), "
                                               "'<dataset name=\"Bill\"[^>]*>\\s*<sql>(.*?)</sql>'))[1] from reports where report_id = 9501");
    const auto at = sql.find(":bill_id");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) {
        bvxtest::exec(c.get(), "rollback");
        return std::string();
    }
    sql.replace(at, 8, bill);
    const std::string printed = bvxtest::scalar(c.get(), "select address from (" + sql + ") x");
    bvxtest::exec(c.get(), "rollback");
    return printed;
}

// The card on the first demo client: both addresses chosen in its address dialog, which answers
// with AAddressId, then Apply. The client's id in AClientId.
inline void CardClient(const std::string &AAddressId, std::string &AClientId)
{
    // The program's own address services, as bxClients installs them at its start.
    InstallSessionAddressServices();
    TbvxPermissions::ObjectFeatureCheck() = {};
    AClientId = Scalar("select min(client_id) from clients where export_code like 'EX-%'");
    ASSERT_FALSE(AClientId.empty());
    TbuDataContainer *cl = CurrentDatabase()->FindContainer(u"clients"_qs);
    ASSERT_NE(cl, nullptr);
    TbuRecord r = nullptr;
    ASSERT_TRUE(cl->SQLFindRecord(QVariant(QString::fromStdString(AClientId).toLongLong()), r, true));
    cl->UserEdit(r);
    TfrmClient card(nullptr, cl);
    card.show();
    QApplication::processEvents();
    for (const char *action : {"acLegalAddressEdit", "acPostalAddressEdit"}) {
        bool answered = false;
        QTimer::singleShot(0, &card, [&] {
            auto *dlg = qobject_cast<TfrmNormalizedAddress *>(QApplication::activeModalWidget());
            if (!dlg) {
                if (QWidget *other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            answered = true;
            dlg->_AddressStr = QString::fromStdString(AAddressId);
            dlg->done(QDialog::Accepted);
        });
        QAction *edit = card.findChild<QAction *>(QString::fromLatin1(action));
        ASSERT_NE(edit, nullptr) << action;
        edit->trigger();
        ASSERT_TRUE(answered) << "the address dialog of rows, for " << action;
    }
    card.btnApplyClick();
    cl->UserCancel();
}

} // namespace cardaddress
