#include "stat_templates.h"

#include "statistics/data/search_templates.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QAction>
#include <QMenu>

#include <stdexcept>

namespace {

QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace

void FillStatTemplatesMenu(QMenu *AMenu, QAction *AAdd, const QString &AFrameId, const std::function<void(qint64)> &APick)
{
    AMenu->clear();
    AMenu->addAction(AAdd);
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    QList<TSearchTemplate> list;
    try {
        list = TSearchTemplates::List(db, AFrameId);
    } catch (const std::exception &) {
        return;
    }
    if (!list.isEmpty())
        AMenu->addSeparator();
    for (int i = 0; i < list.size() && i < 20; ++i) {
        QAction *a = AMenu->addAction(list[i].Name);
        a->setToolTip(list[i].Remark);
        const qint64 id = list[i].Id;
        QObject::connect(a, &QAction::triggered, AMenu, [APick, id] { APick(id); });
    }
}

qint64 SaveStatTemplate(QWidget *AParent, const QString &AFrameId, const QString &AName, const QString &ARemark,
                        const QString &AParams)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return 0;
    try {
        return TSearchTemplates::Save(db, AFrameId, AName, ARemark, AParams);
    } catch (const std::exception &e) {
        MsgError(AParent, ErrorText(e));
        return 0;
    }
}

QString StatTemplateParams(QWidget *AParent, qint64 ATemplateId)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return QString();
    try {
        const QString text = TSearchTemplates::Params(db, ATemplateId);
        if (text.isEmpty())
            MsgWarning(AParent, QStringLiteral("Шаблон не найден: возможно, он удалён"));
        return text;
    } catch (const std::exception &e) {
        MsgError(AParent, ErrorText(e));
        return QString();
    }
}
