#pragma once
// A dialog page while a report runs: the controls with what the script put into them and what
// the user chose. The program's window shows it (TrEngine::OnShowDialog); a silent run keeps
// what the template and the script set.

#include "report/report_template.h"

#include <QJSValue>

#include <functional>
#include <memory>
#include <vector>

struct TrDialogItem
{
    QString Text;
    QJSValue Object;         // the item's object as the script gave it (a record handle), else undefined
    bool Checked = false;
};

class TrDialogControl
{
public:
    explicit TrDialogControl(TrControl Def);
    const TrControl &Def() const { return m_def; }
    TrControlKind Kind() const { return m_def.Kind; }
    const QString &Name() const { return m_def.Name; }

    QString Text;            // the edit's text; for lists the selected item's text
    QList<TrDialogItem> Items;
    int ItemIndex = -1;
    QByteArray Picture;      // image control

    bool IsList() const
    {
        return m_def.Kind == TrControlKind::ListBox || m_def.Kind == TrControlKind::ComboBox ||
               m_def.Kind == TrControlKind::CheckListBox;
    }
    // The selected item's text for lists, else Text.
    QString Value() const;
    int AddItem(const QString &AText, const QJSValue &AObject = QJSValue());
    // Raises "Индекс %d вне списка" for an index the list does not have.
    TrDialogItem &Item(int Index);

private:
    TrControl m_def;
};

class TrDialog
{
public:
    explicit TrDialog(TrDialogPage Def);
    const TrDialogPage &Def() const { return m_def; }
    const QString &Name() const { return m_def.Name; }
    std::vector<std::unique_ptr<TrDialogControl>> &Controls() { return m_controls; }
    TrDialogControl *Control(const QString &Name) const;

    // A button without a dialog result was clicked: the script's "<Name>_OnClick" runs.
    std::function<void(const QString &Name)> OnClick;
    void Click(const QString &Name)
    {
        if (OnClick)
            OnClick(Name);
    }

private:
    TrDialogPage m_def;
    std::vector<std::unique_ptr<TrDialogControl>> m_controls;
};
