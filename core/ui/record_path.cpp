/*
 * Climbs from a record through its parent field, collecting ancestors until a parent is null,
 * cannot be located or was already met. It then turns them into indented lines for the list.
 */
#include "ui/record_path.h"

#include "containers/data_container.h"
#include "containers/fields.h"

#include <QListWidget>
#include <QSet>

#include <vector>

QStringList RecordPathLines(TbuDataContainer *AContainer, TbuRecord ARecord, const QString &AIdField,
                            const QString &AParentField, const QString &ANameField)
{
    TbuField *idField = AContainer->FieldByName(AIdField);
    TbuField *parentField = AContainer->FieldByName(AParentField);
    TbuField *nameField = AContainer->FieldByName(ANameField);
    std::vector<TbuRecord> chain;
    // The start record counts as seen, so a record that is its own parent yields no lines at all.
    QSet<TbuRecord> seen{ARecord};
    TbuRecord rec = ARecord;
    while (!parentField->IsNull(rec)) {
        TbuRecord parent = nullptr;
        if (!AContainer->Locate(idField, parentField->GetAsVariant(rec), parent) || seen.contains(parent))
            break;
        seen.insert(parent);
        chain.push_back(parent);
        rec = parent;
    }
    QStringList lines;
    int level = 0;
    // The chain runs from the direct parent up, so it is read backwards: with parent P under root
    // G, G gets no blanks and P three.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it, ++level)
        lines.append(QStringLiteral("%1• %2").arg(QString(level * 3, u' '), nameField->GetDisplayText(*it, QString())));
    return lines;
}

void ShowRecordPath(QListWidget *AListBox, TbuDataContainer *AContainer, TbuRecord ARecord, const QString &AIdField,
                    const QString &AParentField, const QString &ANameField)
{
    AListBox->clear();
    const QStringList lines = RecordPathLines(AContainer, ARecord, AIdField, AParentField, ANameField);
    AListBox->addItems(lines);
    // Rows count from 0: three lines select row 2.
    if (!lines.isEmpty())
        AListBox->setCurrentRow(int(lines.size()) - 1);
}
