#pragma once

#include "VelmoraWindow.h"

class AppShell;
class QComboBox;
class QLineEdit;
class QPushButton;

// The search window; also the keeper of the last search (its choice and pattern).
class frmSearch : public VelmoraWindow
{
    Q_OBJECT
public:
    explicit frmSearch(AppShell& shell, QWidget* parent = nullptr);

    // Selects the choice item with this text (no item when there is none).
    void setChoice(const QString& choice);
    QString choice() const;
    void setPattern(const QString& pattern);
    // Presses Search from code: the same steps as the user's press.
    void pressSearch();

    QComboBox* Combo1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

private:
    AppShell& m_shell;
};
