/*
 * Copies a widget or action with the tree below it: Duplicate picks the parent, Copy builds the
 * copies from the top down, and a last pass moves references inside the tree. For each object,
 * Copy makes one of the same class name, writes its properties and names it, then goes on to
 * children, actions and layout. FCopies, the map from original to copy, ties the steps together:
 * actions, layouts and references are looked up there, so the objects they need must be copied
 * first.
 */
#include "ui/duplicator.h"

#include "ui/actions.h"
#include "ui/class_registry.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include <functional>

namespace {

using TMaker = std::function<QObject *(QObject *Parent)>;

template <class W>
TMaker WidgetMaker()
{
    return [](QObject *Parent) -> QObject * { return new W(qobject_cast<QWidget *>(Parent)); };
}

const std::map<QString, TMaker> &KnownClasses()
{
    static const std::map<QString, TMaker> known = {
        {"QWidget", WidgetMaker<QWidget>()},       {"QFrame", WidgetMaker<QFrame>()},
        {"QLabel", WidgetMaker<QLabel>()},         {"QLineEdit", WidgetMaker<QLineEdit>()},
        {"QPushButton", WidgetMaker<QPushButton>()}, {"QCheckBox", WidgetMaker<QCheckBox>()},
        {"QRadioButton", WidgetMaker<QRadioButton>()}, {"QComboBox", WidgetMaker<QComboBox>()},
        {"QGroupBox", WidgetMaker<QGroupBox>()},   {"QTextEdit", WidgetMaker<QTextEdit>()},
        {"QSpinBox", WidgetMaker<QSpinBox>()},
        {"QAction", [](QObject *Parent) -> QObject * { return new QAction(Parent); }},
        {"TbvxAction", [](QObject *Parent) -> QObject * { return new TbvxAction(Parent); }},
    };
    return known;
}

// The registry is asked first, so a class registered under the name of a common Qt widget replaces
// the built-in maker. Both look for the exact class name: a subclass with its own meta-object is
// not made as its base.
QObject *Make(const QMetaObject *Meta, QObject *Parent)
{
    const QString name = QString::fromLatin1(Meta->className());
    if (TbvxClassRegistry::IsRegistered(name)) {
        std::unique_ptr<QObject> made = TbvxClassRegistry::Create(name, qobject_cast<QWidget *>(Parent));
        if (!made->parent())
            made->setParent(Parent);
        return made.release(); // owned by Parent now
    }
    const auto it = KnownClasses().find(name);
    if (it == KnownClasses().end())
        throw EClassNotFound(name);
    return it->second(Parent);
}

// Decides which children Copy follows. A widget's layout is also its child, but Copy rebuilds it
// separately.
bool Copied(const QObject *O)
{
    return O->isWidgetType() || qobject_cast<const QAction *>(O);
}

// Target is expected to have Source's class, since properties found in Source's meta-object are
// written to it. The name is left out because UniqueName chooses it, and "visible" because Copy
// sets it last. A property that holds an object pointer still points to the original after this.
void CopyProperties(const QObject *Source, QObject *Target)
{
    const QMetaObject *meta = Source->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isWritable() || !p.isStored() || !p.isDesignable() || qstrcmp(p.name(), "objectName") == 0 ||
            qstrcmp(p.name(), "visible") == 0)
            continue;
        p.write(Target, p.read(Source));
    }
    for (const QByteArray &name : Source->dynamicPropertyNames())
        Target->setProperty(name.constData(), Source->property(name.constData()));
}

} // namespace

QString TDuplicator::UniqueName(const QString &Name, QObject *Owner)
{
    if (Name.isEmpty() || !Owner)
        return Name;
    auto taken = [&](const QString &n) {
        return Owner->objectName() == n || Owner->findChild<QObject *>(n) != nullptr;
    };
    if (!taken(Name))
        return Name;
    // The number is added to the whole name: with "Edit1" and "Edit11" taken, a copy of "Edit1"
    // becomes "Edit12".
    for (int i = 1;; ++i) {
        const QString candidate = Name + QString::number(i);
        if (!taken(candidate)) {
            FRefNames[Name] = candidate;
            return candidate;
        }
    }
}

QObject *TDuplicator::Copy(QObject *Source, QObject *Owner, QObject *ParentObject)
{
    QObject *copy = Make(Source->metaObject(), ParentObject);
    CopyProperties(Source, copy);
    copy->setObjectName(UniqueName(Source->objectName(), Owner));
    FCopies[Source] = copy;
    // The children come before the actions and the layout, which look them up in FCopies. A child
    // that is a window of its own, such as a dialog, is left out.
    for (QObject *child : Source->children())
        if (Copied(child) && !(child->isWidgetType() && static_cast<QWidget *>(child)->isWindow()))
            Copy(child, Owner, copy);
    auto *sourceWidget = qobject_cast<QWidget *>(Source);
    auto *copyWidget = qobject_cast<QWidget *>(copy);
    if (sourceWidget && copyWidget) {
        // An action that lives outside the copied tree has no copy and is left off.
        for (QAction *a : sourceWidget->actions())
            if (FCopies.count(a))
                copyWidget->addAction(static_cast<QAction *>(FCopies[a]));
        // The layout: its kind, margins, spacing and the copied widgets in their places.
        if (auto *box = qobject_cast<QBoxLayout *>(sourceWidget->layout())) {
            auto *layout = new QBoxLayout(box->direction(), copyWidget);
            layout->setContentsMargins(box->contentsMargins());
            layout->setSpacing(box->spacing());
            for (int i = 0; i < box->count(); ++i) {
                QLayoutItem *item = box->itemAt(i);
                if (item->widget() && FCopies.count(item->widget()))
                    layout->addWidget(static_cast<QWidget *>(FCopies[item->widget()]), box->stretch(i));
                else if (item->spacerItem())
                    layout->addStretch(box->stretch(i));
            }
        } else if (auto *grid = qobject_cast<QGridLayout *>(sourceWidget->layout())) {
            auto *layout = new QGridLayout(copyWidget);
            layout->setContentsMargins(grid->contentsMargins());
            layout->setHorizontalSpacing(grid->horizontalSpacing());
            layout->setVerticalSpacing(grid->verticalSpacing());
            for (int i = 0; i < grid->count(); ++i) {
                int r, c, rs, cs;
                grid->getItemPosition(i, &r, &c, &rs, &cs);
                if (QWidget *w = grid->itemAt(i)->widget(); w && FCopies.count(w))
                    layout->addWidget(static_cast<QWidget *>(FCopies[w]), r, c, rs, cs);
            }
        }
        // isHidden tells whether the widget itself is hidden, so a widget in a window not yet
        // shown can still count as shown.
        copyWidget->setVisible(!sourceWidget->isHidden());
    }
    return copy;
}

QObject *TDuplicator::Duplicate(QObject *Component, QObject *Owner, QWidget *Parent)
{
    FResult = nullptr;
    FCopies.clear();
    if (!Component)
        return nullptr;
    // Parent is used for a widget only; an action goes under Owner even when Parent is given.
    QObject *parent = Component->isWidgetType() && Parent ? static_cast<QObject *>(Parent) : Owner;
    if (!parent)
        throw EbvxException(QStringLiteral("A copy of %1 needs an owner").arg(Component->objectName()));
    FResult = Copy(Component, Owner, parent);
    // References inside the copied tree point to the copies.
    for (const auto &[original, copy] : FCopies) {
        if (auto *label = qobject_cast<QLabel *>(copy))
            if (QWidget *buddy = static_cast<QLabel *>(original)->buddy(); buddy && FCopies.count(buddy))
                label->setBuddy(static_cast<QWidget *>(FCopies[buddy]));
        const QMetaObject *meta = copy->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            if (!p.isWritable() || !(p.metaType().flags() & QMetaType::PointerToQObject))
                continue;
            QObject *target = p.read(copy).value<QObject *>();
            if (target && FCopies.count(target))
                p.write(copy, QVariant::fromValue(FCopies[target]));
        }
    }
    return FResult;
}

// Duplicate does not clear FRefNames, so the list holds the last renaming of each old name over
// all calls on this object.
QStringList TDuplicator::RefNames() const
{
    QStringList out;
    for (const auto &[from, to] : FRefNames)
        out << from + QLatin1Char('=') + to;
    return out;
}

QObject *DuplicateComponent(QObject *Component, QObject *Owner, QWidget *Parent)
{
    TDuplicator duplicator;
    return duplicator.Duplicate(Component, Owner, Parent);
}

// The original is itself found under its parent, so a named copy gets a number. A component
// without a parent makes Duplicate raise.
QObject *CloneComponent(QObject *Component)
{
    if (!Component)
        return nullptr;
    QObject *owner = Component->parent();
    QWidget *parent = Component->isWidgetType() ? static_cast<QWidget *>(Component)->parentWidget() : nullptr;
    return DuplicateComponent(Component, owner ? owner : parent, parent);
}
