#pragma once

#include <QWidget>

class QLabel;

// The record information popup: a borderless yellow window under the main window that shows
// the disk name, the comment and the path of one record. It takes no input; only the program
// shows and hides it.
class frmFileInfo : public QWidget
{
    Q_OBJECT
public:
    explicit frmFileInfo(QWidget* parent = nullptr);

    void setValues(const QString& disk, const QString& information, const QString& path);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

signals:
    // The user pressed F1 while the popup had the focus.
    void helpRequested();

private:
    QLabel* makeLabel(const char* name, const QString& text, int left, int top, int width, int height);
};
