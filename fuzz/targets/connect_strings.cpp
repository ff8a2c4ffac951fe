// Connection strings as a command line, the shared block or the settings hand them over: split,
// made again, decoded from base64, the command line's options read, and the database part
// turned into the server's connection parameters.
#include "fuzz_input.h"
#include "base/connection_string.h"
#include "base/ora_connection.h"
#include "ground/exceptions.h"
#include "oci/oci_service.h"
#include "session/connection_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const QString text = QString::fromUtf8(in.Part());
    QStringList args{QStringLiteral("bxClients")};
    for (const QByteArray &a : in.Rest().split('\n'))
        args << QString::fromUtf8(a);
    try {
        QString mode, database, user, password;
        ParseConnectionString(text, mode, database, user, password);
        const QString made = MakeConnectionString(mode, database, user, password);
        QString m2, d2, u2, p2;
        ParseConnectionString(made, m2, d2, u2, p2);
        // A string made of the parts gives the same parts back.
        if (!database.isEmpty() && !user.isEmpty() && (m2 != mode || d2 != database || u2 != user || p2 != password))
            __builtin_trap();
        DecodeConnectionString(EncodeConnectionString(text));
        DecodeConnectionString(text);
        PasswordlessConnectionString(text);
        ConnectionPasswordName(text);
        CommandLineConnectionString(args);
        CommandLineLoginPrompt(args, 0);
        CommandLinePasswordDescriptor(args);
        TbvxOraConnection c;
        c.SetDatabase(database);
        c.SetUser(user);
        c.SetParams(args.mid(1));
        EffectiveSslMode(c.ConnectParams());
    } catch (const Exception &) {
    }
    return 0;
}
