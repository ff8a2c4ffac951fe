// The generic import dialog's database calls (see the header).
#include "imports/data/import_data.h"

#include "imports/data/import_db_p.h"

#include "base/xml_document.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "ground/exceptions.h"

#include <QRegularExpression>

using namespace bvximp;

namespace {

// A table or column name the code gave, checked and quoted: never text of a file or a user.
QString Ident(const QString &AName)
{
    // Lets through a plain name or two joined by one dot, such as schema.table. Names cannot be
    // bound as parameters, so they go into the statement's text, and this check with the quoting
    // below decides what may get there.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    if (!plain.match(AName).hasMatch())
        throw EbvxException(QStringLiteral("Недопустимое имя для импорта: \"%1\"").arg(AName));
    // PostgreSQL folds unquoted names to lower case but takes quoted ones as written, hence the
    // lowering before the quotes: Bvx.Files becomes "bvx"."files".
    QStringList parts = AName.toLower().split(u'.');
    for (QString &p : parts)
        p = u'"' + p + u'"';
    return parts.join(u'.');
}

} // namespace

// Captions and hints are optional and, when asked for, are appended in step with the returned
// fields, so the same index serves all three. The lists are not cleared first, so pass empty ones.
// A null container gives no fields.
QList<TImportTargetField> TImportData::ContainerFields(const TbuDataContainer *AContainer, QStringList *ACaptions,
                                                      QStringList *AHints)
{
    QList<TImportTargetField> r;
    if (!AContainer)
        return r;
    const TbuFieldList *fields = AContainer->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        const TbuField *f = fields->Items(i);
        TImportFieldType type;
        switch (f->DataType()) {
        case ftuString:
        case ftuChar:
        case ftuWideString:
            type = TImportFieldType::String;
            break;
        case ftuCurrency:
            type = TImportFieldType::Currency;
            break;
        case ftuFloat:
            type = TImportFieldType::Decimal;
            break;
        case ftuInteger:
        case ftuInt64:
            type = TImportFieldType::Integer;
            break;
        case ftuBoolean:
            type = TImportFieldType::Boolean;
            break;
        case ftuDate:
            type = TImportFieldType::Date;
            break;
        case ftuTime:
        case ftuDateTime:
            type = TImportFieldType::DateTime;
            break;
        default:
            // This continues the for loop, not the switch: a field of another type is left out of
            // the fields, the captions and the hints alike.
            continue;
        }
        // Only strings carry a length, and a negative maximum is raised to 0.
        r << TImportTargetField{f->Name(), type, type == TImportFieldType::String ? std::max(0, f->MaxSize()) : 0};
        if (ACaptions)
            *ACaptions << f->Caption();
        if (AHints)
            *AHints << f->Hint();
    }
    return r;
}

TImportData::TContainerImport TImportData::ReadContainerImport(const TbuXMLNode *ANode, const QList<TImportTargetField> &AFields)
{
    TContainerImport r;
    const TbuXMLNode *import = ANode ? ANode->FindElement("import", false) : nullptr;
    if (!import)
        return r;
    // Set as soon as the element exists, so a caller can tell "no import element" from one that
    // excludes every field.
    r.Present = true;
    r.FileLineNoField = QString::fromUtf8(import->AttrByName("lineno", QByteArray()));
    // The attribute lists field names separated by semicolons; they are compared exactly, case
    // included. Without the attribute all the given fields may be imported.
    const QStringList exclude = QString::fromUtf8(import->AttrByName("exclude", QByteArray())).split(u';', Qt::SkipEmptyParts);
    for (const TImportTargetField &f : AFields)
        if (!exclude.contains(f.Name))
            r.ImportFields << f.Name;
    return r;
}

// The template is found by table and name, not by its Id: saving under an existing name overwrites
// that template, and a new name creates another. The caller gets the id of the row that was
// written.
qint64 TImportData::SaveTemplate(TbuDBConnection *ADB, const QString &ATableName, const TImportTemplate &ATemplate)
{
    QJsonArray fields;
    int pos = 0;
    for (const TImportMapping &m : ATemplate.Fields) {
        QJsonObject o;
        o.insert(QStringLiteral("field_name"), m.FieldName);
        // Positions are numbered afresh from 1 in list order, which is the order ImportTemplates
        // reads them back in.
        o.insert(QStringLiteral("position"), ++pos);
        o.insert(QStringLiteral("is_checked"), m.Checked ? 1 : 0);
        if (!m.FileField.trimmed().isEmpty())
            o.insert(QStringLiteral("file_field"), m.FileField.trimmed());
        if (!m.Format.trimmed().isEmpty())
            o.insert(QStringLiteral("format"), m.Format.trimmed());
        // Empty settings are left out of the object, so their columns become null. Unlike the file
        // field and the format, the default value is not trimmed, since blanks may be part of it.
        if (!m.DefaultValue.isEmpty())
            o.insert(QStringLiteral("default_value"), m.DefaultValue);
        if (m.Position > 0)
            o.insert(QStringLiteral("start_pos"), m.Position);
        if (m.Width > 0)
            o.insert(QStringLiteral("width"), m.Width);
        fields.append(o);
    }
    const QString json = QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
    return Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("insert into import_templates (table_name, template_name, options) values (:1, :2, :3) "
                                    "on conflict (table_name, template_name) do update set options = excluded.options"),
                     QVariantList{ATableName, ATemplate.Name, OrNull(ATemplate.Options)}, TbuDBQueryOptions());
        // Read back by its key after the upsert, so the same statement finds the id whether the
        // row was inserted or updated.
        const qint64 id = ADB->Select(QStringLiteral("select import_template_id from import_templates where table_name = :1 "
                                                     "and template_name = :2"),
                                      QVariantList{ATableName, ATemplate.Name})
                              .toLongLong();
        // Rows of fields no longer offered stay with the template.
        ADB->Execute(QStringLiteral("delete from import_template_fields where import_template_id = :1 and field_name in "
                                    "(select f.field_name from json_to_recordset(cast(:2 as json)) f(field_name varchar))"),
                     QVariantList{id, json}, TbuDBQueryOptions());
        // The same JSON drives the delete above and this insert, so each field being saved first
        // loses its old row and then gets the new one. Both run in one unit with the upsert, so a
        // failure does not leave a template with half its fields.
        ADB->Execute(QStringLiteral("insert into import_template_fields (import_template_id, field_name, position, is_checked, "
                                    "file_field, format, default_value, start_pos, width) select :1, f.field_name, f.position, "
                                    "f.is_checked, f.file_field, f.format, f.default_value, f.start_pos, f.width "
                                    "from json_to_recordset(cast(:2 as json)) f(field_name varchar, position integer, "
                                    "is_checked smallint, file_field varchar, format varchar, default_value varchar, "
                                    "start_pos integer, width integer)"),
                     QVariantList{id, json}, TbuDBQueryOptions());
        return id;
    });
}

void TImportData::DeleteTemplate(TbuDBConnection *ADB, qint64 ATemplateId)
{
    Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("delete from import_templates where import_template_id = :1"), QVariantList{ATemplateId},
                     TbuDBQueryOptions());
    });
}

// The values go over as a JSON array of strings and the results come back as JSON text. Both ways
// out end the open transaction with a rollback, so do not call this in the middle of uncommitted
// work: that work would be lost.
QVariantList TImportData::ComputeValues(TbuDBConnection *ADB, const QString &AExpression, const QStringList &AValues)
{
    QVariantList out;
    const QString values = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(AValues)).toJson(QJsonDocument::Compact));
    QString text;
    try {
        text = ADB->Select(QStringLiteral("select bvx_import.eval_format(:1, cast(:2 as json))"), QVariantList{AExpression, values})
                   .toString();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    // The routine made the transaction read-only: end it before anything writes.
    if (ADB->InTransaction())
        ADB->Rollback();
    // A JSON null becomes an invalid QVariant, which keeps "no value" distinct from an empty
    // string.
    for (const QJsonValue &v : QJsonDocument::fromJson(text.toUtf8()).array())
        out << (v.isNull() ? QVariant() : QVariant(v.toString()));
    return out;
}

qint64 TImportData::InsertRecords(TbuDBConnection *ADB, const QString &ATableName, const QStringList &AFields,
                                  const QList<QVariantMap> &ARecords)
{
    // With no records or no fields nothing is sent to the database, and the table name is not even
    // checked.
    if (ARecords.isEmpty() || AFields.isEmpty())
        return 0;
    const QString table = Ident(ATableName);
    QStringList cols;
    for (const QString &f : AFields)
        cols << Ident(f);
    const QString list = cols.join(QStringLiteral(", "));
    Unit(ADB, [&] {
        // The null::table argument lends the rows the table's own column types, so PostgreSQL
        // converts the values. Columns outside AFields take their defaults, while a listed column
        // that a record lacks is inserted as null.
        ADB->Execute(QStringLiteral("insert into %1 (%2) select %2 from json_populate_recordset(null::%1, cast(:1 as json))")
                         .arg(table, list),
                     QVariantList{LinesJson(ARecords)}, TbuDBQueryOptions());
    });
    // The count of records sent, reached only when the insert has not thrown.
    return ARecords.size();
}
