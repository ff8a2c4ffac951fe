// Joins of a container's own select: placed after its table in a select of the fields from it,
// where the joined fields read the join's columns; any other select keeps the fields' names.
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"

namespace {

// A container whose field "__cpX" can be read in two ways: by its own subquery, or from a column
// of the lateral join. Template cases take a fresh object, because Select changes the container's
// node.
struct Wires
{
    // Declared before the container, whose initializer already calls it.
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("wires"), QStringLiteral("client_wires"));
    TbuXMLDocument doc{"d", "1.0", "UTF-8", true};
    Wires()
    {
        c->SetAlias(QStringLiteral("cw"));
        c->CreateField(QStringLiteral("wire_id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("wire_id"));
        c->CreateField(QStringLiteral("__cpX"), fkData, ftuString, {}, QStringLiteral("(select cw.wire_id || 'c')"));
        // The map tells which join column replaces the field's own expression once the join is in
        // the query.
        c->SetSQLSelectJoins(QStringLiteral(" left join lateral (select 'joined' v0) x on true"),
                             {{QStringLiteral("__cpX"), QStringLiteral("x.v0")}});
    }
    // Stores the template as the container's sql:select text and returns the query built from it.
    QString Select(const char *Template)
    {
        TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
        node->AddChild(itElement, "sql:select", Template);
        c->SetDOMNode(node);
        return c->SQLGetSelectQuery(QString(), true, false);
    }
};

// The two possible shapes: the field read from the join, and below it the field computed by its
// subquery with no join present.
const QString kJoined = QStringLiteral("select cw.wire_id, x.v0 \"__cpX\" from client_wires cw left join lateral "
                                       "(select 'joined' v0) x on true");
const QString kCells = QStringLiteral("select cw.wire_id, (select cw.wire_id || 'c') \"__cpX\" from client_wires cw");

} // namespace

// Joins go in only when the field list is selected directly from the container's table alone. A
// second table, a union or an extra alias falls back to the subquery form.
TEST(SelectJoins, GoAfterTheTableOfASelectOfTheFieldsFromItOnly)
{
    {
        Wires w;
        EXPECT_EQ(w.c->SQLGetSelectQuery(QString(), true, false).simplified().toStdString(), kJoined.toStdString());
        // A bare field list has no "from" to carry the join, so x.v0 would refer to nothing.
        EXPECT_EQ(w.c->SQLGetSelectFields(0).toStdString(), QStringLiteral("cw.wire_id, (select cw.wire_id || 'c') \"__cpX\"").toStdString()) << "the bare list";
    }
    const struct
    {
        const char *Template;
        QString Expected;
    } cases[] = {
        {"select %select-fields% from %from-table% %where-where%", kJoined + u" %where-where%"_qs},
        {"select * from (select %select-fields%\n         from %from-table%) s", u"select * from ("_qs + kJoined + u") s"_qs},
        {"select %select-fields% from sources s, %from-table% where s.id = cw.source_id",
         u"select cw.wire_id, (select cw.wire_id || 'c') \"__cpX\" from sources s, client_wires cw where s.id = cw.source_id"_qs},
        {"select %select-fields% from %from-table% union all select %select-fields% from %from-table%",
         kCells + u" union all "_qs + kCells},
        {"select count(*) n from %from-table%", u"select count(*) n from client_wires cw"_qs},
        {"select %select-fields% from %from-table% w2 where w2.wire_id > 0",
         kCells + u" w2 where w2.wire_id > 0"_qs},
        {"select %select-fields% from %from-table%\n order by 1", kJoined + u" order by 1"_qs},
    };
    for (const auto &t : cases) {
        Wires w;
        // simplified() turns line breaks and runs of spaces into single spaces, so the comparison
        // ignores the template's layout.
        EXPECT_EQ(w.Select(t.Template).simplified().toStdString(), t.Expected.toStdString()) << t.Template;
    }
    Wires w;
    // A column map without join text is ignored, since no x would be there to read from.
    w.c->SetSQLSelectJoins(QString(), {{QStringLiteral("__cpX"), QStringLiteral("x.v0")}});
    EXPECT_EQ(w.c->SQLGetSelectQuery(QString(), true, false).simplified().toStdString(), kCells.toStdString()) << "no joins, no columns";
}
