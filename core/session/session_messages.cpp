/*
 * Turns connection events, constraint errors and refused rights into texts for the user. The
 * exception handler first asks CheckOracleConstraintMsg for a plain text, which looks up the
 * constraint in the server's catalogue and takes captions from the container database. It then
 * logs the details and shows a box. Lookups that fail inside these methods are swallowed, and the
 * original text is used instead.
 */
#include "session/session_messages.h"

#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/fields.h"
#include "session/session_p.h"
#include "session/session_windows.h"

#include <QRegularExpression>

QString TSessionMessages::GetEventMsg(TbuDBConnection *Sender, const TEventInfo &EventInfo, bool ForSplash) const
{
    static const QString kConnected = QStringLiteral("Соединение установлено");
    static const QString kNotConnected = QStringLiteral("Нет соединения");
    switch (EventInfo.Mode) {
    case emBefore:
        switch (EventInfo.EventType) {
        case evConnect:
            return QStringLiteral("Соединение...");
        case evDisconnect:
            return QStringLiteral("Отсоединение...");
        case evAuthorize:
            return QStringLiteral("Авторизация...");
        case evQuery:
        case evInternalQuery:
        case evCommit:
        case evRollBack:
            return ForSplash ? QString() : QStringLiteral("Выполняется запрос...");
        case evFetch:
            return QString();
        }
        return QString();
    case emAfter:
        // The splash text follows the connection that sent the event, and a missing sender counts
        // as not connected; otherwise the session's connector is asked.
        if (ForSplash) {
            if (EventInfo.EventType != evConnect && EventInfo.EventType != evDisconnect)
                return QString();
            return Sender && Sender->Connected() ? kConnected : kNotConnected;
        }
        return d.Connector.Connected() ? kConnected : kNotConnected;
    case emMessage:
        return EventInfo.Query;
    case emDbgMsg:
        return QString();
    }
    return QString();
}

// An empty result means that no plain text was found, and the caller keeps the server's message.
// That covers an unknown constraint, a closed connection, an unlisted constraint type and an error
// in the lookup itself.
QString TSessionMessages::CheckOracleConstraintMsg(const QString &Str)
{
    try {
        // From "ORA-02290: check constraint (BROVIX.CK_QTY) violated" this captures CK_QTY. The
        // schema name must be in capitals, and the code and the constraint must stand on the same
        // line, as the dot does not match a line break.
        static const QRegularExpression re(QStringLiteral(R"(.*?ORA-\d*?:.*?constraint\s\(BROVIX\.(\w*?)\))"));
        const QRegularExpressionMatch m = re.match(Str);
        if (!m.hasMatch())
            return QString();
        const QString name = m.captured(1);
        if (name.isEmpty() || !d.FDB || !d.FDB->Connected())
            return QString();

        std::unique_ptr<TbuDBRecords> r =
            d.FDB->Select(QStringLiteral("select constraint_type, table_name, r_owner, r_constraint_name "
                                         "from all_constraints where constraint_name = :name"),
                          TbuDBQueryOptions(), QVariantList{name});
        if (!r || r->Eof())
            return QString();
        const QString type = r->GetAsString(0);
        const QString tableName = r->GetAsString(1);

        TbuDataContainer *container = d.FDatabase->FindContainerByRefName(tableName);
        // A container may be known by the name without the suffix: ORDERS_TBL is tried again as
        // ORDERS. The length test keeps a bare "_TBL" from becoming an empty name.
        if (!container && tableName.size() > 4 && tableName.endsWith(QLatin1String("_TBL"), Qt::CaseInsensitive))
            container = d.FDatabase->FindContainerByRefName(tableName.left(tableName.size() - 4));
        QString tableText = tableName;
        // A caption that only repeats the table's name adds nothing, so the name then stands
        // alone.
        if (container && !container->Caption().isEmpty()
            && container->Caption().compare(tableName, Qt::CaseInsensitive) != 0)
            tableText = QStringLiteral("\"%1\" (%2)").arg(container->Caption(), tableName);

        QStringList columns;
        std::unique_ptr<TbuDBRecords> c =
            d.FDB->Select(QStringLiteral("select table_name, column_name from all_cons_columns "
                                         "where constraint_name = :name order by position"),
                          TbuDBQueryOptions(), QVariantList{name});
        // The columns come in their order within the constraint; one without a container field or
        // a caption of its own is shown by its raw name.
        for (; c && !c->Eof(); c->Next()) {
            const QString column = c->GetAsString(1);
            TbuField *field = container ? container->Fields()->FindFieldRef(column) : nullptr;
            if (field && !field->Caption().isEmpty() && field->Caption().compare(column, Qt::CaseInsensitive) != 0)
                columns.append(QStringLiteral("\"%1\" (%2)").arg(field->Caption(), column));
            else
                columns.append(column);
        }
        const QString columnText = columns.join(QStringLiteral(", "));

        if (type == QLatin1String("C"))
            return QStringLiteral("Нарушение ограничения %1 по полям %2").arg(tableText, columnText);
        if (type == QLatin1String("O"))
            return QStringLiteral("Попытка модификации READ-ONLY представления");
        if (type == QLatin1String("P"))
            return QStringLiteral("Нарушение уникальности первичного ключа %1 по полям %2").arg(tableText, columnText);
        if (type == QLatin1String("R"))
            return QStringLiteral("Таблица %1 содержит дочерние записи (по полям %2)").arg(tableText, columnText);
        if (type == QLatin1String("U"))
            return QStringLiteral("Нарушение уникальности в таблице %1 по полям %2").arg(tableText, columnText);
    } catch (...) {
    }
    return QString();
}

// Works line by line, so a message of several lines may have just some of them replaced. When no
// line changes, the text is returned exactly as it came.
QString TSessionMessages::UserText(const QString &AText)
{
    // "Недостаточно прав: ORDERS (U)" gives the object ORDERS and the verb U.
    static const QRegularExpression right(QStringLiteral(R"(^(Недостаточно прав: )(\S+) \((\w)\)$)"));
    static const QRegularExpression tooLong(
        QStringLiteral(R"(^ORA-12899: value too long for type (?:character varying|varchar|character|char)\((\d+)\)$)"));
    QStringList lines = AText.split(u'\n');
    bool changed = false;
    for (QString &line : lines) {
        if (const QRegularExpressionMatch m = tooLong.match(line.trimmed()); m.hasMatch()) {
            line = QStringLiteral("Значение длиннее допустимых %1 символов").arg(m.captured(1));
            changed = true;
            continue;
        }
        const QRegularExpressionMatch m = right.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        // The "#" keeps verbs apart from objects in the shared hash: the verb U is stored as "#U"
        // and cannot meet an object coded "U".
        const QString object = m.captured(2), verb = u'#' + m.captured(3);
        // The catalogue's names, read once a session; a failed read leaves the codes.
        if (!FRightCaptions.contains(object) && d.FDB && d.FDB->Connected()) {
            try {
                std::unique_ptr<TbuDBRecords> r = d.FDB->Select(
                    QStringLiteral("select (select o.obj_name from app_sec_objects o where o.obj_code = :1 "
                                   "and coalesce(trim(o.obj_name), '') <> '' order by o.application_id nulls first limit 1), "
                                   "(select v.verb_name from app_sec_verbs v where v.verb = :2)"),
                    TbuDBQueryOptions(), QVariantList{object, m.captured(3)});
                if (r && !r->Eof()) {
                    // Stored even when empty, so an object without a name in the catalogue is not
                    // asked for again; its line then stays as it was.
                    FRightCaptions.insert(object, r->GetAsString(0));
                    if (!r->GetAsString(1).isEmpty())
                        FRightCaptions.insert(verb, r->GetAsString(1));
                }
            } catch (...) {
            }
        }
        const QString caption = FRightCaptions.value(object);
        if (caption.isEmpty())
            continue;
        // A verb without a name falls back to its letter.
        line = m.captured(1) + QStringLiteral("\"%1\" (%2)").arg(caption, FRightCaptions.value(verb, m.captured(3)));
        changed = true;
    }
    return changed ? lines.join(u'\n') : AText;
}

// ---- the application's exception handler ----

void TSessionMessages::HandleApplicationException(const std::exception &E)
{
    // EAbort is the silent exception: it ends an operation without a log entry or a box.
    if (dynamic_cast<const EAbort *>(&E))
        return;
    // A refused constraint is shown as one line that names the table and the fields; the server's
    // own words, with the failing row, go to the error log only.
    QString serverText;
    try {
        if (const auto *ex = dynamic_cast<const Exception *>(&E)) {
            const QString constraint = CheckOracleConstraintMsg(ex->Message());
            // The handler gets the exception that is being handled, never a const object.
            if (!constraint.isEmpty()) {
                // Copied before the message is replaced, otherwise the log would lose the server's
                // words.
                serverText = ex->Message();
                const_cast<Exception *>(ex)->SetMessage(QStringLiteral("Ошибка выполнения операции: ") + constraint);
            }
        }
    } catch (...) {
    }
    // Building and writing the log entry has its own try block, so that an error there cannot keep
    // the box below from the user.
    try {
        QString line = InnerExceptionsText(E, true);
        if (!serverText.isEmpty())
            line += QStringLiteral("\r\n\r\n") + serverText;
        const QString form = SessionWindows().ActiveFormCaption();
        if (!form.isEmpty())
            line += QStringLiteral("\r\n\r\nActiveForm: \"%1\"").arg(form);
        // Masked as a whole, after the server's text and the form's caption have been added.
        d.Log.ErrorLog(d.Events.MaskSecrets(line));
    } catch (...) {
    }
    // The text is built anew from the exception, whose message may have been replaced above; the
    // server's text and the form's caption are not in it.
    MsgBox(nullptr, InnerExceptionsText(E, false), SessionWindows().DisplayName(), MB_OK | MB_ICONERROR);
}
