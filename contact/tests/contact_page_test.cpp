// The contact page as HTML: values from the database never become markup, e-mail values become
// mail links and nothing else links, the sections and their colours, the print version.
#include <gtest/gtest.h>

#include "contact_page.h"

namespace {

// Makes one contact row. Person 0 is the organisation itself, another number a person. Except for
// EMAIL the code doubles as the displayed name, so a code such as "<PARAM>" reaches the page as
// text to show.
TContactLine Line(qint64 Person, const QString &PersonName, const QString &Code, const QString &Value,
                  const QString &Type = QStringLiteral("S"))
{
    TContactLine l;
    l.PersonID = Person;
    l.PersonName = PersonName;
    l.ParamCode = Code;
    l.ParamName = Code == QLatin1String("EMAIL") ? QStringLiteral("E-mail") : Code;
    l.ValueType = Type;
    l.Value = Value;
    return l;
}

// A client with tags in code, name and address and a CR LF inside the address. ClientID and Found
// are both set because the page is empty for client 0 and only a message for a client not found.
TContactClient Client()
{
    TContactClient c;
    c.ClientID = 5;
    c.Found = true;
    c.Code = QStringLiteral("EX-1<b>");
    c.Name = QStringLiteral("Рога & Копыта <script>alert(1)</script>");
    c.ClientType = QStringLiteral("VIP");
    c.Manager = QStringLiteral("Иванов");
    c.LegalAddress = QStringLiteral("Москва,\r\nул. <Тверская>, 1");
    return c;
}

// Each value is checked twice: its raw form must be absent and its escaped form present, so a page
// that simply dropped the values would fail as well. "<b>Директор" and "EX-1<b>" are searched with
// their text, so a bold tag elsewhere on the page does not count.
TEST(ContactPage, ValuesAreTextNeverMarkup)
{
    TContactClient c = Client();
    c.Contacts = {Line(0, QString(), QStringLiteral("PHONE"), QStringLiteral("<a href=\"app:goto?client=1\">звонить</a>")),
                  Line(0, QString(), QStringLiteral("EMAIL_NOTE"), QStringLiteral("<img src=x>"), QStringLiteral("A")),
                  Line(7, QStringLiteral("Пётр <i>"), QStringLiteral("<PARAM>"), QStringLiteral("x&y"))};
    c.Contacts[2].Position = QStringLiteral("<b>Директор</b>");
    const QString html = BuildContactPage(c, {});
    for (const char *raw : {"<script>", "<a href=\"app:", "<img", "<b>Директор", "<i>", "<PARAM>", "<Тверская>", "EX-1<b>"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(raw))) << raw;
    for (const char *escaped : {"Рога &amp; Копыта &lt;script&gt;", "&lt;a href=&quot;app:goto?client=1&quot;&gt;",
                                "&lt;img src=x&gt;", "x&amp;y", "&lt;b&gt;Директор", "ул. &lt;Тверская&gt;, 1"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(escaped))) << escaped;
    // The CR LF pair gives one <br>, not two, and the tag after it is still escaped: the break
    // comes from the page, not from markup in the value.
    EXPECT_TRUE(html.contains(QStringLiteral("Москва,<br>ул."))) << "a line break of an address stays one";
    EXPECT_FALSE(html.contains(QStringLiteral("href=\"app:")));
}

TEST(ContactPage, EmailValuesBecomeMailLinksOnly)
{
    struct Case {
        const char *value;
        const char *html;
    };
    // A list of two addresses gives two links with the comma kept between them. Text without an
    // address stays as it is, and so does "javascript:alert(1)@x", although it contains an @.
    const Case cases[] = {
        {"a@example.net, b@example.net",
         "<a href=\"mailto:a@example.net?subject=%D0%94%D0%BE%D0%B1%D1%80%D1%8B%D0%B9%20%D0%B4%D0%B5%D0%BD%D1%8C\">a@example.net</a>"
         ", <a href=\"mailto:b@example.net?subject=%D0%94%D0%BE%D0%B1%D1%80%D1%8B%D0%B9%20%D0%B4%D0%B5%D0%BD%D1%8C\">b@example.net</a>"},
        {"не указан", "не указан"},
        {"javascript:alert(1)@x", "javascript:alert(1)@x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ContactValueHtml(Line(0, QString(), QStringLiteral("EMAIL"), QString::fromUtf8(c.value))),
                  QString::fromUtf8(c.html));
    }
    // A quote inside an address cannot leave the attribute.
    const QString hostile = ContactValueHtml(Line(0, QString(), QStringLiteral("EMAIL"), QStringLiteral("x\"onclick=\"y@z")));
    // The sequence quote plus onclick in the result would mean that the value's own quote had
    // closed the href.
    EXPECT_FALSE(hostile.contains(QStringLiteral("\"onclick"))) << hostile.toStdString();
    // A value of type A is text even under an e-mail kind.
    EXPECT_EQ(ContactValueHtml(Line(0, QString(), QStringLiteral("EMAIL"), QStringLiteral("a@b.c"), QStringLiteral("A"))),
              QStringLiteral("a@b.c"));
}

TEST(ContactPage, SectionsColoursAndThePrintVersion)
{
    TContactClient c = Client();
    // No own contacts: the organisation's table says so, the first person group is group 0.
    c.Contacts = {Line(7, QStringLiteral("Сидорова Анна"), QStringLiteral("EMAIL"), QStringLiteral("s@example.net")),
                  Line(8, QStringLiteral("  "), QStringLiteral("PHONE"), QStringLiteral("123"))};
    const QString screen = BuildContactPage(c, {});
    // Both rows belong to persons, 7 and 8, so the organisation's table has only its "( нет )"
    // row. The person groups alternate in colour: group 0, Сидорова, gets #FFFFE0 and group 1 gets
    // #FFFFF0. Each has one contact, hence rowspan=1, and the name of two spaces counts as blank.
    EXPECT_TRUE(screen.contains(QStringLiteral("<td class=\"tdcont\" colspan=3 bgcolor=\"#FFFFF0\">( нет )</td>")));
    EXPECT_TRUE(screen.contains(QStringLiteral("<td class=\"tdcont\" bgcolor=\"#FFFFE0\" rowspan=1 width=40%>Сидорова Анна")));
    EXPECT_TRUE(screen.contains(QStringLiteral("<td class=\"tdcont\" bgcolor=\"#FFFFF0\" rowspan=1 width=40%>( нет )")))
        << "a blank person name";

    TContactPageOptions print;
    print.PrintVersion = true;
    const QString paper = BuildContactPage(c, print);
    // Looking for the attribute name rather than a colour covers both row colours at once.
    EXPECT_FALSE(paper.contains(QStringLiteral("bgcolor")));
    EXPECT_TRUE(paper.contains(QStringLiteral("Приложение&nbsp;№1&nbsp;к&nbsp;договору")));
    EXPECT_TRUE(paper.contains(QStringLiteral("Юридический адрес/Прописка")));
    EXPECT_TRUE(paper.contains(QStringLiteral("Почтовый адрес/Адрес установки")));
    EXPECT_TRUE(paper.contains(QStringLiteral("Абонент")));

    TContactPageOptions noRights;
    noRights.ShowContacts = noRights.ShowPersons = false;
    // With both sections off, neither their headings nor an address label may remain, though the
    // client still has a legal address and two contact rows.
    const QString bare = BuildContactPage(c, noRights);
    EXPECT_FALSE(bare.contains(QStringLiteral("Контакт")));
    EXPECT_FALSE(bare.contains(QStringLiteral("адрес")));

    // An id without Found gives the message; the default client with id 0 gives an empty string,
    // which is how the window shows that no client is selected.
    TContactClient gone;
    gone.ClientID = 9;
    EXPECT_TRUE(BuildContactPage(gone, {}).contains(QStringLiteral("Клиент не найден в БД")));
    EXPECT_EQ(BuildContactPage(TContactClient{}, {}), QString()) << "client 0 empties the page";
}

} // namespace
