/*
 * Answers the designer's questions from the stored properties of a TrDataSetDef and the containers
 * of the database, without creating a component. The functions keep no state between calls:
 * TableName is looked up anew each time. A missing database is no error; the lists then come back
 * empty and the editor text falls back to what the definition holds or to kBlank.
 */
#include "reports/data/report_component_texts.h"

#include "containers/container_database.h"
#include "containers/data_container.h"

namespace {
const QString kBlank = QStringLiteral("select t.*\n  from t");
}

bool HasComponentEditor(const QString &ClassName)
{
    return ClassName == QLatin1String("TbvxContainerEx") || ClassName == QLatin1String("TbvxQuery") ||
           ClassName == QLatin1String("TbvxSinglePassQuery") || ClassName == QLatin1String("TbvxCommand");
}

QString ComponentEditorText(const TrDataSetDef &Def, TbuDatabase *Db)
{
    QString text;
    if (Def.ClassName == QLatin1String("TbvxCommand")) {
        text = Def.Props.value(QStringLiteral("Query"));
        if (text.trimmed().isEmpty())
            text = QStringLiteral("begin\n  -- input command here\nend;");
    } else {
        text = Def.Props.value(QStringLiteral("SQLSelect"));
        if (text.isEmpty() && Def.ClassName == QLatin1String("TbvxContainerEx") && Db) {
            if (TbuDataContainer *c = Db->FindContainer(Def.Props.value(QStringLiteral("TableName"))))
                text = c->SQLGetSelectQuery(QString(), true, false);
        }
    }
    // Also catches a container that was not found and a default select that came back blank, so
    // the editor does not open empty.
    if (text.trimmed().isEmpty())
        text = kBlank;
    return text;
}

QStringList ContainerFields(TbuDatabase *Db, const TrDataSetDef &Def)
{
    QStringList out;
    const QString table = Def.Props.value(QStringLiteral("TableName"));
    // A table that FindContainer does not know gives the same empty list.
    if (!Db || table.isEmpty())
        return out;
    if (TbuDataContainer *c = Db->FindContainer(table))
        for (int i = 0; i < c->Fields()->Count(); ++i)
            out.append(c->Fields()->Items(i)->Name());
    return out;
}

QStringList ContainerNames(TbuDatabase *Db)
{
    QStringList out;
    if (!Db)
        return out;
    for (int i = 0; i < Db->Count(); ++i) {
        const QString n = Db->Items(i)->Name();
        if (!n.startsWith(QLatin1String("frx_")))
            out.append(n);
    }
    return out;
}

