/*
 * Copies a row, given as a list of columns, into a container of its own and opens the history page
 * on it, plus a second page when the editor has a container of parameters. THistoryPages owns the
 * copy; the frame gets a plain pointer to it.
 */
#include "history_pages.h"

#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "containers/container_buffer.h"

#include <QTabWidget>

void AddHistoryPages(THistoryPages &APages, QObject *AOwner, QTabWidget *ATabs, const QString &ATable,
                     const QList<THistoryColumn> &AColumns, TEntityParamsEditor *AEditor)
{
    // A filled Row marks pages already added, so calling again does nothing; an early return
    // leaves it null and a later call can still add them.
    if (AColumns.isEmpty() || APages.Row)
        return;
    // A number key is saved when positive; a text key (a code) when not empty.
    const QVariant &Key = AColumns[0].Value;
    if (Key.typeId() == QMetaType::QString ? Key.toString().isEmpty() : Key.toLongLong() <= 0)
        return;
    APages.Row = std::make_unique<TbuDataContainer>(nullptr, ATable);
    TbuDataContainer *c = APages.Row.get();
    QVariantList values;
    for (const THistoryColumn &k : AColumns) {
        // The key is recognised by address, so k must stay a reference.
        TbuField *f = c->CreateField(k.Name, fkData, k.Type,
                                     &k == &AColumns[0] ? TbuFieldOptions(ffuPrimaryKey) : TbuFieldOptions(), k.Name);
        f->SetCaption(k.Caption);
        values << k.Value;
    }
    TbuRecord r = c->AddRecord(TbuValues(values.constData(), size_t(values.size())));
    APages.History = CreateChangeInfoFrame(AOwner, ATabs, c, r, {}, QString(), true);
    if (AEditor && AEditor->DefaultParamsContainer())
        APages.ParamsHistory = CreateParamsChangeInfoFrame(AOwner, ATabs, AEditor->DefaultParamsContainer()->Source(),
                                                           AColumns[0].Value.toString(), true);
}
