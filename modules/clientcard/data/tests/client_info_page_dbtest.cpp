// The lower blocks of the HTML client card written without a window: the values from the
// database reach the page escaped, e-mail addresses become mail links (not in the print
// version), and a collapsed block writes its title only.
#include "clientcard/data/client_info_page.h"

#include "client_data_session.h"

#include <gtest/gtest.h>

namespace {

using clientdata::Sql;

void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Sql(R"(
insert into parameter_types (param_code, param_category_id, name, value_type)
  select t.code, pc.param_category_id, t.name, 'C' from parameter_categories pc,
    (values ('PG_EMAIL', 'Почта'), ('PG_PHONE', 'Телефон <рабочий>')) as t(code, name)
  where pc.code = 'SYSTEM';
insert into clients (client_id, code, name, physical) values (761, 'P-761', 'Клиент', 0), (762, 'P-762', 'Без контактов', 0);
insert into client_contacts (client_id, param_code, value) values
  (761, 'PG_EMAIL', 'a@x.ru, <b>@y.ru'), (761, 'PG_PHONE', '<script>alert(1)</script>');
insert into contact_persons (person_id, client_id, last_name, position) values (771, 761, '<i>Смит</i>', 'Глава & Ко');
)");
}

class ClientInfoPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        page.Color = [](const QString &Key) { return u"#"_qs + Key; };
        W.SetMacro(u"SECTION_START_EXPANDED"_qs, u"[open $3]"_qs);
        W.SetMacro(u"SECTION_START_COLLAPSED"_qs, u"[closed $3]"_qs);
        W.SetMacro(u"SECTION_END"_qs, u"[end]"_qs);
    }
    QString Contacts(qint64 Client)
    {
        page.FClientID = Client;
        W.Clear();
        page.WriteContacts(W);
        return W.Text();
    }
    ClientDataSession session;
    TClientInfoPage page;
    THTMLWriter W;
};

TEST_F(ClientInfoPage, ContactsAreEscapedAndMailAddressesLinked)
{
    const QString html = Contacts(761);
    EXPECT_TRUE(html.startsWith(u"[open Контакты]"_qs)) << html.toStdString();
    EXPECT_TRUE(html.endsWith(u"[end]"_qs));
    EXPECT_TRUE(html.contains(u"&lt;script&gt;alert(1)&lt;/script&gt;"_qs));
    EXPECT_TRUE(html.contains(u"Телефон &lt;рабочий&gt;"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"app:contact_person.771\">&lt;i&gt;Смит&lt;/i&gt;</a><br>(Глава &amp; Ко)"_qs));
    EXPECT_TRUE(html.contains(u"<a href=\"mailto:a@x.ru?subject=Добрый%20день\">a@x.ru</a>"_qs));
    // Each piece of the address list is its own link, escaped; the separators stay text.
    EXPECT_TRUE(html.contains(u"</a>, <a href=\"mailto:&lt;b&gt;@y.ru?"_qs));
    EXPECT_FALSE(html.contains(u"<script"_qs));
    EXPECT_FALSE(html.contains(u"<i>"_qs));

    page.FPrintVersion = true;
    const QString print = Contacts(761);
    EXPECT_FALSE(print.contains(u"mailto:"_qs));
    EXPECT_TRUE(print.contains(u"a@x.ru, &lt;b&gt;@y.ru"_qs));
}

TEST_F(ClientInfoPage, WithoutContactsAndCollapsed)
{
    const QString html = Contacts(762);
    // The organisation's band and the persons' band say so, each a link to its editor.
    EXPECT_TRUE(html.contains(u"bgcolor=#CL_CONTACTS1><a href=\"app:client_contact.new\">( нет )</a></td>"_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"bgcolor=#CL_CONTACTS1><a href=\"app:contact_person.new\">( нет )</a></td>"_qs));
    EXPECT_FALSE(html.contains(u"mailto:"_qs));

    page.FLoaded = 0;
    page.FExpanded &= TItemTypes(~ItemBit(itContacts));
    EXPECT_EQ(Contacts(761), u"[closed Контакты]"_qs);
    EXPECT_FALSE(page.FLoaded & ItemBit(itContacts));
}

} // namespace
