#pragma once
// Feature switches of the installation and the server facts that go with them, read through the
// containers of the application data module and cached for the session. None of these classes is
// instantiated; the session resets them after every connect.
//
// A switch is on when its value is neither empty nor "0".

#include "session/rules_source.h"

#include <QString>

class TbuDatabase;
class TbuDataContainer;


class TbvxFeatures
{
public:
    TbvxFeatures() = delete;

    // Forgets the server's answers; "features" reloads on next use.
    static void Reset();
    // -1 when there is no such switch.
    static int GetFeatureVersion(const QString &FeatureName);
    // Empty when there is no such switch.
    static QString GetFeatureValue(const QString &FeatureName);
    static bool IsFeatureEnabled(const QString &FeatureName);
    // The number a server function without arguments answers (a version its module reports),
    // ADefault when the database has no such function; asked once and kept until Reset.
    static int ServerNumber(const QString &AFunction, int ADefault);
    static QString GetClientName();
    static bool ClientIsZentaris();
    static bool ClientIsOrvantel();
};

class TbvxObjectsFeatures
{
public:
    TbvxObjectsFeatures() = delete;

    // Empty when the object belongs to no feature.
    static QString ObjectFeature(const QString &ObjectName);
    static QString ContainerFeature(TbuDataContainer *Container);
    // True for an object of no feature, else whether its feature is on.
    static bool CheckObjectFeature(const QString &ObjectName);
    static bool CheckContainerFeature(TbuDataContainer *Container);
};

class TbvxSecure
{
public:
    TbvxSecure() = delete;

    static void Reset();
    static bool UsingVirtualOper();
    static bool IsVirtual();
    // -1 when the user is no virtual-operator user.
    static int GetCompanyID();
    static bool CanShowDeleted();
    // Sends nothing when Show equals the value sent last.
    static void SetShowDeleted(bool Show);
};

class TbvxDeprecated
{
public:
    TbvxDeprecated() = delete;

    static void Reset();
    // Errors answer False.
    static bool BCRowId();
    static bool ISTRowId();
    // Errors pass to the caller.
    static bool UseExtRegCall();
};
