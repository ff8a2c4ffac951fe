/*
 * Reads and saves document templates, their groups and their bodies, and converts a body between
 * file bytes and editable text. Saves and deletes go through database routines inside InUnit;
 * lists and bodies are read directly. For editing, Body gives bytes, DecodeBody turns them into
 * text plus a note of encoding and line ends, and EncodeBody needs that same note to write bytes
 * for SetBody. The remaining functions work on strings alone and touch no connection.
 */
#include "billpacks/data/doc_templates_data.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>

namespace {

// Runs AWork in a transaction of its own and returns its result once committed. Units do not nest:
// a second InUnit on the same connection would either refuse to start or roll back the outer one.
template <typename F> auto InUnit(TbuDBConnection *ADB, F &&AWork)
{
    // Refuses before touching the connection, since the rollback that follows would discard the
    // pending changes.
    if (ADB->InWriteTransaction())
        throw EbvxException(QStringLiteral("Операция не начата: есть незавершённая транзакция с изменениями. "
                                           "Сохраните или отмените их."));
    if (ADB->InTransaction())
        ADB->Rollback();
    ADB->StartTransaction();
    try {
        // A result is required, so work that has none returns 0.
        auto result = AWork();
        ADB->Commit();
        return result;
    } catch (...) {
        // The error may have ended the transaction already; the exception goes on to the caller
        // either way.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// The structures hold 0 for "none", the database holds null. The null carries the type qint64, so
// the bind keeps its integer type.
QVariant Id(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(QMetaType::fromType<qint64>()); }

} // namespace

QList<TDocTemplateGroup> TDocTemplatesData::Groups(TbuDBConnection *ADB)
{
    // The tree comes as a flat list in name order, where a child may stand before its parent;
    // ParentId 0 marks a top-level group. Code that builds the tree cannot count on the parent
    // being there first.
    QList<TDocTemplateGroup> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select doc_template_group_id, coalesce(parent_id, 0), name from doc_template_groups "
                       " order by name, doc_template_group_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TDocTemplateGroup{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsWString(2)};
    return out;
}

QList<TDocTemplate> TDocTemplatesData::Templates(TbuDBConnection *ADB, qint64 AGroupId)
{
    QList<TDocTemplate> out;
    // The column is coalesced to 0 before the comparison, so AGroupId 0 finds templates whose
    // group is null; a plain "= 0" would miss them.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select t.doc_template_id, coalesce(t.doc_template_group_id, 0), coalesce(t.report_id, 0), "
                       "       t.name, coalesce(t.ext, ''), coalesce(t.remark, ''), coalesce(r.name, '') "
                       "  from doc_templates t left join reports r on r.report_id = t.report_id "
                       " where coalesce(t.doc_template_group_id, 0) = :1 order by t.name, t.doc_template_id"),
        TbuDBQueryOptions(), QVariantList{AGroupId});
    for (; !r->Eof(); r->Next())
        out << TDocTemplate{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsWString(3),
                            r->GetAsWString(4), r->GetAsWString(5), r->GetAsWString(6)};
    return out;
}

// An Id of 0 reaches the routine as null, as does a ParentId of 0. The id it returns is the one to
// use afterwards.
qint64 TDocTemplatesData::SaveGroup(TbuDBConnection *ADB, const TDocTemplateGroup &AGroup)
{
    return InUnit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_doc_templates.save_group(:1, :2, :3)"),
                           QVariantList{Id(AGroup.Id), Id(AGroup.ParentId), AGroup.Name})
            .toLongLong();
    });
}

void TDocTemplatesData::DeleteGroup(TbuDBConnection *ADB, qint64 AId)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_doc_templates.delete_group(:1)"), QVariantList{AId}, TbuDBQueryOptions());
        return 0;
    });
}

qint64 TDocTemplatesData::SaveTemplate(TbuDBConnection *ADB, const TDocTemplate &ATemplate,
                                       const std::function<void(qint64)> &AWithin)
{
    return InUnit(ADB, [&] {
        const qint64 id = ADB->Select(QStringLiteral("select bvx_doc_templates.save_template(:1, :2, :3, :4, :5, :6)"),
                                      QVariantList{Id(ATemplate.Id), Id(ATemplate.GroupId), ATemplate.Name, ATemplate.Ext,
                                                   ATemplate.Remark, Id(ATemplate.ReportId)})
                              .toLongLong();
        // Runs before the commit, so an exception from AWithin undoes the template as well.
        // AWithin must work on the open transaction and not call functions here that start a unit,
        // such as SetBody.
        if (AWithin)
            AWithin(id);
        return id;
    });
}

void TDocTemplatesData::DeleteTemplate(TbuDBConnection *ADB, qint64 AId)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_doc_templates.delete_template(:1)"), QVariantList{AId},
                     TbuDBQueryOptions());
        return 0;
    });
}

QByteArray TDocTemplatesData::Body(TbuDBConnection *ADB, qint64 AId)
{
    // Hex keeps the bytes exactly as stored.
    const QVariant v = ADB->Select(
        QStringLiteral("select encode(coalesce(body, ''::bytea), 'hex') from doc_templates where doc_template_id = :1"),
        QVariantList{AId});
    // A null body was turned into empty bytes by the query, so it reads the same as an empty one.
    return QByteArray::fromHex(v.toString().toLatin1());
}

void TDocTemplatesData::SetBody(TbuDBConnection *ADB, qint64 AId, const QByteArray &ABytes)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_doc_templates.set_body(:1, decode(:2, 'hex'))"),
                     QVariantList{AId, QString::fromLatin1(ABytes.toHex())}, TbuDBQueryOptions());
        return 0;
    });
}

QString TDocTemplatesData::EncodingName(TBodyEncoding AEncoding)
{
    // There is no default label, which lets a compiler warn when an encoding is added and not
    // named here. Ansi leaves the switch and gets the name at the end.
    switch (AEncoding) {
    case TBodyEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TBodyEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 (BOM)");
    case TBodyEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case TBodyEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case TBodyEncoding::Ansi:
        break;
    }
    return QStringLiteral("Windows-1251");
}

TDocTemplatesData::TBodyText TDocTemplatesData::DecodeBody(const QByteArray &ABytes)
{
    TBodyText out;
    // Marks are tested before anything else, because the UTF-8 mark is itself valid UTF-8 and
    // would otherwise stay in the text as an invisible first character.
    if (ABytes.startsWith("\xEF\xBB\xBF")) {
        out.Encoding = TBodyEncoding::Utf8Bom;
        out.Text = QString::fromUtf8(ABytes.mid(3));
    } else if (ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF")) {
        const bool le = ABytes.startsWith("\xFF\xFE");
        out.Encoding = le ? TBodyEncoding::Utf16LE : TBodyEncoding::Utf16BE;
        QStringDecoder d(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        // The two bytes of the mark are cut off here; EncodeBody puts them back.
        out.Text = d(ABytes.mid(2));
    } else if (IsUtf8Text(ABytes)) {
        // Encoding stays at its default, Utf8. An empty or pure ASCII body lands here, so letters
        // added to it later are written as UTF-8.
        out.Text = QString::fromUtf8(ABytes);
    } else {
        // The last resort, since a single-byte code page gives no sign of being the wrong one. The
        // CP1251 bytes C4 E0 ("Да") come here: C4 opens a two-byte UTF-8 sequence that E0 cannot
        // continue.
        out.Encoding = TBodyEncoding::Ansi;
        out.Text = FromAnsi(ABytes);
    }
    // Tested on the decoded text, not on the bytes, because UTF-16 writes a plain "A" as 41 00 and
    // would fail a byte test.
    if (out.Text.contains(QChar(0)))
        throw EbvxException(QStringLiteral("Тело шаблона не является текстом: его можно сохранить в файл, но не "
                                           "изменить в редакторе"));
    // One CR LF is enough to set the flag, and EncodeBody then writes all line ends that way.
    out.CrLf = out.Text.contains(QStringLiteral("\r\n"));
    if (out.CrLf)
        out.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QByteArray TDocTemplatesData::EncodeBody(const QString &AText, const TBodyText &AAs)
{
    QString text = AText;
    // Pasted text may bring its own CR LF. Without this step the replacement below would turn
    // "\r\n" into "\r\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (AAs.CrLf)
        text.replace(u'\n', QStringLiteral("\r\n"));
    switch (AAs.Encoding) {
    case TBodyEncoding::Utf8:
        return text.toUtf8();
    case TBodyEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TBodyEncoding::Utf16LE:
    case TBodyEncoding::Utf16BE: {
        const bool le = AAs.Encoding == TBodyEncoding::Utf16LE;
        QStringEncoder e(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        // The encoder is created without the flag that writes a mark, so the mark is added by hand
        // in the matching byte order.
        return QByteArray(le ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(e(text));
    }
    case TBodyEncoding::Ansi:
        break;
    }
    // The code page lacks some letters: writing them as "?" would lose them.
    QString lacking;
    // Walks whole code points, so a character made of two UTF-16 units is tested and named as one.
    // The set keeps a repeated character from being tested or listed twice.
    QSet<char32_t> seen;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80 || seen.contains(c))
            continue;
        seen.insert(c);
        const QString one = QString::fromUcs4(&c, 1);
        // A character fits when it survives the trip to the code page and back unchanged; "é" does
        // not in CP1251.
        if (FromAnsi(ToAnsi(one)) != one)
            lacking += one;
    }
    // Raised after the whole text is checked, so one message lists what has to be replaced.
    if (!lacking.isEmpty())
        throw EbvxException(QStringLiteral("В кодировке шаблона (%1) нет символов: %2. Шаблон не сохранён")
                                .arg(EncodingName(AAs.Encoding), lacking));
    return ToAnsi(text);
}

QList<TDocTemplatesData::TParam> TDocTemplatesData::Params(TbuDBConnection *ADB, qint64 ATemplateId)
{
    QList<TParam> out;
    // A code can be linked both to this template and to any template (a null doc_template_id);
    // distinct makes it one row.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select distinct tp.templ_param_code, coalesce(tp.remark, '') "
                       "  from template_params tp join doc_template_params dtp on dtp.templ_param_code = tp.templ_param_code "
                       " where (dtp.doc_template_id = :1 or dtp.doc_template_id is null) "
                       // The editor picks for no print code: only the codes of any print code fit.
                       "   and dtp.doc_print_code is null "
                       " order by 1"),
        TbuDBQueryOptions(), QVariantList{ATemplateId});
    for (; !r->Eof(); r->Next())
        out << TParam{r->GetAsWString(0), r->GetAsWString(1)};
    return out;
}

bool TDocTemplatesData::IsUtf8Text(const QByteArray &ABytes)
{
    // NUL is valid UTF-8, so the decoder would let it through; it has to be ruled out first.
    if (ABytes.contains('\0'))
        return false;
    // Stateless makes a sequence cut off at the end an error. A stateful decoder would hold it
    // back and wait for more bytes.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Turning the result into a QString is what runs the decoder, so hasError means something only
    // after this line, though the text itself is not used.
    const QString s = d(ABytes);
    return !d.hasError();
}

QString TDocTemplatesData::FileFilter(const QString &AExt)
{
    if (AExt.isEmpty())
        return QStringLiteral("Все файлы (*.*)");
    // AExt is expected without a dot: "rtf" gives "Файлы RTF (*.rtf)" followed by the entry for
    // all files.
    return QStringLiteral("Файлы %1 (*.%2);;Все файлы (*.*)").arg(AExt.toUpper(), AExt);
}

QString TDocTemplatesData::ParamOfSelection(const QString &ASelected)
{
    // Takes off at most one bracket on each side, each on its own: "<CODE>", "<CODE" and "CODE"
    // all give "CODE".
    QString t = ASelected.trimmed();
    if (t.startsWith(u'<'))
        t.remove(0, 1);
    if (t.endsWith(u'>'))
        t.chop(1);
    return t;
}

QString TDocTemplatesData::ParamInsertion(const QString &ASelected, const QString &AChosen)
{
    const QString t = ASelected.trimmed();
    // Each side is decided separately. With NEW chosen, "<OLD" becomes "<NEW", "OLD" becomes "NEW"
    // and an empty selection becomes "<NEW>". Spaces around the selection are not carried over.
    const bool open = t.isEmpty() || t.startsWith(u'<');
    const bool close = t.isEmpty() || t.endsWith(u'>');
    return (open ? QStringLiteral("<") : QString()) + AChosen + (close ? QStringLiteral(">") : QString());
}
