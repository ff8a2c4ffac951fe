// The all-clients list's routines (see the header).
#include "clientcard/data/all_clients_routines.h"

#include "clientcard/data/client_base_codes.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QStringList>

namespace {

// Builds one LIKE test of the expression Left against the bind :search, with chr(1) as the escape
// character. The text names the bind but does not create it, so the caller must add "search" to
// its binds whenever it uses the result.
QString Like(const QString &Left)
{
    return FormatLikeEscape(Left, QStringLiteral(":search"), QStringLiteral("chr(1)"));
}

} // namespace

// A non-blank SelectFirst overrides the other filters and binds nothing. Otherwise each filter
// that is set adds one condition together with its bind, so text and binds stay in step; with no
// filter set the result is an empty string, which the caller must not put after a bare "where".
QString BuildClientsCondition(const TClientsFilter &F, TbuBindVariables &Binds)
{
    if (!F.SelectFirst.trimmed().isEmpty()) {
        QStringList ids;
        for (const QString &part : F.SelectFirst.split(u',')) {
            const QString t = part.trimmed();
            if (t.isEmpty())
                continue;
            bool ok = false;
            const qint64 id = t.toLongLong(&ok);
            if (!ok)
                throw Exception(QStringLiteral("Неверный код клиента в списке: \"%1\"").arg(t));
            // The id is printed back from the parsed number, so only an integer reaches the SQL
            // text: " 12, ,7" becomes c.client_id IN (12,7).
            ids << QString::number(id);
        }
        // A list of nothing but commas and blanks selects no clients, rather than giving an
        // invalid empty IN () or dropping the restriction.
        if (ids.isEmpty())
            return QStringLiteral("1 = 0");
        return QStringLiteral("c.client_id IN (") + ids.join(u',') + u')';
    }
    QStringList parts;
    if (F.ClientGroupId > 0) {
        parts << QStringLiteral("(exists (select 1 from %1 c1 where c1.client_id = c.client_id and c1.client_group_id = "
                                ":client_group_id) or exists (select 1 from %2 b1 where b1.client_id = c.client_id and "
                                "b1.client_group_id = :client_group_id))")
                     .arg(F.ClientsTable, F.BelongsTable);
        // One bind serves both places where the condition names :client_group_id.
        Binds.Add(ftuInt64, u"client_group_id"_qs, btIn)->SetAsVariant(F.ClientGroupId);
    }
    if (F.ClientForm >= 0) {
        parts << QStringLiteral("c.physical = :physical");
        Binds.Add(ftuInt64, u"physical"_qs, btIn)->SetAsVariant(qint64(F.ClientForm ? 1 : 0));
    }
    if (F.ClientTypeId > 0) {
        parts << QStringLiteral("c.client_type_id = :client_type_id");
        Binds.Add(ftuInt64, u"client_type_id"_qs, btIn)->SetAsVariant(F.ClientTypeId);
    }
    if (F.ClientStateId > 0) {
        parts << QStringLiteral("c.state_id = :state_id");
        Binds.Add(ftuInt64, u"state_id"_qs, btIn)->SetAsVariant(F.ClientStateId);
    }
    if (!F.ClientApp.isNull()) {
        // A client with a null app counts as belonging to the base OwnBaseAppCode.
        parts << QStringLiteral("nvl(c.app, '%1') = :app").arg(OwnBaseAppCode);
        Binds.Add(ftuWideString, u"app"_qs, btIn)->SetAsVariant(QString(F.ClientApp));
    }
    if (!F.SearchText.isEmpty()) {
        const QString pattern = MakeSearchLikePattern(F.SearchText);
        // A bare "%" would restrict nothing, so neither the condition nor its bind is added.
        if (pattern != u"%"_qs) {
            Binds.Add(ftuWideString, u"search"_qs, btIn)->SetAsVariant(pattern);
            QList<int> tags = F.NameFilterTags;
            // With no item ticked the search runs over the client's own fields, as for tag 1.
            if (tags.isEmpty())
                tags << 1;
            QStringList alts;
            for (int tag : tags) {
                if (tag == 1) {
                    alts << Like(u"upper(c.code)"_qs) << Like(u"upper(c.name)"_qs);
                    const std::pair<const char *, bool> addresses[] = {{"c.legal_address_str", F.LegalAddressIgnored},
                                                                       {"c.postal_address_str", F.PostalAddressIgnored},
                                                                       {"c.delivery_address_str", F.DeliveryAddressIgnored}};
                    // A directory address (its row's id) is found by its text, as the card shows it.
                    for (const auto &[col, ignored] : addresses)
                        if (!ignored)
                            alts << QStringLiteral("%1 is not null and %2")
                                        .arg(QString::fromLatin1(col),
                                             Like(u"upper(bvx_fmt.address("_qs + QString::fromLatin1(col) + u", null, 0, 1, 1))"_qs));
                } else if (tag == 2) {
                    alts << QStringLiteral("exists (select 1 from client_contracts cc where cc.client_id = c.client_id and %1)")
                                .arg(Like(u"upper(cc.ident)"_qs));
                }
            }
            // The outer parentheses keep the "or" alternatives together when the parts are joined
            // by "and". The address alternatives need none of their own, since "and" binds tighter
            // than "or".
            parts << u'(' + alts.join(u" or "_qs) + u')';
        }
    }
    return parts.join(u" and "_qs);
}

bool TAllClientsRoutines::ClientName(qint64 ClientID, QString &Name)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"client_id"_qs, btIn)->SetAsVariant(ClientID);
    auto rows = CurrentDBConnection()->Select(u"select name from clients where client_id = :client_id"_qs, {}, &b);
    // Name keeps its previous value when no row is found.
    if (rows->Eof())
        return false;
    Name = rows->GetAsString(0);
    return true;
}
