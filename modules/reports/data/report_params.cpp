/*
 * Keeps a run's named parameters as an ordered list of text pairs and converts them to numbers,
 * dates and flags when they are read. Lookups go through IndexOf, so a name matches in any letter
 * case, and the setters by name add one that is absent. The same list can be written as line-based
 * text and read back. RunMode and TaskParams steer the rest: a run in rmTaskExecute raises an
 * error for a missing parameter instead of using a default, works in a temporary folder of its own
 * task and links its mail to that task.
 */
#include "reports/data/report_params.h"

#include "base/mail.h"
#include "report/report_render.h"

#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>
#include <QRegularExpression>

namespace {

// An ASCII letter or underscore comes first, then letters, digits and underscores: "total_2"
// passes, "2total" and the empty name do not. With "=" kept out of names, the text form can be
// split at the first "=".
bool ValidName(const QString &Name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(Name).hasMatch();
}

[[noreturn]] void Missing(const QString &Name)
{
    throw EbvxReportParamError(QStringLiteral("Param \"%1\" is not exists").arg(Name));
}

} // namespace

void TbvxReportParams::Reset()
{
    ContextName.clear();
    ContextCode.clear();
    CurrentRecord.clear();
    SelectedRecords.clear();
    ExportFlag = false;
    CopiesQty = CopyNum = 0;
    m_params.clear();
    TaskParams.reset();
}

int TbvxReportParams::IndexOf(const QString &Name) const
{
    for (int i = 0; i < m_params.size(); ++i)
        if (m_params[i].first.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TbvxReportParams::Add(const QString &Name, const QString &Value)
{
    if (!ValidName(Name))
        throw EbvxReportParamError(QStringLiteral("Error param name: \"%1\"").arg(Name));
    if (Exists(Name))
        throw EbvxReportParamError(QStringLiteral("Param \"%1\" is already exists").arg(Name));
    m_params.append({Name, Value});
    return int(m_params.size()) - 1;
}

QString TbvxReportParams::AsString(const QString &Name) const
{
    const int i = IndexOf(Name);
    if (i < 0)
        Missing(Name);
    return m_params[i].second;
}

qint64 TbvxReportParams::AsInteger(const QString &Name) const
{
    bool ok = false;
    // A text that is not a whole 64-bit number gives 0, so "12.5" and "" both read as 0; a missing
    // name raises an error in AsString.
    const qint64 v = AsString(Name).toLongLong(&ok);
    return ok ? v : 0;
}

TrDecimal TbvxReportParams::AsDecimal(const QString &Name) const
{
    TrDecimal d;
    return TrDecimal::TryParse(AsString(Name), d) ? d : TrDecimal();
}

QDateTime TbvxReportParams::AsDate(const QString &Name) const
{
    return QDateTime::fromString(AsString(Name), Qt::ISODate);
}

void TbvxReportParams::SetAsString(const QString &Name, const QString &Value)
{
    const int i = IndexOf(Name);
    if (i < 0)
        Add(Name, Value);
    else
        m_params[i].second = Value;
}

void TbvxReportParams::SetAsDate(const QString &Name, const QDateTime &Value)
{
    SetAsString(Name, Value.isValid() ? Value.toString(Qt::ISODate) : QString());
}

QString TbvxReportParams::AsStringDef(const QString &Name, const QString &Default) const
{
    const int i = IndexOf(Name);
    if (i >= 0)
        return m_params[i].second;
    // AsIntegerDef and AsBooleanDef read through here, so they raise this error in rmTaskExecute
    // too. A parameter that exists but is empty returns its empty text, not Default.
    if (RunMode == TRunMode::rmTaskExecute)
        Missing(Name);
    return Default;
}

qint64 TbvxReportParams::AsIntegerDef(const QString &Name, qint64 Default) const
{
    bool ok = false;
    const qint64 v = AsStringDef(Name).toLongLong(&ok);
    return ok ? v : Default;
}

bool TbvxReportParams::AsBooleanDef(const QString &Name, bool Default) const
{
    // The exact text "1" is true and everything else false, so an empty stored value gives false
    // even when Default is true.
    return AsStringDef(Name, Default ? QStringLiteral("1") : QStringLiteral("0")) == QLatin1String("1");
}

namespace {

// A value keeps its line breaks in the one-line-per-parameter text: CR, LF and the backslash
// itself are written as \r, \n and \\; any other backslash reads as it stands.
QString EscapeLine(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\n')
            out += u"\\n";
        else
            out += c;
    }
    return out;
}

QString UnescapeLine(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        const QChar next = i + 1 < Text.size() ? Text[i + 1] : QChar();
        // The whole pair is consumed, so a stored backslash followed by n, written as \\n, comes
        // back as those two characters and not as a line feed.
        if (c == u'\\' && (next == u'\\' || next == u'r' || next == u'n')) {
            out += next == u'r' ? QChar(u'\r') : next == u'n' ? QChar(u'\n') : next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString TbvxReportParams::ParamsAsString() const
{
    QStringList lines;
    for (const auto &[n, v] : m_params)
        lines << EscapeLine(n) + QLatin1Char('=') + EscapeLine(v);
    return lines.join(QLatin1Char('\n'));
}

void TbvxReportParams::SetParamsAsString(const QString &Text)
{
    m_params.clear();
    for (QString line : Text.split(QLatin1Char('\n'))) {
        // Text with CRLF line ends loses its CR here; a CR inside a value was written as \r and is
        // not touched.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // "a=b=c" gives the name a and the value "b=c"; a line without "=" gives an empty value.
        // Of two equal names, lookups find the first.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        m_params.append({UnescapeLine(eq < 0 ? line : line.left(eq)), eq < 0 ? QString() : UnescapeLine(line.mid(eq + 1))});
    }
}

namespace {
// A folder of the user's alone: made 0700, refused when it is a link or another user's.
bool PrivateFolder(const QString &Dir)
{
    const QFileInfo before(Dir);
    // The link test comes before exists(), which follows links: a link to a missing target would
    // otherwise look like an absent folder.
    if (before.isSymLink())
        return false;
    if (!before.exists() && !QDir().mkpath(Dir))
        return false;
    // A new QFileInfo is needed, because the first one may have cached the state from before
    // mkpath.
    const QFileInfo info(Dir);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid())
        return false;
    return QFile::setPermissions(Dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                          QFile::WriteUser | QFile::ExeUser);
}
} // namespace

QString TbvxReportParams::GetTempFolder() const
{
    // Not the shared temporary folder: its names are guessable and other users may plant files
    // or links there. The user's runtime folder is private already; ours inside it too.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/brovix-%1").arg(::getuid());
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    dir += QStringLiteral("/brovix-reports");
    if (RunMode == TRunMode::rmTaskExecute && TaskParams)
        dir += QLatin1Char('/') + QString::number(TaskParams->TaskID);
    // The parent is checked first, since mkpath on the inner folder would create both. For task 42
    // the pair is brovix-reports and brovix-reports/42.
    if (!PrivateFolder(QFileInfo(dir).path()) || !PrivateFolder(dir))
        throw EbvxReportParamError(QStringLiteral("Папка для временных файлов отчёта \"%1\" недоступна или не принадлежит пользователю").arg(dir));
    return dir;
}

qint32 TbvxReportParams::PostMail(TbuDBConnection &Db, const TbvxMail &Mail, TbvxMailQueueParams *Params) const
{
    const bool task = RunMode == TRunMode::rmTaskExecute && TaskParams;
    if (task && Params) {
        Params->IsDebug = Params->IsDebug || TaskParams->IsDebug;
        if (Params->Remark.isEmpty())
            Params->Remark = QStringLiteral("Сгенерировано по заданию #%1;%2").arg(TaskParams->TaskID).arg(TaskParams->TaskSeq);
    }
    // The link takes 32-bit ids: a task id past them is refused before anything is queued.
    if (task && TaskParams->TaskID > std::numeric_limits<qint32>::max())
        throw EbvxException(QStringLiteral("Номер задания %1 вне допустимого диапазона").arg(TaskParams->TaskID));
    // Queue commits by itself, so a failure after this line does not take the mail back; that is
    // why the id range is tested above.
    const qint32 id = Mail.Queue(Db, Params);
    if (task)
        TbvxMail::LinkTaskWithMail(Db, qint32(TaskParams->TaskID), TaskParams->TaskSeq, id);
    return id;
}

TbvxTaskParams::TbvxTaskParams() : Mail(std::make_unique<TbvxMail>()), MailQueueParams(std::make_unique<TbvxMailQueueParams>()) {}

TbvxTaskParams::~TbvxTaskParams() = default;

void TbvxTaskParams::CreateExportFilter(const QString &ClassName)
{
    if (ClassName.isEmpty())
        return;
    // An alias or another letter case is accepted, but the registered spelling is stored. When
    // nothing matches, the earlier choice is still in place as the error is raised.
    for (const TrExportFilter &f : ExportFilters())
        if (f.ClassName.compare(ClassName, Qt::CaseInsensitive) == 0 || f.Aliases.contains(ClassName, Qt::CaseInsensitive)) {
            ExportFilterClass = f.ClassName;
            return;
        }
    throw EbvxException(QStringLiteral("Export filter %1 not registered").arg(ClassName));
}
