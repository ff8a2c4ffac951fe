// The lower blocks of the HTML client card (see the header). Every value read from the
// database is escaped; the only links are the card's own toggles and ids it formats itself.
#include "clientcard/data/client_info_page.h"

#include "clientcard/data/client_info_routines.h"
#include "clientcard/data/client_lookups.h"

#include "base/html_utils.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"

#include <QDateTime>
#include <QRegularExpression>

#include <QMap>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Escaping comes first, since it would otherwise turn the added br tags into visible text. The
// pair \r\n is replaced before the single \n, so a Windows line end gives one break and leaves no
// stray \r. An empty text becomes a non-breaking space.
QString Cell(const QString &S)
{
    if (S.isEmpty())
        return QStringLiteral("&nbsp;");
    QString html = HTMLEscape(S);
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

// Null gives an empty text, and a value that does not convert to a date comes back as its own
// text.
QString Date(const QVariant &V)
{
    if (V.isNull())
        return QString();
    const QDateTime dt = V.toDateTime();
    return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy")) : V.toString();
}

// The dash stays when one end is missing, so an open period shows its start followed by a dash.
// Only a period with neither end is empty.
QString Period(const QVariant &B, const QVariant &E)
{
    const QString b = Date(B), e = Date(E);
    if (b.isEmpty() && e.isEmpty())
        return QString();
    return b + QStringLiteral(" - ") + e;
}

// Asks for a right on the object as a whole, with an empty context. Rights that hang on a single
// address are asked for directly in WriteAddresses, with their context.
bool CardAllow(const QString &Object, TAllowVerb Verb)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

// A column of the services and resources tables.
struct TCol
{
    QString Field, Caption;
    // Percent of the table's width; 0 writes no width and leaves the column to the browser
    // control.
    int Width = 0;
    char Align = 'l';
    // Shows a zero as a blank cell, both in the rows and in the totals.
    bool ZeroAsNull = false;
    // Takes the column into the total rows, one sum per currency.
    bool Sum = false;
};

// Opens the cell but does not close it. An empty colour, as the printed rows pass, leaves out the
// background, and an alignment other than r or c writes no attribute.
QString ColAttrs(const TCol &C, const QString &Color)
{
    QString s = Color.isEmpty() ? QStringLiteral("<td") : QStringLiteral("<td bgcolor=%1").arg(Color);
    if (C.Width > 0)
        s += QStringLiteral(" width=%1%").arg(C.Width);
    if (C.Align == 'r')
        s += QStringLiteral(" align=right");
    else if (C.Align == 'c')
        s += QStringLiteral(" align=center");
    return s + u'>';
}

// Two decimals, rounded half away from zero, without a double on the way.
QString AmountText(Currency C)
{
    // The raw value counts ten-thousandths. 50 is added away from zero before the division cuts
    // the rest off: 12350 becomes 12400 and then 124, shown as 1.24, and -12350 gives -1.24.
    const qint64 hundredths = (C.Value >= 0 ? C.Value + 50 : C.Value - 50) / 100;
    // The sign is taken off here and written separately, because the whole part alone would lose
    // it: raw -500 gives -5 hundredths, whose whole part is 0, and still shows as -0.05. The
    // remainder is padded to two digits for the same example.
    const quint64 a = hundredths < 0 ? 0 - quint64(hundredths) : quint64(hundredths);
    return (hundredths < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u'.'
           + QString::number(a % 100).rightJustified(2, u'0');
}

// The typed cases come before the general text conversion, so dates lose their time of day and
// amounts get exactly two decimals. A quantity that arrives as a double is therefore shown with
// decimals too, 3 as 3.00, while an integer stays plain.
QString ValueText(const QVariant &V)
{
    if (V.isNull())
        return QString();
    if (V.typeId() == QMetaType::QDateTime || V.typeId() == QMetaType::QDate)
        return Date(V);
    if (V.typeId() == QMetaType::Double)
        return QString::number(V.toDouble(), 'f', 2);
    if (V.metaType() == QMetaType::fromType<Currency>())
        return AmountText(V.value<Currency>());
    return V.toString();
}

// A text that is not a number converts to 0 and counts as zero here, so ZeroAsNull belongs on
// numeric columns only.
bool IsZeroOrNull(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<Currency>())
        return V.value<Currency>().Value == 0;
    return V.isNull() || V.toDouble() == 0;
}

// An amount read exactly, for the sums of the tables.
Currency AmountOf(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<Currency>())
        return V.value<Currency>();
    // A double is rounded to whole raw units before it is added, so the sums are integer sums and
    // rounding errors do not pile up over many rows.
    return Currency::FromRaw(qRound64(V.toDouble() * Currency::Scale));
}

// Header cells take the width of their column but not its alignment, so the captions of
// right-aligned columns stand at the left.
void WriteHeader(THTMLWriter &W, const QList<TCol> &Cols, const QString &Color)
{
    W.AddHtml(QStringLiteral("<tr valign=top>"));
    for (const TCol &c : Cols) {
        QString s = Color.isEmpty() ? QStringLiteral("<td") : QStringLiteral("<td bgcolor=%1").arg(Color);
        if (c.Width > 0)
            s += QStringLiteral(" width=%1%").arg(c.Width);
        W.AddHtml(s + u'>' + Cell(c.Caption) + QStringLiteral("</td>"));
    }
    W.AddHtml(QStringLiteral("</tr>"));
}

// Rows of one kind ordered ascending by several text keys.
void SortBy(QList<QHash<QString, QVariant>> &Rows, const QStringList &Keys)
{
    // The sort is stable: rows that are equal in all the keys keep the order in which the query
    // returned them. A row without a key compares as if it held an empty text.
    std::stable_sort(Rows.begin(), Rows.end(), [&](const QHash<QString, QVariant> &A, const QHash<QString, QVariant> &B) {
        for (const QString &k : Keys) {
            const int c = QString::localeAwareCompare(A.value(k).toString(), B.value(k).toString());
            if (c != 0)
                return c < 0;
        }
        return false;
    });
}

} // namespace

// ---- requisites ----

void TClientInfoPage::WriteRequisites(THTMLWriter &W)
{
    // Without the right to view, the section disappears completely, its header included.
    if (!CardAllow(QStringLiteral("client_params"), avView))
        return;
    const QString title = QStringLiteral("Реквизиты");
    const QString toggle = QStringLiteral("app:requisites_expand");
    // A collapsed section writes its header with the toggle link and returns before any query is
    // made.
    if (!(FExpanded & ItemBit(itRequisites))) {
        W.AddMacroHtml(QStringLiteral("SECTION_START_COLLAPSED"), {Color(QStringLiteral("CL_REQUISITE")), toggle, title});
        return;
    }
    W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED"), {Color(QStringLiteral("CL_REQUISITE")), toggle, title});
    // The bit is set but not tested in this method. The rows below are local, so every rendering
    // of the expanded section reads them again.
    FLoaded |= ItemBit(itRequisites);
    const QList<TCardRow> client = TClientInfoRoutines::ClientKind(FClientID);
    // A client that is not found counts as not physical, and the PHYSICAL block is then left out.
    const bool physical = !client.isEmpty() && client.first().value(QStringLiteral("physical")).toInt() == 1;
    const QList<TCardRow> cats = TClientInfoRoutines::ParamCategories();
    // The client's values by parameter, with every type of the categories in default order.
    const QList<TCardRow> types = TClientInfoRoutines::ParamTypes(FClientID);
    const QString attr = FPrintVersion ? QString() : QStringLiteral("bgcolor=") + Color(QStringLiteral("CL_CONTACTS1"));
    W.AddHtml(QStringLiteral("<table border=0 cellspacing=0 cellpadding=2 width=100%>") + kCRLF);
    // The order of this list is the order of the blocks on the page.
    QStringList codes = {QStringLiteral("BANK_REQUISITE"), QStringLiteral("CLIENT_PARAMS")};
    if (physical)
        codes << QStringLiteral("PHYSICAL");
    codes << QStringLiteral("CONTACT_TYPES");
    for (const QString &code : codes) {
        // The first category with the code supplies the block's title and the category type to
        // which the tree below is limited. A code without any category gets no block at all.
        const TCardRow *head = nullptr;
        for (const TCardRow &c : cats)
            if (c.value(QStringLiteral("code")).toString() == code) {
                head = &c;
                break;
            }
        if (!head)
            continue;
        const QString type = head->value(QStringLiteral("category_type")).toString();
        // The printed page carries no links, so editing is off there whatever the rights are.
        const bool canEdit = !FPrintVersion && CardAllow(QStringLiteral("client_params"), avEdit);
        // The code is one of the fixed four above, never text of the data.
        const QString link = canEdit ? QStringLiteral("app:requisite.") + code : QString();
        const QString editCell = canEdit ? QStringLiteral("<a href=\"%1\">Редактировать</a>").arg(link) : QString();
        if (FPrintVersion)
            W.AddHtml(QStringLiteral("<tr><td class=\"tdsubheader\" valign=center colspan=1 width=40%><span class=\"subheader\">%1"
                                     "</span></td><td class=\"tdsubheader\" align=right valign=center width=60%></td></tr>")
                          .arg(HTMLEscape(head->value(QStringLiteral("type_name")).toString()))
                      + kCRLF);
        else
            W.AddHtml(QStringLiteral("<tr bgcolor=%1><td class=\"tdsubheader\" valign=center colspan=2 width=80%><span "
                                     "class=\"subheader\">%2</span></td><td class=\"tdsubheader\" align=right valign=center "
                                     "width=20%>%3</td></tr>")
                          .arg(Color(QStringLiteral("CL_BAND")), HTMLEscape(head->value(QStringLiteral("type_name")).toString()),
                               editCell)
                      + kCRLF);
        // Counts the parameters written in the whole tree of this block, not those of one
        // category, and so decides below whether the block is empty.
        int written = 0;
        // The category tree of this type and code, parents before children, 16 levels at most.
        std::function<void(const QVariant &, int)> visit = [&](const QVariant &Parent, int Depth) {
            // Top categories are visited with depth 1, so level 16 is still written and level 17
            // is not.
            if (Depth > 16)
                return;
            for (const TCardRow &c : cats) {
                // A category of another type or code is not entered, and neither are the
                // categories beneath it.
                if (c.value(QStringLiteral("category_type")).toString() != type || c.value(QStringLiteral("code")).toString() != code)
                    continue;
                const QVariant par = c.value(QStringLiteral("par_category_id"));
                // A null Parent asks for the top categories, those without a parent of their own.
                // Null is tested separately because it converts to 0, which could otherwise be
                // taken for an id.
                if (Parent.isNull() ? !par.isNull() : (par.isNull() || par.toLongLong() != Parent.toLongLong()))
                    continue;
                const qint64 id = c.value(QStringLiteral("param_category_id")).toLongLong();
                for (const TCardRow &t : types) {
                    if (t.value(QStringLiteral("param_category_id")).toLongLong() != id)
                        continue;
                    // The right is asked for each parameter by its code. A refused parameter is
                    // not counted as written, so a block of refused parameters looks like an empty
                    // one.
                    if (!TbvxPermissions::Allow(QStringLiteral("parameter_types.") + t.value(QStringLiteral("param_code")).toString(),
                                                avView, QString(), true))
                        continue;
                    const QVariant value = t.value(QStringLiteral("display_value"));
                    // Parameters without a value appear only when the card is set to show them,
                    // and then with their default value.
                    if (value.isNull() && !FShowEmptyClientParams)
                        continue;
                    // Null alone calls up the default. A value that is present but empty stays as
                    // it is and is shown as a blank cell.
                    const QString shown = value.isNull() ? t.value(QStringLiteral("def_value")).toString() : value.toString();
                    // The four texts go into one arg call, which fills all the markers in a single
                    // pass. With chained calls, a %3 inside a parameter's name would be taken for
                    // a marker.
                    W.AddHtml(QStringLiteral("<tr><td %1>%2</td><td %1>%3</td><td %1>%4</td></tr>")
                                  .arg(attr, Cell(t.value(QStringLiteral("name")).toString()), Cell(shown), QStringLiteral("&nbsp;")));
                    ++written;
                }
                visit(c.value(QStringLiteral("param_category_id")), Depth + 1);
            }
        };
        visit(QVariant(), 1);
        // The link in the empty block is a second way into editing. Without the right to edit, or
        // in print, an empty block is just its heading.
        if (written == 0 && canEdit)
            W.AddHtml(QStringLiteral("<tr><td colspan=3 bgcolor=%1><a href=\"%2\">( нет )</a></td></tr>")
                          .arg(Color(QStringLiteral("CL_CONTACTS1")), link)
                      + kCRLF);
    }
    W.AddHtml(QStringLiteral("</table>"));
    W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
}

// ---- contacts and addresses ----

void TClientInfoPage::WriteContacts(THTMLWriter &W)
{
    // Two separate rights govern the two blocks of this section, and either one is enough for the
    // section to appear.
    const bool own = CardAllow(QStringLiteral("client_contacts"), avView);
    const bool persons = CardAllow(QStringLiteral("contact_persons"), avView);
    if (!own && !persons)
        return;
    const QString title = QStringLiteral("Контакты");
    const QString toggle = QStringLiteral("app:contacts_expand");
    if (!(FExpanded & ItemBit(itContacts))) {
        W.AddMacroHtml(QStringLiteral("SECTION_START_COLLAPSED"), {Color(QStringLiteral("CL_CONTACT")), toggle, title});
        return;
    }
    W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED"), {Color(QStringLiteral("CL_CONTACT")), toggle, title});
    FLoaded |= ItemBit(itContacts);
    // The client's own contacts (person 0, empty name) and those of its contact persons.
    QList<TCardRow> rows = TClientInfoRoutines::Contacts(FClientID);
    const QString none = QStringLiteral("( нет )");
    // E-mail values become mailto links, piece by piece; everything else is escaped text.
    const auto value = [this](const TCardRow &R) {
        const QString v = R.value(QStringLiteral("display_value")).toString();
        // Print, values of type A and parameters whose code does not contain EMAIL take the plain
        // path, where Cell also turns line ends into breaks.
        if (FPrintVersion || R.value(QStringLiteral("value_type")).toString() == QLatin1String("A")
            || !R.value(QStringLiteral("param_code")).toString().contains(QLatin1String("EMAIL")))
            return Cell(v);
        // Several addresses may share one value. For "one; two" the pieces "one" and "two" each
        // become a link, and the "; " between them is kept as text. The pattern is static, so it
        // is compiled once.
        static const QRegularExpression sep(QStringLiteral("([ ,;]+)"));
        QString out;
        int at = 0;
        QRegularExpressionMatchIterator it = sep.globalMatch(v);
        const auto piece = [&out](const QString &P) {
            // The text is escaped before it enters the link, where it stands both in the attribute
            // and as the visible words. arg replaces only the lowest marker, %1, in both places,
            // so %20 survives as the encoded space; a second arg call would take it for marker 20.
            const QString t = HTMLEscape(P.trimmed());
            // A separator at the start or end of the value leaves an empty piece, which must not
            // become a link to nobody.
            if (!t.isEmpty())
                out += QStringLiteral("<a href=\"mailto:%1?subject=Добрый%20день\">%1</a>").arg(t);
        };
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            piece(v.mid(at, m.capturedStart() - at));
            out += HTMLEscape(m.captured());
            at = m.capturedEnd();
        }
        // The rest after the last separator, or the whole value when there is no separator.
        piece(v.mid(at));
        return out.isEmpty() ? QStringLiteral("&nbsp;") : out;
    };
    // Groups: one per person id, the client's own first.
    std::map<qint64, QList<TCardRow>> groups;
    // The map sorts by id, so this list keeps the order in which the persons came from the query.
    // The client's own contacts must come first in the rows, because the block for them looks only
    // at the first entry.
    QList<qint64> order;
    for (const TCardRow &r : rows) {
        const qint64 id = r.value(QStringLiteral("person_id")).toLongLong();
        if (!groups.count(id))
            order.append(id);
        groups[id].append(r);
    }
    W.AddHtml(QStringLiteral("<table border=0 cellspacing=0 cellpadding=2 width=100%>") + kCRLF);
    // Writes the heading line of a block. The caption goes in without escaping, so callers pass
    // fixed words and no text from the data. An empty link leaves the right cell blank, and print
    // ignores the link.
    const auto band = [&](const QString &Caption, const QString &Link, const QString &LinkText) {
        const QString edit = Link.isEmpty() ? QString() : QStringLiteral("<a href=\"%1\">%2</a>").arg(Link, LinkText);
        if (FPrintVersion)
            W.AddHtml(QStringLiteral("<tr><td class=\"tdsubheader\" valign=center colspan=2 width=60%><span class=\"subheader\">%1"
                                     "</span></td><td class=\"tdsubheader\" align=right valign=center width=40%></td></tr>")
                          .arg(Caption)
                      + kCRLF);
        else
            W.AddHtml(QStringLiteral("<tr bgcolor=%1><td class=\"tdsubheader\" valign=center colspan=2 width=60%><span "
                                     "class=\"subheader\">%2</span></td><td class=\"tdsubheader\" align=right valign=center "
                                     "width=40%>%3</td></tr>")
                          .arg(Color(QStringLiteral("CL_BAND")), Caption, edit)
                      + kCRLF);
    };
    // Fills a block without contacts: a blank line in print, otherwise the words for none, which
    // become a link when the user may add or edit something.
    const auto noContacts = [&](const QString &Link) {
        if (FPrintVersion)
            W.AddHtml(QStringLiteral("<tr><td class=\"tdcont\" colspan=3>&nbsp;</td></tr>") + kCRLF);
        else
            W.AddHtml(QStringLiteral("<tr><td class=\"tdcont\" colspan=3 bgcolor=%1>%2</td></tr>")
                          .arg(Color(QStringLiteral("CL_CONTACTS1")),
                               Link.isEmpty() ? none : QStringLiteral("<a href=\"%1\">%2</a>").arg(Link, none))
                      + kCRLF);
    };
    // All three rights are off in print, which removes every contact link from the printed page.
    const bool editOwn = !FPrintVersion && CardAllow(QStringLiteral("client_contacts"), avEdit);
    const bool newPerson = !FPrintVersion && CardAllow(QStringLiteral("contact_persons"), avNew);
    const bool editPerson = !FPrintVersion && CardAllow(QStringLiteral("contact_persons"), avEdit);
    if (own) {
        const QString ownLink = editOwn ? QStringLiteral("app:client_contact.new") : QString();
        band(QStringLiteral("Контакты организации"), ownLink, QStringLiteral("Редактировать"));
        if (!order.isEmpty() && order.first() == 0) {
            const QList<TCardRow> &g = groups[0];
            const QString attr = FPrintVersion ? QString() : QStringLiteral("bgcolor=") + Color(QStringLiteral("CL_CONTACTS1"));
            for (int i = 0; i < g.size(); ++i) {
                W.AddHtml(QStringLiteral("<tr>"));
                // The label cell is written with the first row only and spans the whole group. For
                // three contacts it has rowspan 3, the first row has three cells and the next two
                // rows have two each; a label in every row would push the columns out of line.
                if (i == 0)
                    W.AddHtml(QStringLiteral("<td class=\"tdcont\" %1 rowspan=%2 width=40%>%3</td>")
                                  .arg(attr)
                                  .arg(g.size())
                                  .arg(editOwn ? QStringLiteral("<a href=\"app:client_contact.0\">Официальные</a>")
                                               : QStringLiteral("Официальные")));
                W.AddHtml(QStringLiteral("<td %1>%2</td><td %1>%3</td></tr>")
                              .arg(attr, Cell(g.at(i).value(QStringLiteral("param_name")).toString()), value(g.at(i))));
            }
        } else {
            noContacts(ownLink);
        }
    }
    if (persons) {
        const QString personLink = newPerson ? QStringLiteral("app:contact_person.new") : QString();
        band(QStringLiteral("Контактные лица"), personLink, QStringLiteral("Создать"));
        // Counts persons, not rows, so all the rows of one person share a background. The first
        // person gets CL_CONTACTS2, the second CL_CONTACTS1.
        int k = 0;
        bool any = false;
        for (qint64 id : order) {
            // Id 0 is the client itself, already handled in the block above.
            if (id == 0)
                continue;
            any = true;
            const QList<TCardRow> &g = groups[id];
            const QString attr = FPrintVersion ? QString()
                                               : QStringLiteral("bgcolor=") + Color(k % 2 ? QStringLiteral("CL_CONTACTS1") : QStringLiteral("CL_CONTACTS2"));
            ++k;
            // Name and details are taken from the person's first row; the later rows contribute
            // only their contact value.
            QString name = g.first().value(QStringLiteral("name")).toString().trimmed();
            name = name.isEmpty() ? none : HTMLEscape(name);
            if (editPerson)
                name = QStringLiteral("<a href=\"app:contact_person.%1\">%2</a>").arg(id).arg(name);
            // Blank details are dropped before the join, so no stray commas appear. The bracketed
            // list is added after the link is closed and stays plain text.
            QStringList details;
            for (const char *f : {"department", "stuff", "duty", "remark"}) {
                const QString d = g.first().value(QString::fromLatin1(f)).toString().trimmed();
                if (!d.isEmpty())
                    details << HTMLEscape(d);
            }
            if (!details.isEmpty())
                name += QStringLiteral("<br>(") + details.join(QStringLiteral(", ")) + u')';
            for (int i = 0; i < g.size(); ++i) {
                W.AddHtml(QStringLiteral("<tr>"));
                // The name is filled in last, so a percent sign in it cannot be mistaken for a
                // marker that is still open.
                if (i == 0)
                    W.AddHtml(QStringLiteral("<td class=\"tdcont\" %1 rowspan=%2 width=40%>%3</td>").arg(attr).arg(g.size()).arg(name));
                W.AddHtml(QStringLiteral("<td %1>%2</td><td %1>%3</td></tr>")
                              .arg(attr, Cell(g.at(i).value(QStringLiteral("param_name")).toString()), value(g.at(i))));
            }
        }
        if (!any)
            noContacts(personLink);
    }
    W.AddHtml(QStringLiteral("</table>"));
    // The addresses are part of the contacts section: they need the right to the client's own
    // contacts as well as their own, and they are not shown while the section is collapsed.
    if (own && CardAllow(QStringLiteral("client_addresses"), avView)) {
        const QList<TCardRow> client = TClientInfoRoutines::ClientKind(FClientID);
        WriteAddresses(W, !client.isEmpty() && client.first().value(QStringLiteral("physical")).toInt() == 1);
    }
    W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
}

// Works in three steps: collect the addresses the schema has, keep those the user may view, then
// write one row of captions and one row of texts. Both rows run over the same list, which keeps
// each text under its caption.
void TClientInfoPage::WriteAddresses(THTMLWriter &W, bool Physical)
{
    struct TAddr
    {
        QString Context, Field, Caption;
    };
    // The captions are the program's own for the client's kind; a column the schema lacks is
    // not shown.
    TbuDatabase *db = CurrentDatabase();
    // Without a session database there is no field to find, and the list of addresses stays empty.
    TbuDataContainer *clients = db ? db->FindContainer(QStringLiteral("clients")) : nullptr;
    QList<TAddr> all;
    for (const char *kind : {"legal_address", "postal_address", "delivery_address"}) {
        const QString context = QString::fromLatin1(kind);
        const QString field = context + QStringLiteral("_str");
        TbuField *f = clients ? clients->FindField(field) : nullptr;
        if (!f)
            continue;
        // The caption is looked up in three places in turn. The global parameter comes first, with
        // 1 at the end of its name for a physical client and 0 for others, such as
        // cap.clients.legal_address_str.1. Next comes the lookup by field, and last the fixed
        // words below.
        QString caption = TbvxGlobalParams::GetValue(QStringLiteral("cap.clients.%1.%2").arg(field).arg(Physical ? 1 : 0));
        if (caption.isEmpty())
            caption = TClientLookups::GetClientAddressCaption(f, nullptr);
        // Without a caption of its own the column name would show: the card editor's words.
        if (caption.isEmpty() || caption == field) {
            if (context == QLatin1String("legal_address"))
                caption = Physical ? QStringLiteral("Адрес регистрации") : QStringLiteral("Юридический адрес");
            else if (context == QLatin1String("postal_address"))
                caption = Physical ? QStringLiteral("Фактический адрес") : QStringLiteral("Почтовый адрес");
            else
                caption = QStringLiteral("Адрес доставки");
        }
        all.append({context, field, caption});
    }
    const bool contextRights = TbvxPermissions::Exists(QStringLiteral("clients"), avView, QStringLiteral("legal_address"));
    QList<TAddr> shown;
    for (const TAddr &a : all)
        if (TbvxPermissions::Allow(QStringLiteral("clients"), avView, a.Context, true))
            shown.append(a);
    if (shown.isEmpty() && contextRights)
        return;
    const QList<TCardRow> row = TClientInfoRoutines::Addresses(FClientID);
    W.AddHtml(QStringLiteral("<table border=0 cellspacing=2 cellpadding=1>") + kCRLF);
    W.AddHtml(FPrintVersion ? QStringLiteral("<tr>") : QStringLiteral("<tr bgcolor=%1>").arg(Color(QStringLiteral("CL_BAND"))));
    for (const TAddr &a : shown) {
        QString caption = a.Caption;
        // The printed card names the address in a longer form; the on-screen caption is unchanged.
        if (FPrintVersion && a.Context == QLatin1String("legal_address"))
            caption += QStringLiteral("/Прописка");
        if (FPrintVersion && a.Context == QLatin1String("postal_address"))
            caption += QStringLiteral("/Адрес установки");
        // Half the width each for two addresses; a third shares the row evenly (three halves
        // squeeze the last column to a letter's width).
        W.AddHtml(QStringLiteral("<td class=\"tdsubheader\" width=%1% ><span class=\"subheader\">%2</span></td>")
                      .arg(shown.size() > 2 ? 100 / int(shown.size()) : 50)
                      .arg(HTMLEscape(caption)));
    }
    W.AddHtml(QStringLiteral("</tr><tr>"));
    for (const TAddr &a : shown) {
        QString text = row.isEmpty() ? QString() : row.first().value(a.Field).toString();
        // The break is made from \r alone, so \n is removed first and the pair \r\n gives a single
        // br. The br is inserted after escaping, which would otherwise spoil the tag.
        text.remove(u'\n');
        text = text.isEmpty() ? QStringLiteral("( нет )") : HTMLEscape(text).replace(u'\r', QStringLiteral("<br>"));
        // Editing needs two rights at once: the one to edit addresses in general, and the one for
        // this kind of address on the client.
        if (!FPrintVersion && CardAllow(QStringLiteral("client_addresses"), avEdit)
            && TbvxPermissions::Allow(QStringLiteral("clients"), avEdit, a.Context, true)) {
            // The links use short names of their own for the three kinds, so a new kind of address
            // needs a case here too; otherwise it would get the delivery link.
            const QString kind = a.Context == QLatin1String("legal_address")    ? QStringLiteral("addr_legal")
                                 : a.Context == QLatin1String("postal_address") ? QStringLiteral("addr_post")
                                                                                : QStringLiteral("addr_deliv");
            text = QStringLiteral("<a href=\"app:%1.edit\">%2</a>").arg(kind, text);
        }
        W.AddHtml((FPrintVersion ? QStringLiteral("<td class=\"tdb\">")
                                 : QStringLiteral("<td bgcolor=%1 class=\"tdb\">").arg(Color(QStringLiteral("CL_ADDRESS"))))
                  + text + QStringLiteral("</td>"));
    }
    W.AddHtml(QStringLiteral("</tr></table>"));
}

// ---- contracts, service groups, services, resources ----

void TClientInfoPage::LoadServiceData()
{
    // Each of the four lists is read once and kept in the object, with its bit in FLoaded as the
    // mark. Rows read earlier stay in use for as long as the bit is set.
    if (!(FLoaded & ItemBit(itContracts))) {
        FContracts = TClientInfoRoutines::Contracts(FClientID);
        FLoaded |= ItemBit(itContracts);
    }
    if (!(FLoaded & ItemBit(itSrvGroups))) {
        FSrvGroups = TClientInfoRoutines::ServiceGroups(FClientID);
        FLoaded |= ItemBit(itSrvGroups);
    }
    // Services are read when their part is expanded, and also when empty parts are to be hidden,
    // because emptiness cannot be known without the rows. In the remaining case the list stays
    // empty, and the collapsed header shows its title without a count.
    if ((FHideEmptySW || (FExpanded & ItemBit(itServices))) && !(FLoaded & ItemBit(itServices))) {
        FServices = TClientInfoRoutines::Services(FClientID);
        SortBy(FServices, {QStringLiteral("plan_name"), QStringLiteral("service_type_name")});
        FLoaded |= ItemBit(itServices);
    }
    // The same rule as for the services. The order is set here once, and the filtering by group
    // later keeps it.
    if ((FHideEmptySW || (FExpanded & ItemBit(itWires))) && !(FLoaded & ItemBit(itWires))) {
        FWires = TClientInfoRoutines::Wires(FClientID);
        SortBy(FWires, {QStringLiteral("source_name"), QStringLiteral("wire_type_name"), QStringLiteral("name")});
        FLoaded |= ItemBit(itWires);
    }
}

void TClientInfoPage::WriteContracts(THTMLWriter &W)
{
    const QString title = QStringLiteral("Договоры");
    const QString toggle = QStringLiteral("app:contracts_expand");
    // Without the division by contracts there is no contracts header. The groups are written
    // directly, and contract 0 stands for no filter.
    if (!FByContracts) {
        LoadServiceData();
        WriteServiceGroups(W, 0);
        return;
    }
    if (!(FExpanded & ItemBit(itContracts))) {
        W.AddMacroHtml(QStringLiteral("SECTION_START_COLLAPSED"), {Color(QStringLiteral("CL_CONTRACT")), toggle, title});
        return;
    }
    W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED"), {Color(QStringLiteral("CL_CONTRACT")), toggle, title});
    // The data is read only after the test for the collapsed state, so a closed section costs no
    // query.
    LoadServiceData();
    for (const TCardRow &c : FContracts) {
        W.AddHtml(QStringLiteral("<p><b>Договор &quot;%1&quot;</b>").arg(HTMLEscape(c.value(QStringLiteral("ident")).toString())));
        // An open contract shows its start alone, since the closing date is written only when it
        // is not null.
        if (FShowPeriod) {
            W.AddHtml(QStringLiteral(" ( с ") + Date(c.value(QStringLiteral("begin_dt"))));
            if (!c.value(QStringLiteral("end_dt")).isNull())
                W.AddHtml(QStringLiteral(" по ") + Date(c.value(QStringLiteral("end_dt"))));
            W.AddHtml(QStringLiteral(")"));
        }
        const QString manager = c.value(QStringLiteral("manager_name")).toString();
        if (!manager.isEmpty())
            W.AddHtml(QStringLiteral("  ") + HTMLEscape(manager));
        W.AddMacroHtml(QStringLiteral("TITLE_START"), {});
        WriteServiceGroups(W, c.value(QStringLiteral("contract_id")).toLongLong());
        W.AddMacroHtml(QStringLiteral("TITLE_END"), {});
    }
    W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
}

// The tree is built over all of the client's groups first and filtered by contract only while
// writing. A group therefore keeps the depth it has in the full tree, even when its parent belongs
// to another contract and is not written here.
void TClientInfoPage::WriteServiceGroups(THTMLWriter &W, qint64 ContractID)
{
    // Tree order: every group after its parent; a group whose parent is not among the
    // client's groups is a top-level one. A cycle in the data cannot loop: each group once.
    QSet<qint64> ids, done;
    for (const TCardRow &g : FSrvGroups)
        ids.insert(g.value(QStringLiteral("service_group_id")).toLongLong());
    // The pointers lead into FSrvGroups, so that list must not change until the loop below has
    // finished.
    QList<QPair<const TCardRow *, int>> ordered;
    std::function<void(qint64, int)> visit = [&](qint64 Parent, int Depth) {
        for (const TCardRow &g : FSrvGroups) {
            const QVariant par = g.value(QStringLiteral("inner_par_service_group_id"));
            // With group 10 under a parent 4 that the client does not have, and group 11 under 10,
            // group 10 becomes a top group with depth 1 and group 11 follows with depth 2.
            const bool top = par.isNull() || !ids.contains(par.toLongLong());
            // Parent 0 picks the top groups, any other value the direct children of that group.
            if (Parent == 0 ? !top : (top || par.toLongLong() != Parent))
                continue;
            const qint64 id = g.value(QStringLiteral("service_group_id")).toLongLong();
            // A group that appears in several rows is written from the first of them only.
            if (done.contains(id))
                continue;
            done.insert(id);
            ordered.append({&g, Depth});
            visit(id, Depth + 1);
        }
    };
    visit(0, 1);
    for (const auto &[g, depth] : ordered) {
        if (ContractID != 0 && g->value(QStringLiteral("contract_id")).toLongLong() != ContractID)
            continue;
        // Six spaces for each level below the first: depth 1 has none, depth 3 has twelve. The
        // blockquotes below indent the content in step with the title and are closed in the same
        // number.
        QString title = QStringLiteral("&nbsp;").repeated(6 * (depth - 1)) + HTMLEscape(g->value(QStringLiteral("name")).toString());
        const QString params = g->value(QStringLiteral("srv_gr_params")).toString();
        if (!params.isEmpty())
            title += QStringLiteral(" [%1]").arg(HTMLEscape(params));
        const QString path = g->value(QStringLiteral("par_sg_path")).toString();
        if (!path.isEmpty())
            title += QStringLiteral(" (<img src=\"172\" transp border=0> %1 )").arg(HTMLEscape(path));
        W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED"), {Color(QStringLiteral("CL_SRVGROUP")), QString(), title});
        W.AddHtml(QStringLiteral("<blockquote>").repeated(depth - 1));
        W.AddMacroHtml(QStringLiteral("TITLE_START"), {});
        const qint64 id = g->value(QStringLiteral("service_group_id")).toLongLong();
        WriteServices(W, id);
        WriteWires(W, id);
        W.AddMacroHtml(QStringLiteral("TITLE_END"), {});
        W.AddHtml(QStringLiteral("</blockquote>").repeated(depth - 1));
        W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
    }
}

namespace {

// One services or resources part of a service group.
struct TPart
{
    // Both callers fill this struct by position, so the order of its members must not change
    // without them. TitleN contains a marker for the row count. None is shown when the group has
    // no rows, NoneActive when it has rows but the filter removed them all.
    QString Toggle, Title, TitleN, None, NoneActive, Color1, Color2, ColorH;
    TItemType Item;
    QList<TCol> Cols;
    // The part has amounts to sum; the caller's ShowTotals must be set as well before totals are
    // written.
    bool Totals = false;
};

} // namespace

// Writes one part in one of three forms: nothing, a collapsed header, or a header with the table
// and its totals. CellOf receives a cell's text already escaped and returns HTML, which goes out
// unchanged, so anything it adds must be escaped by itself.
static void WritePart(TClientInfoPage *Card, THTMLWriter &W, const TPart &P, const QList<QHash<QString, QVariant>> &Rows,
                      bool Expanded, bool HideEmpty, bool ActiveOnly, bool ShowHeaders, bool ShowTotals, bool Print,
                      const std::function<QString(const QString &)> &Color,
                      const std::function<QString(const QHash<QString, QVariant> &, const TCol &, const QString &)> &CellOf)
{
    Q_UNUSED(Card);
    // Emptiness is judged before the filter for active rows. A part with inactive rows only is
    // still shown, with the words for no active rows.
    if (HideEmpty && Rows.isEmpty())
        return;
    if (!Expanded) {
        // The count covers all the rows of the group, inactive ones included, even when only
        // active ones would be listed.
        const QString title = Rows.isEmpty() ? P.Title : P.TitleN.arg(Rows.size());
        W.AddMacroHtml(QStringLiteral("SECTION_START_COLLAPSED"), {Color(P.Color1), P.Toggle, title});
        return;
    }
    W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED_NT"), {Color(P.Color1), P.Toggle, P.Title});
    int written = 0;
    QList<const QHash<QString, QVariant> *> shown;
    for (const auto &r : Rows) {
        // A row without this value counts as inactive.
        const bool active = r.value(QStringLiteral("now_active")).toBool();
        if (!active && ActiveOnly)
            continue;
        // The table is opened with the first row that passes the filter, so a part without such
        // rows gets a message and no empty table. The closing tag further down depends on the same
        // counter.
        if (written == 0) {
            W.AddHtml(QStringLiteral("<table width=100% border=0 cellspacing=1 cellpadding=2 bordercolor=white>") + kCRLF);
            if (ShowHeaders)
                WriteHeader(W, P.Cols, Color(Print ? QStringLiteral("CL_PRINT_BG_H") : P.ColorH));
        }
        ++written;
        shown.append(&r);
        // The counter has already been raised, so the first row is odd and takes Color1. Print
        // uses no row colours.
        const QString color = Print ? QString() : Color(written % 2 ? P.Color1 : P.Color2);
        if (!active)
            W.AddHtml(QStringLiteral("<font color=gray>"));
        W.AddHtml(QStringLiteral("<tr valign=top>"));
        for (const TCol &c : P.Cols) {
            const QVariant v = r.value(c.Field);
            // The value is turned into text, then escaped, then handed to CellOf. A suppressed
            // zero skips all three and becomes a blank.
            const QString text = (c.ZeroAsNull && IsZeroOrNull(v)) ? QStringLiteral("&nbsp;") : CellOf(r, c, Cell(ValueText(v)));
            W.AddHtml(ColAttrs(c, color) + text + QStringLiteral("</td>"));
        }
        W.AddHtml(QStringLiteral("</tr>"));
        if (!active)
            W.AddHtml(QStringLiteral("</font>"));
    }
    if (written == 0) {
        W.AddHtml(QStringLiteral("<b>") + (Rows.isEmpty() ? P.None : P.NoneActive) + QStringLiteral("</b>"));
    } else {
        if (ShowTotals && P.Totals) {
            // One total row per currency over the rows shown, when some sum is not null.
            QMap<QString, QList<const QHash<QString, QVariant> *>> byCurrency;
            // The map sorts the total rows by currency. Rows without a currency are gathered under
            // an empty key and get a total of their own.
            for (const auto *r : shown)
                byCurrency[r->value(QStringLiteral("currency")).toString()].append(r);
            const QString color = Color(Print ? QStringLiteral("CL_PRINT_BG_H") : P.ColorH);
            for (auto it = byCurrency.cbegin(); it != byCurrency.cend(); ++it) {
                QHash<QString, QVariant> sums;
                bool any = false;
                for (const TCol &c : P.Cols) {
                    if (!c.Sum)
                        continue;
                    Currency total;
                    bool have = false;
                    // Null amounts are skipped, and have records whether there was any amount,
                    // which tells a real sum of zero from no sum.
                    for (const auto *r : it.value())
                        if (!r->value(c.Field).isNull()) {
                            total.Value += AmountOf(r->value(c.Field)).Value;
                            have = true;
                        }
                    // A zero total is blank where a zero amount is blank: costs of 100 and -100
                    // leave no sum. A currency without any sum gets no total row.
                    if (have && !(c.ZeroAsNull && total.Value == 0)) {
                        sums.insert(c.Field, QVariant::fromValue(total));
                        any = true;
                    }
                }
                if (!any)
                    continue;
                W.AddHtml(QStringLiteral("<tr valign=top>"));
                // Every column gets a cell, summed or not, so each total stands under its own
                // column.
                for (const TCol &c : P.Cols) {
                    QString v = QStringLiteral("&nbsp;");
                    if (c.Field == QLatin1String("currency"))
                        v = Cell(it.key());
                    else if (sums.contains(c.Field))
                        v = Cell(AmountText(sums.value(c.Field).value<Currency>()));
                    W.AddHtml(ColAttrs(c, color) + QStringLiteral("<b>") + v + QStringLiteral("</b></td>"));
                }
                W.AddHtml(QStringLiteral("</tr>"));
            }
        }
        W.AddHtml(QStringLiteral("</table>") + kCRLF);
    }
    W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
}

// Picks the rows of one service group from the loaded list, adds the period text and describes the
// columns; WritePart does the writing. It relies on LoadServiceData having run before.
void TClientInfoPage::WriteServices(THTMLWriter &W, qint64 GroupID)
{
    if (!CardAllow(QStringLiteral("cci_services"), avView))
        return;
    QList<TCardRow> rows;
    for (const TCardRow &r : FServices)
        if (r.value(QStringLiteral("service_group_id")).toLongLong() == GroupID) {
            // The period is added to a copy, so the rows kept in the object stay as they were
            // read.
            TCardRow row = r;
            row.insert(QStringLiteral("period"), Period(r.value(QStringLiteral("begin_dt")), r.value(QStringLiteral("end_dt"))));
            rows.append(row);
        }
    TPart p{QStringLiteral("app:services_expand"), QStringLiteral("Услуги"), QStringLiteral("Услуги (%1)"),
            QStringLiteral("Нет услуг"), QStringLiteral("Нет активных услуг"), QStringLiteral("CL_SERVICE_1"),
            QStringLiteral("CL_SERVICE_2"), QStringLiteral("CL_SERVICE_H"), itServices, {}, true};
    p.Cols << TCol{QStringLiteral("plan_name"), QStringLiteral("План"), 30}
           << TCol{QStringLiteral("service_type_name"), QStringLiteral("Услуга"), 25};
    if (FShowPeriod)
        p.Cols << TCol{QStringLiteral("period"), QStringLiteral("Период действия"), 20};
    // After the width come the alignment, the blank for zero and the sum. The price is blank when
    // zero but is not added up; the cost is both.
    p.Cols << TCol{QStringLiteral("s_qty"), QStringLiteral("К-во"), 2, 'r'}
           << TCol{QStringLiteral("s_price"), QStringLiteral("Цена услуги"), 6, 'r', true}
           << TCol{QStringLiteral("s_cost"), QStringLiteral("Стоимость"), 6, 'r', true, true}
           << TCol{QStringLiteral("currency"), QStringLiteral("Валюта"), 4}
           << TCol{QStringLiteral("remark"), QStringLiteral("Примечание"), 0};
    const bool plans = CardAllow(QStringLiteral("tariff_plans"), avView);
    // The tariff plan group page is not built: a plan name carries no link yet.
    Q_UNUSED(plans);
    WritePart(this, W, p, rows, FExpanded & ItemBit(itServices), FHideEmptySW, FActiveOnly, FShowHeaders, FShowTotals,
              FPrintVersion, [this](const QString &K) { return Color(K); },
              [](const TCardRow &, const TCol &, const QString &Text) { return Text; });
}

// Follows the same path as the services, with the resources' own right, columns and colours.
void TClientInfoPage::WriteWires(THTMLWriter &W, qint64 GroupID)
{
    if (!CardAllow(QStringLiteral("cci_client_wires"), avView))
        return;
    QList<TCardRow> rows;
    for (const TCardRow &r : FWires)
        if (r.value(QStringLiteral("service_group_id")).toLongLong() == GroupID) {
            TCardRow row = r;
            row.insert(QStringLiteral("period"), Period(r.value(QStringLiteral("begin_dt")), r.value(QStringLiteral("end_dt"))));
            rows.append(row);
        }
    TPart p{QStringLiteral("app:wires_expand"), QStringLiteral("Ресурсы"), QStringLiteral("Ресурсы (%1)"),
            QStringLiteral("Нет ресурсов"), QStringLiteral("Нет активных ресурсов"), QStringLiteral("CL_WIRE_1"),
            QStringLiteral("CL_WIRE_2"), QStringLiteral("CL_WIRE_H"), itWires, {}, false};
    p.Cols << TCol{QStringLiteral("source_name"), QStringLiteral("Источник"), 20}
           << TCol{QStringLiteral("wire_type_name"), QStringLiteral("Ресурс"), 10}
           << TCol{QStringLiteral("name"), QStringLiteral("Название"), 25};
    if (FShowPeriod)
        p.Cols << TCol{QStringLiteral("period"), QStringLiteral("Период действия"), 20};
    p.Cols << TCol{QStringLiteral("wire_qty"), QStringLiteral("Кол-во ресурсов"), 0}
           << TCol{QStringLiteral("state"), QStringLiteral("Состояние ресурса"), 15}
           << TCol{QStringLiteral("remark"), QStringLiteral("Примечание"), 0}
           << TCol{QStringLiteral("wire_parent_name"), QStringLiteral("Родительский ресурс"), 0};
    // Resources carry no amounts, so totals are switched off here whatever the card's own setting
    // is.
    WritePart(this, W, p, rows, FExpanded & ItemBit(itWires), FHideEmptySW, FActiveOnly, FShowHeaders, false, FPrintVersion,
              [this](const QString &K) { return Color(K); },
              [](const TCardRow &, const TCol &, const QString &Text) { return Text; });
}
