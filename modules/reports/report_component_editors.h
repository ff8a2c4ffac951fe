#pragma once
// The designer's editors of the data components: the list of the program's containers for
// TableName (the components' private "frx_" clones left out), and the SQL text dialog that a
// double click on a component with a query opens.

#include "reports/data/report_component_texts.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class TbuDatabase;

// "Текст SQL-запроса:": the text with SQL highlighting; Esc closes (asking first when changed),
// the caret position shows as "line; column".
class TfrmEditSQL : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEditSQL(const QString &Text, QWidget *Parent = nullptr);
    QString Text() const;
    QPlainTextEdit *Editor() const { return m_edit; }
    QLabel *Info() const { return m_info; }
    // Yes, No or Cancel to "Сохранить изменения?" (tests answer it).
    std::function<int()> AskSave;

protected:
    void keyPressEvent(QKeyEvent *E) override;

private:
    QPlainTextEdit *m_edit;
    QLabel *m_info;
};

// Opens the dialog on Text; true with the edited text on OK.
using TEditSqlRunner = std::function<bool(TfrmEditSQL &)>;
bool EditSQLText(QWidget *Owner, QString &Text, const TEditSqlRunner &Run = {});
// The component editor: edits the component's query in the dialog; true when it was stored.
bool EditComponent(QWidget *Owner, TrDataSetDef &Def, TbuDatabase *Db, const TEditSqlRunner &Run = {});
