/*
 * Turns a dialog page's definition into working controls, each with its own text and items that
 * can change while the definition is kept.
 */
#include "report/report_dialog.h"

#include "ground/exceptions.h"

TrDialogControl::TrDialogControl(TrControl Def) : m_def(std::move(Def))
{
    Text = m_def.Text;
    for (const QString &i : m_def.Items)
        Items.append({i, QJSValue(), false});
}

QString TrDialogControl::Value() const
{
    if (!IsList())
        return Text;
    // Without a selection, a combo box answers with its own text; other list kinds give an empty
    // string.
    if (m_def.Kind == TrControlKind::ComboBox && ItemIndex < 0)
        return Text;
    return ItemIndex >= 0 && ItemIndex < Items.size() ? Items.at(ItemIndex).Text : QString();
}

int TrDialogControl::AddItem(const QString &AText, const QJSValue &AObject)
{
    Items.append({AText, AObject, false});
    return int(Items.size() - 1);
}

TrDialogItem &TrDialogControl::Item(int Index)
{
    if (Index < 0 || Index >= Items.size())
        throw EbvxException(QStringLiteral("%1: индекс %2 вне списка").arg(m_def.Name).arg(Index));
    return Items[Index];
}

TrDialog::TrDialog(TrDialogPage Def) : m_def(std::move(Def))
{
    // Each control is allocated separately, so pointers from Control stay valid when the vector
    // grows.
    for (const TrControl &c : m_def.Controls)
        m_controls.push_back(std::make_unique<TrDialogControl>(c));
}

// Ignores case; the first match wins, and null means no match.
TrDialogControl *TrDialog::Control(const QString &AName) const
{
    for (const auto &c : m_controls)
        if (c->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}
