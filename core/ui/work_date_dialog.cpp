#include "ui/work_date_dialog.h"

#include "session/work_date.h"
#include "ui/input_value.h"

bool InputWorkDate(TBrovixConnection *ASession, QWidget *AOwner)
{
    TfrmInputValue dlg(AOwner);
    dlg.SetInputType(itDateTime);
    dlg.SetPromptType(ptInformation);
    const QString hint = QStringLiteral("Укажите рабочую дату\r\nДля использования системной даты - оставьте поле пустым");
    dlg.SetPromptHint(hint);
    dlg.SetPrompt(hint + QStringLiteral("\r\n\r\nРабочая дата:"));
    dlg.SetCanEmpty(true);
    dlg.SetVisiblePanels(TVisiblePanels(vpPrompt) | vpMain);
    dlg.PrepareControls(QStringLiteral("Установка рабочей даты"));
    dlg.SetDateTime(IsCustomWorkDate() ? WorkDateTime() : 0);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    SetCustomWorkDate(dlg.DateTime(), ASession);
    return true;
}
