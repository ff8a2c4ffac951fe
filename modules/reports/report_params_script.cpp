#include "reports/report_params_script.h"

QString TbvxReportParamsScript::RunMode() const
{
    switch (m_params.RunMode) {
    case TRunMode::rmDesign:
        return QStringLiteral("rmDesign");
    case TRunMode::rmCommon:
        return QStringLiteral("rmCommon");
    case TRunMode::rmContext:
        return QStringLiteral("rmContext");
    case TRunMode::rmBatch:
        return QStringLiteral("rmBatch");
    case TRunMode::rmTaskPrepare:
        return QStringLiteral("rmTaskPrepare");
    case TRunMode::rmTaskExecute:
        return QStringLiteral("rmTaskExecute");
    }
    return QString();
}

QString TbvxReportParamsScript::AsString(const QString &Name) const
{
    const int i = m_params.IndexOf(Name);
    return i < 0 ? QString() : m_params.Values(i);
}

bool TbvxReportParamsScript::SetAsString(const QString &Name, const QString &Value)
{
    try {
        m_params.SetAsString(Name, Value);
        return true;
    } catch (const EbvxReportParamError &) {
        return false;
    }
}

#include "moc_report_params_script.cpp"
