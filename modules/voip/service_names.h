#pragma once
// The operator's service names: the web logins of the contract the global parameter
// "31.SERVICE_NAMES" names, in a window of their own; new logins get the user type 'S'.

class QWidget;
class TswDataForm;

// Throws "Значение глобального параметра 31.SERVICE_NAMES не определено" when the parameter is
// empty or 0; an open window of the same contract is brought forward.
TswDataForm *ShowZntrsServiceNames(QWidget *AMainWindow);
