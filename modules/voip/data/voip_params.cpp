// The global parameters the VoIP screens read (see the header).
#include "voip/data/voip_params.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

// Surrounding blanks are dropped first, so a blank parameter counts as empty. The ok flag tells a
// real 0 from text that is no number: " 125 " gives 125, "12a" throws.
qint64 TVoipParams::ServiceNamesContract(TbuDBConnection *DB)
{
    const QString v = DB->CallFunctionS(QStringLiteral("get_global_param(:a_param_code)"),
                                        QVariantList{QStringLiteral("31.SERVICE_NAMES")})
                          .trimmed();
    if (v.isEmpty())
        return 0;
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Значение глобального параметра 31.SERVICE_NAMES (\"%1\") не является номером договора")
                            .arg(v));
    return id;
}
