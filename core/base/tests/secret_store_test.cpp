#include <gtest/gtest.h>

#include "base/secret_store.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

// A session bus that takes the connection and never answers: the store gives up at its time
// limit instead of hanging with the bus, and does not ask again.
TEST(KeychainSecretStore, AHungSessionBusCostsOneWaitAndNoSecret)
{
    QTemporaryDir dir;
    QLocalServer bus;
    ASSERT_TRUE(bus.listen(dir.filePath("bus")));
    QList<QLocalSocket *> held;
    QObject::connect(&bus, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *s = bus.nextPendingConnection())
            held << s;
    });
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.filePath("bus")).toUtf8());
    ASSERT_TRUE(TKeychainSecretStore::SessionBusPresent());

    TKeychainSecretStore store(QStringLiteral("brovix-test"), 300);
    EXPECT_FALSE(store.WriteSecret("k", "v"));
    EXPECT_TRUE(store.LastError().contains("did not answer in 300 ms")) << store.LastError().toStdString();

    TKeychainSecretStore another(QStringLiteral("brovix-test"), 300);
    QString secret = "stale";
    EXPECT_FALSE(another.ReadSecret("k", secret));
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_TRUE(another.LastError().contains("earlier")) << another.LastError().toStdString();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}
