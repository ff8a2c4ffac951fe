/*
 * Reads one client into a plain TContactClient record, and the client states into a list of id and
 * name pairs. LoadClient asks for the header first and goes on to addresses and contacts once that
 * has a row, so nothing more is read for a client that is not there. Found stays false on both
 * early returns, which is how a caller tells them from a client without contacts.
 */
#include "data/contact_data.h"

#include "clientcard/data/client_info_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session.h"

namespace {

QString Text(const TClientInfoRoutines::TRow &Row, const char *Field)
{
    return Row.value(QLatin1String(Field)).toString();
}

QString Text(const TbuDBRecords &R, const QString &Field)
{
    const int i = R.GetFieldIndexEx(Field);
    return R.IsNull(i) ? QString() : R.GetAsWString(i);
}

} // namespace

namespace ContactData {

TContactClient LoadClient(qint64 ClientID)
{
    TContactClient c;
    c.ClientID = ClientID;
    if (ClientID <= 0)
        return c;
    {
        auto h = TClientInfoRoutines::ClientHeader(ClientID);
        if (!h || h->Eof())
            return c;
        c.Found = true;
        c.Code = Text(*h, QStringLiteral("code"));
        c.Name = Text(*h, QStringLiteral("name"));
        // The id decides, not the name: a null client_type_id leaves ClientType empty whatever the
        // client_type column holds. The manager below follows the same rule.
        if (!h->IsNull(h->GetFieldIndexEx(QStringLiteral("client_type_id"))))
            c.ClientType = Text(*h, QStringLiteral("client_type"));
        if (!h->IsNull(h->GetFieldIndexEx(QStringLiteral("manager_id"))))
            c.Manager = Text(*h, QStringLiteral("manager_name"));
    }
    const QList<TClientInfoRoutines::TRow> addresses = TClientInfoRoutines::Addresses(ClientID);
    // The addresses come from the first row alone; without rows the three strings stay empty and
    // the client still counts as found.
    if (!addresses.isEmpty()) {
        c.LegalAddress = Text(addresses.first(), "legal_address_str");
        c.PostalAddress = Text(addresses.first(), "postal_address_str");
        c.DeliveryAddress = Text(addresses.first(), "delivery_address_str");
    }
    for (const TClientInfoRoutines::TRow &row : TClientInfoRoutines::Contacts(ClientID)) {
        TContactLine l;
        // A null person_id converts to 0, the mark of the organisation's own contact.
        l.PersonID = row.value(QStringLiteral("person_id")).toLongLong();
        l.PersonName = Text(row, "name");
        l.Position = Text(row, "stuff"); // the person's position
        l.ParamCode = Text(row, "param_code");
        l.ParamName = Text(row, "param_name");
        l.ValueType = Text(row, "value_type");
        l.Value = Text(row, "display_value");
        c.Contacts.append(l);
    }
    return c;
}

QList<QPair<qint64, QString>> ClientStates()
{
    QList<QPair<qint64, QString>> out;
    auto r = CurrentDBConnection()->Select(
        QStringLiteral("select client_state_id, name from client_state_types order by name"), {}, QVariantList());
    for (; !r->Eof(); r->Next())
        out << qMakePair(qint64(r->GetAsInteger(0)), r->GetAsWString(1));
    return out;
}

} // namespace ContactData
