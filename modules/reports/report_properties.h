#pragma once
// "Свойства шаблона": a template's name, state and remark, and for an existing template who made
// and changed it, when, its version and size. A new template shows neither of the last two.
// Below the remark, the company and one set of its requisites: the requisites list follows the
// company, and a user bound to one set of requisites changes neither.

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
    // Fills the company rows; Bound: the user is bound to one set of requisites.
    void SetCompanies(const QList<TReportCompany> &Companies, const QList<TReportCompany> &Infos, bool Bound);
    bool Inserting() const { return m_inserting; }

    // Stores the values; an error keeps the dialog open with its message.
    std::function<void(const TReportProps &)> OnSave;
    std::function<void(const QString &)> ShowError;
    void accept() override;

    QLineEdit *edName, *edCreateDt, *edOwner, *edChangedDt, *edChanger, *edRawSize, *edVersion;
    QComboBox *cmbState, *cbCompany, *cbCompanyInfo;
    QPlainTextEdit *memRemark;
    QWidget *pnlOwn, *pnlVersion, *pnlCompanyInfo;
    // The key of the edited row, shown in debug mode only.
    QLabel *lblInfo;
    QDialogButtonBox *Buttons;

private:
    void FillCompanyInfos();

    TReportProps m_props;
    QList<TReportCompany> m_infos;
    bool m_inserting;
};
