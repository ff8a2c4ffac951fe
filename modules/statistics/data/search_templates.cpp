// Search templates (see the header).
#include "statistics/data/search_templates.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QRegularExpression>

// Keeps the search parameters of a page as named templates in the database. Parameter text passes
// through ToStored and hex on its way to the save routine, and through encode and FromStored on
// its way back. List brings the descriptive fields alone, so the text of a chosen template is read
// by its id with Params. Save and Delete each finish the connection's transaction themselves, by
// commit or by rollback and rethrow, so they belong outside a larger unit of work. Line and Value
// write and read single parameters of that text.
QList<TSearchTemplate> TSearchTemplates::List(TbuDBConnection *ADB, const QString &AFrameId)
{
    QList<TSearchTemplate> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select template_id, frame_id, name, coalesce(remark, ''), owner,"
                       " to_char(changed_dt, 'YYYY-MM-DD HH24:MI:SS') from search_templates"
                       " where frame_id = :1 order by changed_dt desc, template_id desc"),
        TbuDBQueryOptions(), QVariantList{AFrameId});
    for (; !r->Eof(); r->Next()) {
        TSearchTemplate t;
        t.Id = r->GetAsInteger(0);
        t.FrameId = r->GetAsString(1);
        t.Name = r->GetAsString(2);
        t.Remark = r->GetAsString(3);
        t.Owner = r->GetAsString(4);
        // This format must stay in step with the to_char mask in the select; a null date fails to
        // parse and leaves Changed invalid.
        t.Changed = QDateTime::fromString(r->GetAsString(5), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        out << t;
    }
    return out;
}

QString TSearchTemplates::Params(TbuDBConnection *ADB, qint64 ATemplateId)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select encode(rawdata, 'hex') from search_templates where template_id = :1"),
                    TbuDBQueryOptions(), QVariantList{ATemplateId});
    // A deleted template and one with null data give the same null string, so a caller can't tell
    // them apart here.
    if (r->Eof() || r->IsNull(0))
        return QString();
    return FromStored(QByteArray::fromHex(r->GetAsString(0).toLatin1()));
}

qint64 TSearchTemplates::Save(TbuDBConnection *ADB, const QString &AFrameId, const QString &AName,
                              const QString &ARemark, const QString &AParams)
{
    try {
        const qint64 id = ADB->Select(QStringLiteral("select bvx_stat.save_template(:1, :2, :3, decode(:4, 'hex'))"),
                                      QVariantList{AFrameId, AName.trimmed(), ARemark.trimmed(),
                                                   QString::fromLatin1(ToStored(AParams).toHex())})
                              .toLongLong();
        ADB->Commit();
        return id;
    } catch (...) {
        // The failure may have left no transaction open, so this is asked first; the first error
        // then goes on to the caller.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

void TSearchTemplates::Delete(TbuDBConnection *ADB, qint64 ATemplateId)
{
    try {
        ADB->Execute(QStringLiteral("call bvx_stat.delete_template(:1)"), QVariantList{ATemplateId},
                     TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QString TSearchTemplates::DefaultName(const QList<TSearchTemplate> &AExisting)
{
    // Anchored at both ends, so "Шаблон 5 новый" does not count. Gaps are not filled: names with 2
    // and 7 give 8, and an empty list gives 1.
    static const QRegularExpression re(QStringLiteral("^Шаблон (\\d+)$"));
    qint64 top = 0;
    for (const TSearchTemplate &t : AExisting) {
        const QRegularExpressionMatch m = re.match(t.Name);
        if (m.hasMatch())
            top = qMax(top, m.captured(1).toLongLong());
    }
    return QStringLiteral("Шаблон %1").arg(top + 1);
}

QString TSearchTemplates::Value(const QString &AParams, const QString &AName)
{
    for (const QString &line : AParams.split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r'))
            l.chop(1);
        const int eq = l.indexOf(u'=');
        // A line without a name ("=x") is skipped, and "A=b=c" gives "b=c".
        if (eq > 0 && l.left(eq).compare(AName, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    return QString();
}

QString TSearchTemplates::Line(const QString &AName, const QString &AValue)
{
    QString v = AValue;
    // A value is one line: line breaks inside it become blanks.
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    return AName + u'=' + v + QStringLiteral("\r\n");
}

QByteArray TSearchTemplates::ToStored(const QString &AText)
{
    QByteArray out;
    out.reserve(AText.size() * 2);
    for (const QChar c : AText) {
        // The low byte goes first whatever the host's byte order: "Ш" (U+0428) becomes 28 04. A
        // surrogate pair passes as its two units.
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QString TSearchTemplates::FromStored(const QByteArray &AData)
{
    QString out;
    out.reserve(AData.size() / 2);
    for (int i = 0; i + 1 < AData.size(); i += 2)
        out.append(QChar(char16_t(quint8(AData[i]) | (quint8(AData[i + 1]) << 8))));
    return out;
}
