#pragma once
// The information window "Инфо...": the diagnostic report of the program, the connection, the
// client library and the database, one line per item, in a read-only text box. The report
// names the login and the database, never a password.

#include "ui/data_form_dialog.h"

class QPlainTextEdit;

class TfrInfo : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrInfo(QWidget *AOwner = nullptr);

    QPlainTextEdit *memInfo = nullptr;

    // One report line: "name: value", the name or the value alone, or an empty line.
    static QString ReportLine(const QString &Name, const QString &Value);
};
