/*
 * Picks one language's text out of values that hold several as JSON, and converts such values to
 * and from a memo with one "code:text" line per language. Extract and Localize work by a regular
 * expression per language, so objects embedded in longer text are replaced in place, while
 * JSONToMemo parses the whole value. Work on the languages starts with Enabled(), which checks the
 * switch and loads the langs container; with the feature off, texts come back unchanged and
 * look-ups come back empty.
 */
#include "session/multilanguage.h"
#include "session/rules_source.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/permissions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {

QString g_currentLang = QStringLiteral("Russian");
// Owns the compiled expressions. The langs rows hold plain pointers to them in regexp_link, so an
// expression must not go while a row still refers to it.
std::vector<std::unique_ptr<QRegularExpression>> g_patterns;

TbuDataContainer *Langs()
{
    TbuDatabase *db = FindRulesDatabase();
    return db ? db->FindContainer(QStringLiteral("langs")) : nullptr;
}

// The languages in their default order (priority).
template <typename F> void ForEachLang(TbuDataContainer *L, F f)
{
    TbuRecordSet *rs = L->Records();
    for (int i = 0; i < rs->Count(); ++i)
        f(rs->At(i));
}

QString LangValue(TbuDataContainer *L, TbuRecord R, QStringView AField)
{
    return L->FieldByName(AField)->AsString(R);
}

QString FindBy(QStringView AKey, const QString &AValue, QStringView AResult)
{
    // Enabled() must come first: it proves that langs exists and loads it, which is why Langs() is
    // used below without a null check.
    if (!TbvxMUD::Enabled())
        return QString();
    TbuDataContainer *l = Langs();
    TbuRecord r = nullptr;
    if (!l->Locate(l->FieldByName(AKey), AValue, r))
        return QString();
    return LangValue(l, r, AResult);
}

QRegularExpression *Pattern(const QString &ALang)
{
    if (!TbvxMUD::Enabled())
        return nullptr;
    TbuDataContainer *l = Langs();
    TbuRecord r = nullptr;
    if (!l->Locate(l->FieldByName(u"lc"), ALang, r))
        return nullptr;
    TbuField *link = l->FieldByName(u"regexp_link");
    if (auto *p = static_cast<QRegularExpression *>(link->AsPointer(r)))
        return p;
    const QString lc = LangValue(l, r, u"lc");
    // For "en" the text {"ru":"Da","en":"Yes"} matches from brace to brace and group 1 is Yes. The
    // group steps over backslash pairs, so an escaped quote does not end the text.
    auto p = std::make_unique<QRegularExpression>(QStringLiteral("{.*?\"") + QRegularExpression::escape(lc)
                                                      + QStringLiteral("\"\\s*:\\s*\"(([^\"\\\\]|\\\\.)*)\".*?}"),
                                                  QRegularExpression::CaseInsensitiveOption);
    link->SetAsPointer(r, p.get());
    g_patterns.push_back(std::move(p));
    return g_patterns.back().get();
}

// Puts group 1 in place of each match and keeps what lies between: Total {"en":"Sum"} USD becomes
// Total Sum USD.
QString ReplaceMatches(const QRegularExpression &P, const QString &AText)
{
    QString out;
    qsizetype from = 0;
    auto it = P.globalMatch(AText);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(AText).mid(from, m.capturedStart() - from);
        out += m.captured(1);
        from = m.capturedEnd();
    }
    out += QStringView(AText).mid(from);
    return out;
}

} // namespace

std::function<bool()> &TbvxMUD::LocalizableSwitch()
{
    static std::function<bool()> sw;
    return sw;
}

void TbvxMUD::Reset()
{
    if (TbuDataContainer *l = Langs()) {
        // The rows go before g_patterns is emptied, otherwise their regexp_link would point at
        // destroyed expressions.
        l->Clear();
        l->Invalidate();
    }
    g_patterns.clear();
}

bool TbvxMUD::Enabled()
{
    const auto &sw = LocalizableSwitch();
    if (!sw || !sw())
        return false;
    TbuDataContainer *l = Langs();
    if (!l)
        return false;
    l->SQLCheckUp(true, false, QString(), sqoDoNotNotify);
    return true;
}

QString TbvxMUD::GetCurrentLangCode()
{
    return Enabled() ? g_currentLang : QString();
}

void TbvxMUD::SetCurrentLangCode(const QString &ACode)
{
    g_currentLang = ACode;
}

QString TbvxMUD::LangCodeToLC(const QString &ACode)
{
    return FindBy(u"code", ACode, u"lc");
}

QString TbvxMUD::LangCodeToUC(const QString &ACode)
{
    return FindBy(u"code", ACode, u"uc");
}

QString TbvxMUD::Extract(const QString &ALang, const QString &AText)
{
    QRegularExpression *p = Pattern(ALang);
    // Empty means that no object in the text has this language; a hit gives the code as well, such
    // as en:Yes.
    if (!p || !p->match(AText).hasMatch())
        return QString();
    return ALang + u':' + ReplaceMatches(*p, AText);
}

QString TbvxMUD::Localize(const QString &ALang, const QString &AText)
{
    QRegularExpression *p = Pattern(ALang);
    if (!p)
        return AText;
    QString r = ReplaceMatches(*p, AText);
    // The escaped quote is turned back only if an object was replaced, so a plain text containing
    // a backslash and a quote stays as it was.
    if (r != AText)
        r.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return r;
}

QString TbvxMUD::LocalizeDef(const QString &AText)
{
    if (!Enabled())
        return AText;
    const QString lc = LangCodeToLC(g_currentLang);
    if (lc.isEmpty())
        return JSONToMemo(AText);
    QString r = Localize(lc, AText);
    TbuDataContainer *l = Langs();
    // An object without the current language is still in the text here and takes the first
    // language in priority order that it has. With "en" current, {"ru":"Da"} passes the first call
    // unchanged and becomes Da in this loop.
    ForEachLang(l, [&](TbuRecord R) {
        const QString other = LangValue(l, R, u"lc");
        if (other != lc)
            r = Localize(other, r);
    });
    return r;
}

QString TbvxMUD::JSONToMemo(const QString &AText)
{
    if (AText.isEmpty())
        return AText;
    const QJsonDocument doc = QJsonDocument::fromJson(AText.toUtf8());
    if (!doc.isObject() || !Enabled())
        return AText;
    const QJsonObject obj = doc.object();
    TbuDataContainer *l = Langs();
    QStringList lines;
    bool any = false;
    ForEachLang(l, [&](TbuRecord R) {
        const QString lc = LangValue(l, R, u"lc");
        QString line = lc + u':';
        // A language without a text still gets its line: with ru and en installed, {"en":"Yes"}
        // gives "ru:" and then "en:Yes".
        if (obj.contains(lc)) {
            const QJsonValue v = obj.value(lc);
            if (!v.isString())
                throw EbvxException(QStringLiteral("Invalid type of the text of language \"%1\"").arg(lc));
            line += v.toString();
            any = true;
        }
        lines << line;
    });
    return any ? lines.join(QStringLiteral("\r\n")) : AText;
}

QString TbvxMUD::MemoToJSON(const QString &AText)
{
    if (!Enabled())
        return AText;
    QList<QPair<QString, QString>> pairs;
    for (QString line : AText.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The first colon divides the line, so "en:Time: 5" keeps "Time: 5" as its text. Lines
        // without a colon are dropped.
        const qsizetype colon = line.indexOf(u':');
        if (colon >= 0)
            pairs.append({line.left(colon), line.mid(colon + 1)});
    }
    TbuDataContainer *l = Langs();
    QByteArray json = "{";
    bool any = false;
    ForEachLang(l, [&](TbuRecord R) {
        const QString lc = LangValue(l, R, u"lc");
        // Codes match in either case but are written as langs has them. Of several lines for one
        // language the first counts.
        for (const auto &p : pairs)
            if (p.first.compare(lc, Qt::CaseInsensitive) == 0) {
                QJsonObject one{{lc, p.second}};
                QByteArray member = QJsonDocument(one).toJson(QJsonDocument::Compact);
                if (any)
                    json += ',';
                // Serialising a one-member object does the escaping, and cutting its braces leaves
                // the bare member. Joining members by hand keeps the priority order, where a
                // QJsonObject would sort by key.
                json += member.mid(1, member.size() - 2);
                any = true;
                break;
            }
    });
    // No line named a known language, so the text is a plain value and must not become an empty
    // object.
    if (!any)
        return AText;
    return QString::fromUtf8(json + '}');
}
