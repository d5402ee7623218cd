#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;
class QShortcut;

// Base of every window of the program other than the main window. Hiding keeps the window with
// everything in it; the close box discards it. The owner (see the main window's window table)
// learns of the close box through onClosedByUser and forgets the window, so that its next use
// creates it afresh.
//
// The keys a desktop user expects of a window live here: Escape does what the window's Cancel
// button does (or, in a window without one, what its close box does), and F1 asks for the
// program's help, which the owner opens (helpRequested). The windows only name their Cancel.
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

    // The help key (F1) of a window, whichever of its controls has the focus; the caller
    // connects its activated signal. Also for the help window, which is not a VelmoraWindow.
    // (The record popup, a tool window of the main window, has the main window's key.)
    static QShortcut* addHelpKey(QWidget& window);

    std::function<void()> onClosedByUser;

signals:
    // The user pressed F1 in this window.
    void helpRequested();

protected:
    // The button that Escape presses, as the user would press it.
    void setCancelButton(QPushButton* button);
    // What Escape does: presses the Cancel button, or closes the window as its close box does
    // when it has none.
    virtual void cancel();

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QPushButton> m_cancelButton;
};
