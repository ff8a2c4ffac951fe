/*
 * Builds the HTML page for one client from a filled TContactClient and a set of display options.
 * BuildContactPage appends the fragments in page order to one string, and the small helpers supply
 * section bars, placeholders, address cells and mail links. Contact rows are first gathered into
 * groups by person, and both the organisation and the persons sections read those groups, so the
 * order of the incoming rows matters. PrintVersion drops the background colours and adds the
 * contract header and the signature lines.
 */
#include "contact_page.h"

#include "base/html_utils.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Goes into the markup without HTMLEscape, so its text must stay free of markup characters.
const QString kNone = QStringLiteral("( нет )");

// Returns a mailto link with a preset subject, or the escaped plain text when the piece has no @
// or contains a colon. Callers pass one address at a time, already split from its separators.
QString MailLink(const QString &Address)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(Address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Добрый день"));
    url.setQuery(query);
    if (!url.isValid() || Address.contains(QLatin1Char(':')) || !Address.contains(QLatin1Char('@')))
        return HTMLEscape(Address);
    // Both values go into a single arg call because the encoded link holds percent sequences, such
    // as %20 for the blank in the subject, which a further chained arg could take for place
    // markers.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(HTMLEscape(QString::fromLatin1(url.toEncoded())), HTMLEscape(Address));
}

// An empty colour yields no attribute at all, so the tag falls back to the style sheet.
QString Row(const QString &Color)
{
    return Color.isEmpty() ? QString() : QStringLiteral("bgcolor=\"%1\"").arg(HTMLEscape(Color));
}

QString SectionStart(const TContactPageOptions &O, const QString &Title)
{
    return QStringLiteral("<tr %1><td class=\"tdsubheader\" colspan=3><span class=\"subheader\">%2</span></td></tr>\n")
        .arg(O.PrintVersion ? QString() : Row(O.Band), HTMLEscape(Title));
}

QString NoContacts(const TContactPageOptions &O)
{
    return QStringLiteral("<tr><td class=\"tdcont\" colspan=3 %1>%2</td></tr>\n")
        .arg(O.PrintVersion ? QString() : Row(O.Contacts1), O.PrintVersion ? QStringLiteral("&nbsp;") : kNone);
}

// Line feeds are dropped and carriage returns become breaks, so a CR LF pair gives one <br>. The
// breaks are put in after escaping, otherwise the tags themselves would be escaped.
QString AddressHtml(const QString &Value)
{
    QString v = Value;
    v.remove(QLatin1Char('\n'));
    if (v.trimmed().isEmpty())
        return kNone;
    return HTMLEscape(v).replace(QLatin1Char('\r'), QStringLiteral("<br>"));
}

} // namespace

// Mail links are made when the parameter code contains EMAIL in any letter case and the value type
// is not "A"; other values are just escaped.
QString ContactValueHtml(const TContactLine &Line)
{
    if (Line.ValueType != QLatin1String("A") && Line.ParamCode.contains(QLatin1String("EMAIL"), Qt::CaseInsensitive)) {
        // Blanks, commas and semicolons stay in place between the links.
        QString out;
        static const QRegularExpression parts(QStringLiteral("([ ,;]+)"));
        // End of the last separator handled. For "ab, cd" the separator spans 2 to 4: "ab" goes to
        // MailLink, ", " is copied, and the tail from 4 gives "cd".
        qsizetype at = 0;
        for (auto it = parts.globalMatch(Line.Value); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // False when the value starts with a separator, which avoids passing an empty piece to
            // MailLink.
            if (m.capturedStart() > at)
                out += MailLink(Line.Value.mid(at, m.capturedStart() - at));
            out += HTMLEscape(m.captured());
            at = m.capturedEnd();
        }
        // Also covers a value with no separators, where at is still 0 and the whole text is one
        // address.
        if (at < Line.Value.size())
            out += MailLink(Line.Value.mid(at));
        return out;
    }
    return HTMLEscape(Line.Value);
}

// A zero ClientID gives an empty string, while a client that was not found gives a complete page
// with a message.
QString BuildContactPage(const TContactClient &C, const TContactPageOptions &O)
{
    if (C.ClientID == 0)
        return QString();
    QString h;
    h += QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Клиент</title><style>"
                        "a:hover{text-decoration:underline} table{border:0;width:100%} "
                        ".td{border-bottom:1px solid white;padding:1pt;margin:0} ");
    // The arg call belongs to the screen branch alone; the print styles have no place marker and
    // ignore O.Border.
    h += O.PrintVersion ? QStringLiteral(".tdb{border:1px solid;margin:0} .sectiontitle{font-weight:bold;padding:6px 1px;"
                                         "border-bottom:1px solid black} .subheader{font-weight:bold;font-size:12pt;"
                                         "border-bottom:1px solid black} .tdsubheader{border-top:1px solid;"
                                         "border-bottom:1px solid;padding:1pt;margin:0}")
                        : QStringLiteral(".tdb{border:1px solid %1;margin:0} .sectiontitle{font-weight:bold;color:navy;"
                                         "padding:2px 1px} .subheader{font-weight:bold;color:navy} "
                                         ".tdsubheader{border-top:1px solid #CEDEFA;border-bottom:1px solid #CEDEFA;"
                                         "padding:1pt;margin:0;background:#E5EEFD}")
                              .arg(HTMLEscape(O.Border));
    h += QStringLiteral("</style></head><body>\n");
    if (!C.Found) {
        h += QStringLiteral("<font size=+2><b>Клиент не найден в БД</b></font></body></html>");
        return h;
    }
    if (O.PrintVersion)
        h += QStringLiteral("<table border=0 width=100%><tr><td width=70%>&nbsp;</td><td>Приложение&nbsp;№1&nbsp;к&nbsp;"
                            "договору</td></tr><tr><td width=70%>&nbsp;</td><td>№&nbsp;_________&nbsp;от&nbsp;"
                            "_________</td></tr></table>\n");
    h += QStringLiteral("<font size=+2><b>%1</b></font><hr noshade width=100% color=navy />\n").arg(HTMLEscape(C.Code));
    // An empty type or manager becomes &nbsp;, which keeps the row at three cells.
    h += QStringLiteral("<table><tr><td><h3>%1</h3></td><td>%2</td><td>%3</td></tr></table>\n")
             .arg(HTMLEscape(C.Name),
                  C.ClientType.isEmpty() ? QStringLiteral("&nbsp;")
                                         : QStringLiteral("<span style=\"font-size: 18pt; color:red; font-weight: normal;\">%1</span>")
                                               .arg(HTMLEscape(C.ClientType)),
                  C.Manager.isEmpty() ? QStringLiteral("&nbsp;") : QStringLiteral("<h3>%1</h3>").arg(HTMLEscape(C.Manager)));

    if (O.ShowContacts || O.ShowPersons) {
        // Groups: one per (name, person) in the rows' order, which the read sorts.
        QList<QList<TContactLine>> groups;
        for (const TContactLine &l : C.Contacts) {
            // Compares with the last group only, so rows of one person must be adjacent or that
            // person appears twice. A group gets its first row as soon as it is created, so
            // first() on a group is valid.
            if (groups.isEmpty() || groups.last().first().PersonID != l.PersonID || groups.last().first().PersonName != l.PersonName)
                groups.append(QList<TContactLine>());
            groups.last().append(l);
        }
        h += QStringLiteral("<table border=0 cellspacing=0 cellpadding=2 width=100%>\n");
        if (O.ShowContacts) {
            h += SectionStart(O, QStringLiteral("Контакты организации"));
            // The organisation's own rows carry PersonID 0 and are looked for in the first group
            // alone, so the sort must put them ahead of the persons.
            if (!groups.isEmpty() && groups.first().first().PersonID == 0) {
                const QString color = O.PrintVersion ? QString() : Row(O.Contacts1);
                const QList<TContactLine> &g = groups.first();
                for (int i = 0; i < g.size(); ++i) {
                    h += QStringLiteral("<tr>");
                    // The caption cell spans the whole group and is written with its first row:
                    // with three rows, the first has three cells and the others two.
                    if (i == 0)
                        h += QStringLiteral("<td class=\"tdcont\" %1 rowspan=%2 width=40%>Официальные</td>").arg(color).arg(g.size());
                    h += QStringLiteral("<td %1>%2</td><td %1>%3</td></tr>\n")
                             .arg(color, HTMLEscape(g[i].ParamName.isEmpty() ? g[i].ParamCode : g[i].ParamName), ContactValueHtml(g[i]));
                }
            } else {
                h += NoContacts(O);
            }
        }
        if (O.ShowPersons) {
            h += SectionStart(O, QStringLiteral("Контактные лица"));
            bool any = false;
            for (int n = 0; n < groups.size(); ++n) {
                const QList<TContactLine> &g = groups[n];
                // Skips the organisation's rows, which belong to the section above.
                if (g.first().PersonID == 0)
                    continue;
                any = true;
                // n counts all groups, including the organisation's. With that group at 0, the
                // first person has n = 1 and takes Contacts1, the next takes Contacts2; without it
                // the first person starts with Contacts2.
                const QString color = O.PrintVersion ? QString() : Row(n % 2 ? O.Contacts1 : O.Contacts2);
                const QString name = g.first().PersonName.trimmed().isEmpty() ? kNone : HTMLEscape(g.first().PersonName);
                const QString position = g.first().Position.trimmed().isEmpty()
                                             ? QString()
                                             : QStringLiteral("<br>(%1)").arg(HTMLEscape(g.first().Position));
                for (int i = 0; i < g.size(); ++i) {
                    h += QStringLiteral("<tr>");
                    // Name and position are filled in last and together, so a percent sign in
                    // either is not read as a place marker.
                    if (i == 0)
                        h += QStringLiteral("<td class=\"tdcont\" %1 rowspan=%2 width=40%>%3%4</td>")
                                 .arg(color).arg(g.size()).arg(name, position);
                    // A row with no parameter code still lists the person, with a blank label and
                    // the "none" text as the value.
                    if (g[i].ParamCode.isEmpty())
                        h += QStringLiteral("<td %1>&nbsp;</td><td %1>%2</td></tr>\n").arg(color, kNone);
                    else
                        h += QStringLiteral("<td %1>%2</td><td %1>%3</td></tr>\n")
                                 .arg(color, HTMLEscape(g[i].ParamName.isEmpty() ? g[i].ParamCode : g[i].ParamName),
                                      ContactValueHtml(g[i]));
                }
            }
            // Reached with no groups at all, or when the rows found belong to the organisation
            // alone.
            if (!any)
                h += NoContacts(O);
        }
        h += QStringLiteral("</table>\n");
    }

    // Addresses count as part of the organisation's contacts: ShowAddresses has no effect while
    // ShowContacts is off.
    if (O.ShowContacts && O.ShowAddresses) {
        const QString band = O.PrintVersion ? QString() : Row(O.Band);
        const QString cell = O.PrintVersion ? QString() : Row(O.Address);
        h += QStringLiteral("<table border=0 cellspacing=2 cellpadding=1>\n<tr %1>").arg(band);
        // Caption and value sit in one record because the two loops below write separate table
        // rows, and the shared order keeps each address under its caption.
        const struct
        {
            QString Caption, Value;
        } addresses[] = {{QStringLiteral("Юридический адрес") + (O.PrintVersion ? QStringLiteral("/Прописка") : QString()), C.LegalAddress},
                         {QStringLiteral("Почтовый адрес") + (O.PrintVersion ? QStringLiteral("/Адрес установки") : QString()), C.PostalAddress},
                         {QStringLiteral("Адрес доставки"), C.DeliveryAddress}};
        for (const auto &a : addresses)
            h += QStringLiteral("<td class=\"tdsubheader\" width=33% ><span class=\"subheader\">%1</span></td>").arg(HTMLEscape(a.Caption));
        h += QStringLiteral("</tr><tr>");
        for (const auto &a : addresses)
            h += QStringLiteral("<td %1 class=\"tdb\">%2</td>").arg(cell, AddressHtml(a.Value));
        h += QStringLiteral("</tr></table>\n");
    }
    if (O.PrintVersion)
        h += QStringLiteral("<table border=0 width=100%><tr><td>Оператор</td><td width=70%>&nbsp;</td><td>Абонент</td></tr>"
                            "<tr><td>__________/__________/</td><td>&nbsp;</td><td>__________/__________/</td></tr></table>\n");
    h += QStringLiteral("</body></html>");
    return h;
}
