#pragma once

#include <QWidget>

#include <functional>

// Base of every window of the program other than the main window. Hiding keeps the window with
// everything in it; the close box discards it. The owner (see the main window's window table)
// learns of the close box through onClosedByUser and forgets the window, so that its next use
// creates it afresh.
class VelmoraWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VelmoraWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // A fixed-size window with a single border and no minimise or maximise button, whose
    // inside is widthTwips x heightTwips.
    void setFixedTwipsSize(int widthTwips, int heightTwips);

    // Places a child at a place given in twips.
    static void placeTwips(QWidget& child, int left, int top, int width = -1, int height = -1);

    std::function<void()> onClosedByUser;

protected:
    void closeEvent(QCloseEvent* event) override;
};
