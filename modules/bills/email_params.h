#pragma once
// "Параметры рассылки" of a mailed listing: how often, from when, and to which address.

#include <QDateTime>
#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

// "Параметры рассылки" of a listing: how often, from when, and to which address. The last
// period, address and choice are remembered for the life of the program.
class TfrmEmailParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEmailParams(QWidget *AParent = nullptr);
    void done(int R) override;

    // In and out: the period's code ("" once, "DD", "WW", "MM"), the address, the start (null
    // when the period has none).
    QString _Period, _Email;
    QDateTime _StartTime;

    QComboBox *cbPeriod = nullptr;
    QLabel *lblStart = nullptr;
    QDateEdit *edDate = nullptr;
    QTimeEdit *edTime = nullptr;
    QRadioButton *rbFromGroups = nullptr, *rbExplicit = nullptr;
    QLineEdit *edEmail = nullptr;
    // The clock of the start (the database server's); tests set it.
    static std::function<QDateTime()> &ServerNow();
    // Forgets what was remembered (tests).
    static void ResetRemembered();

protected:
    void showEvent(QShowEvent *E) override;

private:
    void PeriodChanged();
    void AddressKindChanged();
};
