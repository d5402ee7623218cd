#pragma once

#include "VelmoraWindow.h"

#include <cstdint>
#include <optional>

#include "LookupCriterion.h"

class MainWindowVisibility;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ResultList;
class WindowSeams;

// The search window. The user picks a field and types a pattern; Search appends the Name of
// every matching record to the main window's result list, in store order, and shows the count.
// The window is also the keeper of the last search: Search hides it rather than discarding it,
// so later commands can run Search's command again with the same choice and pattern.
//
// It never empties the result list itself: a command that wants a fresh list clears it first.
class frmSearch : public VelmoraWindow
{
    Q_OBJECT
public:
    frmSearch(WindowSeams& seams, ResultList& results, MainWindowVisibility& mainWindow,
              QWidget* parent = nullptr);

    // The longest pattern the pattern box takes, in characters: room for the longest file name
    // (255 bytes on Linux) and not much more, since the matcher's work grows with the pattern's
    // length and a search over a million records should answer in about a second.
    static constexpr int PatternLimit = 255;

    // Selects the choice item with this text (no item when there is none).
    void setChoice(const QString& choice);
    // Search's command, as the user's press runs it: the same steps and messages, under the
    // program's rule for errors.
    void runSearch();
    // The same, after the choice and the pattern have been set to these.
    void runSearch(const QString& choice, const QString& pattern);

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

private:
    // The field that a choice stands for; none for any other text (an empty choice).
    static std::optional<LookupField> fieldOfChoice(const QString& choice);

    void setUpControls();
    void setUpWiring();

    void Command1_Click();
    void Command2_Click();
    // Appends every match to the result list and returns how many there were.
    std::int64_t appendMatches(LookupField field, const QString& pattern);
    void handBackToMainWindow();

    WindowSeams& m_seams;
    ResultList& m_results;
    MainWindowVisibility& m_mainWindow;
};
