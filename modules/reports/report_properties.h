#pragma once
// "Свойства шаблона": a template's name, state and remark, and for an existing template who made
// and changed it, when, its version and size. A new template shows neither of the last two.

#include "reports/data/report_store.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TfrmReport : public QDialog
{
    Q_OBJECT
public:
    TfrmReport(const TReportProps &Props, const QList<TReportState> &States, bool Inserting, QWidget *Parent = nullptr);
    TReportProps Props() const;
    bool Inserting() const { return m_inserting; }

    // Stores the values; an error keeps the dialog open with its message.
    std::function<void(const TReportProps &)> OnSave;
    std::function<void(const QString &)> ShowError;
    void accept() override;

    QLineEdit *edName, *edCreateDt, *edOwner, *edChangedDt, *edChanger, *edRawSize, *edVersion;
    QComboBox *cmbState;
    QPlainTextEdit *memRemark;
    QWidget *pnlOwn, *pnlVersion;
    QDialogButtonBox *Buttons;

private:
    TReportProps m_props;
    bool m_inserting;
};
