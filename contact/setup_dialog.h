#pragma once
// bxContact's settings: the client search's switches and the interface's, in the section
// "setup". A switch at its default is removed rather than written; the hidden client state is
// always written (0: show every client).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;

class TfrmSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget *Parent = nullptr);

    QTabWidget *PageControl = nullptr;
    QCheckBox *TntCheckBox1 = nullptr, *TntCheckBox2 = nullptr, *TntCheckBox3 = nullptr, *TntCheckBox5 = nullptr,
              *TntCheckBox4 = nullptr, *TntCheckBox6 = nullptr, *TntCheckBox7 = nullptr;
    QComboBox *cbState = nullptr;
    QRadioButton *rbBrovix = nullptr, *rbZqv = nullptr;

    void done(int R) override;

private:
    void Load();
    void Save();
};
