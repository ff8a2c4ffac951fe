/*
 * Checks how captions, hints and SQL names are chosen for containers and fields when several
 * sources could supply them. The tests add or clear one source at a time on the same objects, so
 * each expectation depends on the lines before it and their order matters. The view kind decides
 * which wording or SQL form is wanted, and XML nodes attached to an object can override its own
 * texts for one view.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

#include "base/xml_document.h"
#include "containers/captions.h"
#include "ground/codepage.h"

using namespace bvxcont;

TEST(Captions, TextHelpers)
{
    // A doubled ampersand stands for a literal one, a single one is removed even at the end of the
    // text, and an empty string stays empty.
    const std::pair<QString, QString> strip[] = {{QStringLiteral("&Save"), QStringLiteral("Save")},
                                                  {QStringLiteral("R&&D"), QStringLiteral("R&D")},
                                                  {QStringLiteral("End&"), QStringLiteral("End")},
                                                  {QString(), QString()}};
    for (const auto &[in, out] : strip)
        EXPECT_EQ(StripAccelerators(in), out) << in.toStdString();
    EXPECT_EQ(CaptionPlural(QStringLiteral("Клиенты|Клиент")), QStringLiteral("Клиенты"));
    EXPECT_EQ(CaptionSingular(QStringLiteral("Клиенты|Клиент")), QStringLiteral("Клиент"));
    // Without a bar the whole caption serves as the singular.
    EXPECT_EQ(CaptionSingular(QStringLiteral("Тарифы")), QStringLiteral("Тарифы"));
}

TEST(Captions, ContainerCaptionFallbacks)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("clients"), QStringLiteral("t_clients"));
    c->SetCaption(QStringLiteral("Клиенты|Клиент"));
    // A form uses the singular part and a grid the plural one, until a form caption is set and
    // replaces the singular.
    EXPECT_EQ(ResolveContainerCaption(c, vkForm), QStringLiteral("Клиент"));
    EXPECT_EQ(ResolveContainerCaption(c, vkGrid), QStringLiteral("Клиенты"));
    c->SetFormCaption(QStringLiteral("Карточка клиента"));
    EXPECT_EQ(ResolveContainerCaption(c, vkForm), QStringLiteral("Карточка клиента"));
    c->SetCaption(QString());
    // The form caption is not borrowed for a grid; with no caption left, the container's name is
    // used.
    EXPECT_EQ(ResolveContainerCaption(c, vkGrid), QStringLiteral("clients"));

    TbuXMLDocument doc("d", "1.0", "utf-8", true);
    TbuXMLNode *el = doc.Root()->AddChild(itElement, "container", QByteArray());
    TbuXMLNode *grid = el->AddChild(itElement, "view:grid", QByteArray());
    grid->AddAttr("caption", ToAnsi(QStringLiteral("Все клиенты")));
    // A second grid node, told apart by its id. A request without an id gets the node that has
    // none, and "SEL" finds "sel" because ids are matched without regard to case.
    TbuXMLNode *sel = el->AddChild(itElement, "view:grid", QByteArray());
    sel->AddAttr("id", "sel");
    sel->AddAttr("caption", "Selection");
    c->SetDOMNode(el);
    EXPECT_EQ(ResolveContainerCaption(c, vkGrid), QStringLiteral("Все клиенты"));
    EXPECT_EQ(ResolveContainerCaption(c, vkGrid, QStringLiteral("SEL")), QStringLiteral("Selection"));
    EXPECT_EQ(ResolveContainerCaption(c, vkNone), QStringLiteral("clients"));
}

TEST(Captions, FieldCaptionsHintsAndLookupFallbacks)
{
    TbuDatabase db;
    TbuDataContainer *tariffs = db.CreateContainer(QStringLiteral("tariffs"), QStringLiteral("t_tariffs"));
    tariffs->CreateField(QStringLiteral("tariff_id"), fkData, ftuInteger, ffuPrimaryKey);
    tariffs->CreateField(QStringLiteral("name"), fkData, ftuString)->SetCaption(QStringLiteral("&Тариф"));
    TbuDataContainer *clients = db.CreateContainer(QStringLiteral("clients"), QStringLiteral("t_clients"));
    TbuField *key = clients->CreateField(QStringLiteral("tariff_id"), fkData, ftuInteger);
    auto *lk = static_cast<TbuLookupField *>(clients->CreateField(QStringLiteral("tariff"), fkLookup, ftuString));
    lk->LookupSet(QStringLiteral("tariff_id"), QStringLiteral("tariffs"), QStringLiteral("tariff_id"),
                  QStringLiteral("name"), QString());
    clients->UpdateLookupFields();
    // No caption of its own: its key field's; that being empty too, the result field's.
    EXPECT_EQ(ResolveFieldCaption(lk, vkGrid, true), QStringLiteral("Тариф"));
    // The last argument decides whether the accelerator mark is stripped from the result.
    EXPECT_EQ(ResolveFieldCaption(lk, vkGrid, false), QStringLiteral("&Тариф"));
    key->SetCaption(QStringLiteral("Код тарифа"));
    EXPECT_EQ(ResolveFieldCaption(lk, vkGrid, true), QStringLiteral("Код тарифа"));
    lk->SetCaption(QStringLiteral("Тарифный план"));
    EXPECT_EQ(ResolveFieldCaption(lk, vkGrid, true), QStringLiteral("Тарифный план"));

    key->SetCaption(QStringLiteral("&Код"));
    // The last argument allows the caption, without its accelerator, to stand in for a missing
    // hint. A hint of the field's own takes precedence over it.
    EXPECT_EQ(ResolveFieldHint(key, vkGrid, false), QString());
    EXPECT_EQ(ResolveFieldHint(key, vkGrid, true), QStringLiteral("Код"));
    key->SetHint(QStringLiteral("Код по справочнику"));
    EXPECT_EQ(ResolveFieldHint(key, vkGrid, true), QStringLiteral("Код по справочнику"));

    // The callback may replace the resolved caption and here wins over the field's own "&Код". It
    // leaves other fields' captions untouched.
    db.OnGetFieldCaption = [](TbuDataContainer *, TbuField *f, QString &caption) {
        if (f->Name() == QLatin1String("tariff_id"))
            caption = QStringLiteral("Переименовано");
    };
    EXPECT_EQ(ResolveFieldCaption(key, vkForm, true), QStringLiteral("Переименовано"));

    TbuXMLDocument doc("d", "1.0", "utf-8", true);
    TbuXMLNode *el = doc.Root()->AddChild(itElement, "field", QByteArray());
    // Supplies a hint for the form view alone, so the grid still gets the one set on the field.
    el->AddChild(itElement, "view:form", QByteArray())->AddAttr("hint", "Form hint");
    key->SetDOMNode(el);
    EXPECT_EQ(ResolveFieldHint(key, vkForm, false), QStringLiteral("Form hint"));
    EXPECT_EQ(ResolveFieldHint(key, vkGrid, false), QStringLiteral("Код по справочнику"));
}

TEST(Captions, SQLReferences)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    c.SetRefName(QStringLiteral("t_clients"));
    // The last argument is the column name, which is what SQL references use instead of the field
    // name "code".
    TbuField *f = c.CreateField(QStringLiteral("code"), fkData, ftuString, {}, QStringLiteral("cl_code"));
    EXPECT_EQ(SQLTableRef(&c, vkGrid), QStringLiteral("t_clients"));
    EXPECT_EQ(SQLFieldRef(f, vkReferenceForm), QStringLiteral("t_clients.cl_code"));
    c.SetAlias(QStringLiteral("cl"));
    // A grid reference pairs the table with its alias, as a FROM clause needs, while a form
    // reference is the alias alone. Column references switch to the alias as well once it is set.
    EXPECT_EQ(SQLTableRef(&c, vkGrid), QStringLiteral("t_clients cl"));
    EXPECT_EQ(SQLTableRef(&c, vkForm), QStringLiteral("cl"));
    EXPECT_EQ(SQLFieldRef(f, vkReferenceForm), QStringLiteral("cl.cl_code"));
    EXPECT_EQ(SQLFieldRef(f, vkGrid), QStringLiteral("t_clients cl"));
}
