#pragma once

#include "RecordingProgress.h"
#include "VelmoraWindow.h"

#include <QElapsedTimer>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

// The recording progress window: which directory the walk is recording ("Now Recording Files
// From:" and the directory text) and, with the gauge, how far it has got among that directory's
// files. The gauge's Min, Max and Value are kept exactly at every step; the screen is brought up
// to date at most once per screen frame, since the walk may step it a million times a minute
// without yielding, and a repaint per step would cost more than the recording itself.
class frmProgress : public VelmoraWindow, public RecordingProgress
{
    Q_OBJECT
public:
    explicit frmProgress(QWidget* parent = nullptr);

    // RecordingProgress
    void setDirectoryText(const QString& text) override;
    void step(std::int64_t fileCount) override;

    // The directory text and the gauge as the walk sets them; Label2 and Gauge1 show them
    // within one screen frame.
    const QString& directoryText() const noexcept { return m_text; }
    std::int64_t Min() const noexcept { return m_min; }
    std::int64_t Max() const noexcept { return m_max; }
    std::int64_t Value() const noexcept { return m_value; }

    // Brings the labels and the gauge on the screen up to date now.
    void present();

    // While the recording waits for the catalogue, which another program holds, the heading
    // says so in place of "Now Recording Files From:"; the directory and the gauge stay.
    void setWaitingForCatalogue(bool waiting);
    bool waitingForCatalogue() const noexcept { return m_waiting; }
    static const QString& WaitingText();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* Gauge1 = nullptr;

protected:
    // Escape leaves the window up: the recording goes on whatever the window shows, and a
    // window closed while it runs would only come back at its next file.
    void cancel() override {}
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int frameMilliseconds() const;

    std::int64_t m_min = 0;
    std::int64_t m_max = 100;
    std::int64_t m_value = 0;
    QString m_text;
    bool m_textShown = true;
    QElapsedTimer m_sincePresent;
    QTimer* m_presentTimer = nullptr;
    int m_frameMilliseconds = 16;
    bool m_waiting = false;
};
