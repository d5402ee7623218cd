#pragma once

#include "DirectorySource.h"

#include <QComboBox>

#include <vector>

// The drive list: a drop-down list that cannot be typed into, of the mounted volumes that the
// directory source tells (the system drive "/" first). Each is named by its mount path and,
// where known, its label. Picking one emits driveChanged; setting the drive from code does not,
// so that a window can put the list back on a drive without starting its own reaction again.
class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(DirectorySource& source, QWidget* parent = nullptr);

    // Reads the drives afresh, keeping the current one where it is still mounted.
    void refresh();
    void setDrives(std::vector<Drive> drives);
    const std::vector<Drive>& drives() const noexcept { return m_drives; }

    // The current drive; nullptr only when there are no drives at all.
    const Drive* current() const;
    // The current drive as the list names it ("/", "/media/usb [BACKUP]").
    QString drive() const { return currentText(); }

    // Makes the drive that holds path current, without emitting driveChanged.
    void setDriveOf(const FsPath& path);
    // Picks entry index as the user would: makes it current and emits driveChanged.
    void choose(int index);

    void setSource(DirectorySource& source) { m_source = &source; }

    // Drops the list down, read afresh: a volume mounted since the list was made is there to
    // pick, and one unmounted since is gone.
    void showPopup() override;

signals:
    void driveChanged();

private:
    DirectorySource* m_source;
    std::vector<Drive> m_drives;
};
