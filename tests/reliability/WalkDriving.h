#pragma once

#include <QString>

class frmMain;

// Records the tree at path as a user does: Check Disk, the disk checker's directory list opened
// at path, the disk name and the comment typed into their boxes, Search pressed. Returns when
// Search has returned; the questions are answered by whatever message service the program runs on.
void recordTree(frmMain& main, const QString& path, const QString& disk, const QString& comment);
