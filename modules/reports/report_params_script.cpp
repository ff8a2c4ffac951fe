/*
 * Lets a template's script read and write the run's parameters, turning the set's exceptions into
 * script errors or plain results. The typed reads and writes run inside Guard, while AsString and
 * SetAsString answer a missing or refused name with an empty text or false. Integers and decimals
 * cross as text, dates as script dates or null. The object only refers to the parameter set, so
 * the set must outlive it. SetBindings has to come before PostMail and the record calls, which
 * otherwise raise an error or give null.
 */
#include "reports/report_params_script.h"

#include "report/report_bindings.h"

#include "reports/data/report_object_bindings.h"

#include <QDateTime>
#include <QJSEngine>

#include <cmath>

// The set's errors reach the script as its errors, never as a crash of the run.
template <class F> auto TbvxReportParamsScript::Guard(F Work) const -> decltype(Work())
{
    try {
        return Work();
    } catch (const Exception &e) {
        // Without an engine owning this object there is nobody to raise the error to, and the
        // caller gets just the empty result below.
        if (QJSEngine *engine = qjsEngine(this))
            engine->throwError(QJSValue::GenericError, e.Message());
        // throwError only marks the error as pending, so the C++ call still has to return: an
        // empty text, false, 0 or an undefined value, depending on what Work returns.
        return decltype(Work())();
    }
}

QJSValue TbvxReportParamsScript::PostMail(const QJSValue &Mail, const QJSValue &Params)
{
    return Guard([&] {
        if (!m_bindings)
            throw EbvxReportParamError(QStringLiteral("Письмо ставит в очередь только сценарий отчёта"));
        return PostScriptMail(*m_bindings, Mail, Params);
    });
}

QString TbvxReportParamsScript::Names(int I) const
{
    // The index is checked before the set is touched: with three parameters 0 to 2 pass, while -1
    // and 3 raise. Values and SetValues keep the same rule.
    return Guard([&] {
        if (I < 0 || I >= m_params.Count())
            throw EbvxReportParamError(QStringLiteral("Param index %1 out of range").arg(I));
        return m_params.Names(I);
    });
}

QString TbvxReportParamsScript::Values(int I) const
{
    return Guard([&] {
        if (I < 0 || I >= m_params.Count())
            throw EbvxReportParamError(QStringLiteral("Param index %1 out of range").arg(I));
        return m_params.Values(I);
    });
}

void TbvxReportParamsScript::SetValues(int I, const QString &Value)
{
    Guard([&] {
        if (I < 0 || I >= m_params.Count())
            throw EbvxReportParamError(QStringLiteral("Param index %1 out of range").arg(I));
        m_params.SetValues(I, Value);
        return 0;
    });
}

bool TbvxReportParamsScript::IsNull(const QString &Name) const { return Guard([&] { return m_params.IsNull(Name); }); }
void TbvxReportParamsScript::SetNull(const QString &Name) { Guard([&] { m_params.SetNull(Name); return 0; }); }

QString TbvxReportParamsScript::AsInteger(const QString &Name) const
{
    // The text keeps all 64 bits; 9007199254740993, for one, has no exact double.
    return Guard([&] { return QString::number(m_params.AsInteger(Name)); });
}

void TbvxReportParamsScript::SetAsInteger(const QString &Name, const QJSValue &Value)
{
    Guard([&] {
        qint64 v = 0;
        if (Value.isNumber()) {
            const double d = Value.toNumber();
            // Comparing with the truncated value refuses 2.5 and also NaN, which equals nothing.
            // The bound of 2^53 refuses infinity and numbers so large that a double may already
            // have lost their last digit.
            if (d != std::trunc(d) || std::fabs(d) > 9007199254740992.0)
                throw EbvxReportParamError(QStringLiteral("Param \"%1\": %2 не целое число").arg(Name).arg(d));
            v = qint64(d);
        } else {
            bool ok = false;
            // Larger keys come as text, up to the qint64 range. " 42 " gives 42; an empty text,
            // "4.0" or an overflow leaves ok false and raises.
            v = Value.toString().trimmed().toLongLong(&ok);
            if (!ok)
                throw EbvxReportParamError(QStringLiteral("Param \"%1\": \"%2\" не целое число").arg(Name, Value.toString()));
        }
        m_params.SetAsInteger(Name, v);
        return 0;
    });
}

QString TbvxReportParamsScript::AsDecimal(const QString &Name) const
{
    return Guard([&] { return m_params.AsDecimal(Name).ToString(); });
}

void TbvxReportParamsScript::SetAsDecimal(const QString &Name, const QString &Value)
{
    Guard([&] {
        TrDecimal d;
        // Parsed before the set is touched, so an unreadable text leaves the stored value as it
        // was.
        if (!TrDecimal::TryParse(Value, d))
            throw EbvxReportParamError(QStringLiteral("Param \"%1\": \"%2\" не число").arg(Name, Value));
        m_params.SetAsDecimal(Name, d);
        return 0;
    });
}

bool TbvxReportParamsScript::AsBoolean(const QString &Name) const { return Guard([&] { return m_params.AsBoolean(Name); }); }
void TbvxReportParamsScript::SetAsBoolean(const QString &Name, bool Value)
{
    Guard([&] { m_params.SetAsBoolean(Name, Value); return 0; });
}

QJSValue TbvxReportParamsScript::AsDate(const QString &Name) const
{
    return Guard([&] {
        const QDateTime d = m_params.AsDate(Name);
        QJSEngine *engine = qjsEngine(this);
        // An empty date reaches the script as null rather than as an invalid Date object.
        return d.isValid() && engine ? engine->toScriptValue(d) : QJSValue(QJSValue::NullValue);
    });
}

void TbvxReportParamsScript::SetAsDate(const QString &Name, const QJSValue &Value)
{
    Guard([&] {
        // A zero or empty date leaves the value empty.
        m_params.SetAsDate(Name, Value.isDate() ? Value.toDateTime() : QDateTime());
        return 0;
    });
}

QString TbvxReportParamsScript::AsStringDef(const QString &Name, const QString &Default) const
{
    return Guard([&] { return m_params.AsStringDef(Name, Default); });
}

QString TbvxReportParamsScript::AsIntegerDef(const QString &Name, const QString &Default) const
{
    // A Default that is not a whole number counts as 0, since toLongLong gives 0 on failure.
    return Guard([&] { return QString::number(m_params.AsIntegerDef(Name, Default.toLongLong())); });
}

bool TbvxReportParamsScript::AsBooleanDef(const QString &Name, bool Default) const
{
    return Guard([&] { return m_params.AsBooleanDef(Name, Default); });
}

QString TbvxReportParamsScript::AsDecimalDef(const QString &Name, const QString &Default) const
{
    return Guard([&] {
        TrDecimal d;
        // An empty text stands in for an absent value, so absent, empty and unreadable all end in
        // the same failed parse. A good value comes back as TrDecimal writes it, Default exactly
        // as passed.
        return TrDecimal::TryParse(m_params.AsStringDef(Name, QString()).trimmed(), d) ? d.ToString() : Default;
    });
}

QJSValue TbvxReportParamsScript::AsDateDef(const QString &Name, const QJSValue &Default) const
{
    return Guard([&] {
        const QString text = m_params.AsStringDef(Name, QString());
        // The text is looked at first, so AsDate is asked only when there is something to read.
        const QDateTime d = text.isEmpty() ? QDateTime() : m_params.AsDate(Name);
        QJSEngine *engine = qjsEngine(this);
        if (!d.isValid() || !engine)
            return Default.isUndefined() ? QJSValue(QJSValue::NullValue) : Default;
        return engine->toScriptValue(d);
    });
}

QJSValue TbvxReportParamsScript::CurrentRecord() const
{
    if (!m_bindings)
        return QJSValue(QJSValue::NullValue);
    return m_bindings->CallGlobal(QStringLiteral("CurrentRecord"), m_bindings->Engine()->newArray());
}

QJSValue TbvxReportParamsScript::CurrentRecordSet() const
{
    if (!m_bindings)
        return QJSValue(QJSValue::NullValue);
    return m_bindings->CallGlobal(QStringLiteral("CurrentRecordset"), m_bindings->Engine()->newArray());
}

QJSValue TbvxReportParamsScript::SelectedRecords() const
{
    // The printed records are the selected ones when there are any.
    if (!m_bindings || m_params.SelectedRecords.isEmpty())
        return m_bindings ? m_bindings->Engine()->newArray() : QJSValue(QJSValue::NullValue);
    return CurrentRecordSet();
}

QString TbvxReportParamsScript::GetTempFolder() const { return Guard([&] { return m_params.GetTempFolder(); }); }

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
    // Reached only by a value outside the cases above; a new mode needs its own case or the script
    // sees an empty name.
    return QString();
}

QString TbvxReportParamsScript::AsString(const QString &Name) const
{
    const int i = m_params.IndexOf(Name);
    return i < 0 ? QString() : m_params.Values(i);
}

bool TbvxReportParamsScript::SetAsString(const QString &Name, const QString &Value)
{
    // A refused name becomes false here, with no script error raised, unlike in the typed setters.
    try {
        m_params.SetAsString(Name, Value);
        return true;
    } catch (const EbvxReportParamError &) {
        return false;
    }
}

#include "moc_report_params_script.cpp"
