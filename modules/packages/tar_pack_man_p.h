#pragma once
// What the package manager's files share (tar_pack_man.cpp): not for use outside them.

#include "ui/data_form.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <exception>

class QComboBox;
class QToolButton;

namespace TarPackManUi {

// The server's message without the routine's context lines.
QString ErrorText(const std::exception &E);

// The reference window of the container on the record whose key is AId (none when AId is not
// a value, or no record has it).
QPointer<TswDataForm> ShowReferenceOn(QWidget *AOwner, const QString &AContainer, const QString &AKeyField,
                                      const QVariant &AId);
// A filter's go-to button ("<combo's name>GoTo"): that window for the combo's value.
QToolButton *GoToButton(QWidget *AParent, QComboBox *ACombo, const QString &AContainer, const QString &AKeyField);

} // namespace TarPackManUi
