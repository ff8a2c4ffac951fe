// The copied address text reaches the system clipboard of a GUI application.

#include "addresses/address.h"
#include "addresses/tests/address_fakes.h"
#include "ui/app_windows.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// Keeps the settings part of the fake and leaves the clipboard to the default.
class SettingsOnlyExchange : public IAddressExchange
{
public:
    QHash<QString, QString> Values;
    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) override
    {
        return Values.value(section + u'\\' + name, defaultValue);
    }
    void WriteString(const QString &section, const QString &name, const QString &value) override
    {
        Values.insert(section + u'\\' + name, value);
    }
};

TEST(AddressClipboard, FormattedTextGoesToTheSystemClipboard)
{
    SettingsOnlyExchange exchange;
    TbvxAddressServices services;
    services.Exchange = &exchange;
    TbvxAddressServicesScope scope(services);
    InstallAppWindows();

    QGuiApplication::clipboard()->setText(u"прежний текст"_qs);
    TbvxAddress::SaveToClipboard(u"12345"_qs, u"г. Москва, ул. Тверская, д.12"_qs);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"г. Москва, ул. Тверская, д.12"_qs);
    EXPECT_EQ(TbvxAddress::LoadFromClipboardStr(), u"12345"_qs);
}

} // namespace
