#pragma once
// The telephony server of the debtor dialling job as the tests play it: it takes the call files
// of a spool folder, "dials" each one and moves it into the folder "done" with its status and
// duration lines added, as the real server leaves its answered call files.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace bvxtest {

class TTelephonySim
{
public:
    explicit TTelephonySim(QString AFolder) : FFolder(std::move(AFolder)) {}

    // The answer for a number: "Completed", "Expired" or "Failed"; Completed unless set.
    void SetAnswer(const QString &ANumber, const QString &AStatus, int ADuration = 0)
    {
        FAnswers.insert(ANumber, qMakePair(AStatus, ADuration));
    }
    // The call files waiting in the spool.
    QStringList Pending() const { return QDir(FFolder).entryList(QStringList{QStringLiteral("*.call")}, QDir::Files, QDir::Name); }
    // The text of a waiting call file.
    QString Text(const QString &AFile) const
    {
        QFile f(FFolder + u'/' + AFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Answers every waiting call; the numbers dialled, in file order.
    QStringList AnswerAll()
    {
        QStringList dialled;
        QDir().mkpath(FFolder + QStringLiteral("/done"));
        static const QRegularExpression channel(QStringLiteral("^Channel: .*/([^/\\n]+)$"), QRegularExpression::MultilineOption);
        for (const QString &name : Pending()) {
            QString text = Text(name);
            const QString number = channel.match(text).captured(1);
            dialled << number;
            const auto answer = FAnswers.value(number, qMakePair(QStringLiteral("Completed"), 30));
            text += QStringLiteral("Status: %1\nDuration: %2\n").arg(answer.first).arg(answer.second);
            QFile out(FFolder + QStringLiteral("/done/") + name);
            if (out.open(QIODevice::WriteOnly))
                out.write(text.toUtf8());
            out.close();
            QFile::remove(FFolder + u'/' + name);
        }
        return dialled;
    }

private:
    QString FFolder;
    QMap<QString, QPair<QString, int>> FAnswers;
};

} // namespace bvxtest
