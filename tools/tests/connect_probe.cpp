// bxConnectProbe: logs in to a Brovix database through the programs' connection layer and prints
// the value of one query, for the installation's test. The [server] keys of brovix.ini come as
// KEY=VALUE arguments (sslmode, sslrootcert, port), the password on standard input.
//   bxConnectProbe HOST/DBNAME USER SQL [KEY=VALUE ...]
#include "base/ora_connection.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bxConnectProbe HOST/DBNAME USER SQL [KEY=VALUE ...]\n");
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    TbvxOraConnection c;
    c.SetDatabase(QString::fromLocal8Bit(argv[1]));
    c.SetUser(QString::fromLocal8Bit(argv[2]));
    c.SetPassword(password);
    c.SetLoginPrompt(lmNone);
    c.SetParamValue(QStringLiteral("login_timeout"), QStringLiteral("10"));
    for (int i = 4; i < argc; ++i) {
        const QString kv = QString::fromLocal8Bit(argv[i]);
        const int eq = kv.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            std::fprintf(stderr, "bxConnectProbe: %s is not KEY=VALUE\n", argv[i]);
            return 2;
        }
        c.SetParamValue(kv.left(eq), kv.mid(eq + 1));
    }
    try {
        c.Connect();
        if (!c.Connected()) {
            std::fprintf(stderr, "bxConnectProbe: not connected\n");
            return 1;
        }
        const QVariant v = c.Select(QString::fromLocal8Bit(argv[3]), static_cast<TbuBindVariables *>(nullptr));
        std::printf("%s\n", v.toString().toUtf8().constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
