#pragma once

#include <QWidget>

#include <string>

class QLabel;

// The record information popup: a borderless yellow window under the main window that shows
// the disk name, the comment and the path of one record. Only the program shows and hides it;
// the user can select and copy the path, the value the popup is opened for, and a value cut at
// the popup's edge shows whole as its tooltip.
class frmFileInfo : public QWidget
{
    Q_OBJECT
public:
    explicit frmFileInfo(QWidget* parent = nullptr);

    // The record's values as the catalogue holds them.
    void setValues(const std::string& disk, const std::string& information,
                   const std::string& path);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

private:
    QLabel* makeLabel(const char* name, const QString& text, int left, int top, int width,
                      int height);
};
