#include "base/url_command.h"

#include "base/value_iterator.h"

void ParseURLCommand(const QString &s, TURLCommand &cmd)
{
    cmd.URL = s;
    cmd.Params.clear();
    cmd.Values.clear();
    QString query;
    if (!SplitByChar(s, u'?', u'"', cmd.Command, query))
        return;
    TStringValuesIterator it(query, u'&', u'"', {});
    while (it.MoveNext()) {
        QString name, value;
        SplitByChar(it.Current(), u'=', u'"', name, value);
        cmd.Params.append(name);
        cmd.Values.append(value);
    }
}
