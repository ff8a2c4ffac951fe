// The go-to buttons of the package manager's filters: the reference window of the filter's
// container, on the record chosen in its combo.
#include "packages/tar_pack_man_p.h"

#include "references/reference_frame.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/session.h"

#include <QComboBox>
#include <QStyle>
#include <QToolButton>

namespace TarPackManUi {

QPointer<TswDataForm> ShowReferenceOn(QWidget *AOwner, const QString &AContainer, const QString &AKeyField,
                                      const QVariant &AId)
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(AContainer) : nullptr;
    if (!c)
        return {};
    c->SQLCheckUp(true, false);
    TbuRecord at = nullptr;
    // "All" and "not set" open the reference on no row in particular.
    if (TbuField *key = c->FindField(AKeyField); key && AId.isValid() && !AId.isNull())
        for (int i = 0; i < c->Records()->RecordCount() && !at; ++i)
            if (key->GetAsInt64(c->Records()->At(i)) == AId.toLongLong())
                at = c->Records()->At(i);
    return ShowReference(AOwner, c, at);
}

QToolButton *GoToButton(QWidget *AParent, QComboBox *ACombo, const QString &AContainer, const QString &AKeyField)
{
    auto *b = new QToolButton(AParent);
    b->setObjectName(ACombo->objectName() + QStringLiteral("GoTo"));
    b->setIcon(AParent->style()->standardIcon(QStyle::SP_ArrowRight));
    b->setToolTip(QStringLiteral("Перейти в справочник"));
    b->setAutoRaise(true);
    QObject::connect(b, &QToolButton::clicked, ACombo, [AParent, ACombo, AContainer, AKeyField] {
        ShowReferenceOn(AParent, AContainer, AKeyField, ACombo->currentData());
    });
    return b;
}

} // namespace TarPackManUi
