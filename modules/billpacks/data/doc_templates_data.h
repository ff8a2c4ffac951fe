#pragma once
// Document templates and their groups through the bvx_doc_templates routines
// (db/reports/0040_reports_doc_templates.sql), and the texts the template window builds.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class TbuDBConnection;

struct TDocTemplateGroup
{
    qint64 Id = 0, ParentId = 0;
    QString Name;
};

struct TDocTemplate
{
    qint64 Id = 0, GroupId = 0, ReportId = 0;
    QString Name, Ext, Remark, ReportName;
};

namespace TDocTemplatesData {

QList<TDocTemplateGroup> Groups(TbuDBConnection *ADB);
// The templates of a group (0: those in no group).
QList<TDocTemplate> Templates(TbuDBConnection *ADB, qint64 AGroupId);
qint64 SaveGroup(TbuDBConnection *ADB, const TDocTemplateGroup &AGroup);
void DeleteGroup(TbuDBConnection *ADB, qint64 AId);
// AWithin runs inside the template's unit with its id (its additional parameters).
qint64 SaveTemplate(TbuDBConnection *ADB, const TDocTemplate &ATemplate, const std::function<void(qint64)> &AWithin = {});
void DeleteTemplate(TbuDBConnection *ADB, qint64 AId);
// The body as the bytes of its file, whatever their code page.
QByteArray Body(TbuDBConnection *ADB, qint64 AId);
void SetBody(TbuDBConnection *ADB, qint64 AId, const QByteArray &ABytes);

// A body's text and how its bytes write it: a byte-order mark of UTF-8 or UTF-16, else UTF-8
// where the bytes are UTF-8 text, else the ANSI code page (CP1251). The text's lines end with
// "\n"; CrLf says the body's own lines ended with CR LF.
enum class TBodyEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Ansi };
struct TBodyText
{
    QString Text;
    TBodyEncoding Encoding = TBodyEncoding::Utf8;
    bool CrLf = false;
};
// Raises for bytes that are no text (a NUL outside UTF-16): such a body is kept, not edited.
TBodyText DecodeBody(const QByteArray &ABytes);
// The text written back as the body was; raises, naming them, when the code page lacks characters.
QByteArray EncodeBody(const QString &AText, const TBodyText &AAs);
QString EncodingName(TBodyEncoding AEncoding);
// The parameter codes a template may use (its own and those of any template), by code.
struct TParam
{
    QString Code, Remark;
};
QList<TParam> Params(TbuDBConnection *ADB, qint64 ATemplateId);

// Whether bytes are UTF-8 text (no NUL, every sequence whole).
bool IsUtf8Text(const QByteArray &ABytes);
// The file dialog's filter of a template with that extension.
QString FileFilter(const QString &AExt);
// What replaces the selection when a code is chosen: brackets kept as the selection had them,
// and both when nothing was selected.
QString ParamInsertion(const QString &ASelected, const QString &AChosen);
// The code inside a selection, for the picker to propose.
QString ParamOfSelection(const QString &ASelected);

} // namespace TDocTemplatesData
