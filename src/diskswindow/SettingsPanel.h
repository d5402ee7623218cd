#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class WindowSeams;

// The catalogue's two settings, "record every file" and "record hidden files", each with a
// line that says what it does. They are kept in the catalogue itself (CatalogueStore::settings),
// so the boxes show them as the catalogue holds them now, and a click writes the catalogue at
// once, for every program that uses it.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    SettingsPanel(WindowSeams& seams, QWidget* parent = nullptr);

    // Shows the settings as the catalogue holds them now (another program may have changed
    // them).
    void refresh();

    QCheckBox* chkEveryFile = nullptr;
    QLabel* lblEveryFile = nullptr;
    QCheckBox* chkHiddenFiles = nullptr;
    QLabel* lblHiddenFiles = nullptr;
    QLabel* lblSettingsNote = nullptr;

private:
    void setUpControls();
    // A click on a box: the catalogue takes the box's new state.
    void change(QCheckBox* box);

    WindowSeams& m_seams;
};
