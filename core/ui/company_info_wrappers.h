#pragma once
// Two rows at the top of a record form's panel: the company and one set of its requisites,
// bound through the form's wrapper list to the lookup fields "$company" and "$company_info". The
// requisites list follows the chosen company; a user bound to one set of requisites can change
// neither the requisites nor the company they belong to.

#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QWidget;
class TWrapperList;
class TComboBoxWrapper;

// The company-requisites id of the logged-in user (0: not bound); by default the session's.
extern std::function<int()> CurrentUserCompanyInfoId;

class TCompanyInfoWrappers
{
public:
    // Negative positions and widths take the defaults (label 12, combo 160, combo to the right end).
    TCompanyInfoWrappers(QWidget *AOwnerPanel, TWrapperList *AWrapperList, int ACmbLeft = -1, int ACmbWidth = -1,
                         int ALblLeft = -1);

    QComboBox *CompanyCombo() const { return FCompanyCombo; }
    QComboBox *InfoCombo() const { return FInfoCombo; }
    int CompanyID() const { return FCompanyID; }
    TComboBoxWrapper *CompanyWrapper() const { return FCompanyWrapper; }
    TComboBoxWrapper *InfoWrapper() const { return FInfoWrapper; }

private:
    void CompanyChange();

    QComboBox *FCompanyCombo = nullptr;
    QComboBox *FInfoCombo = nullptr;
    int FCompanyID = 0;
    TComboBoxWrapper *FCompanyWrapper = nullptr;
    TComboBoxWrapper *FInfoWrapper = nullptr;
};
