#pragma once

// A directory walk over a tree in memory into a catalogue file, with a host that records what
// the walk tells the user. Window-free: the walk's tests use it as it stands, and the disk
// checker's tests put the progress window behind it.
#include "CatalogueStore.h"
#include "CoreTestSupport.h"
#include "DirectoryList.h"
#include "DirectoryWalk.h"
#include "FakeDirectorySource.h"
#include "FileList.h"
#include "FoundFiles.h"
#include "GroupCommitTimer.h"
#include "OpenCatalogue.h"
#include "RecordingProgress.h"
#include "WalkHost.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the walk tells the progress window, call by call: "text <T>" or "step <n>".
class ProgressCalls : public RecordingProgress
{
public:
    std::vector<std::string> calls;

    void setDirectoryText(const QString& text) override
    {
        calls.push_back("text " + text.toStdString());
    }
    void step(std::int64_t n) override { calls.push_back("step " + std::to_string(n)); }
};

class WalkTestHost : public WalkHost
{
public:
    std::string disk = "Disk1";
    std::string note = "Backup";
    bool progressOn = true;
    ProgressCalls progressCalls;
    // Where the walk's progress goes: the calls alone, unless a test puts a window there.
    RecordingProgress* shownProgress = &progressCalls;
    ScriptedMessages scripted;
    FixedClock fixedClock;
    int yields = 0;
    std::function<void()> onYield;
    bool ending = false;
    std::int64_t shownCount = -1;

    std::string diskName() override { return disk; }
    std::string comment() override { return note; }
    bool progressIndicatorOn() override { return progressOn; }
    RecordingProgress& progress() override { return *shownProgress; }
    MessageService& messages() override { return scripted; }
    const Clock& clock() override { return fixedClock; }
    // As the disk checker does: the group is written while a yield's events run for long.
    std::unique_ptr<GroupCommitTimer> commits;
    std::optional<VelmoraError> takeYieldFailure() override
    {
        return commits ? commits->takeFailure() : std::nullopt;
    }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }
    bool endRequested() override { return ending; }
    void countChanged(std::int64_t count) override { shownCount = count; }
};

// A walk over a tree of the fake source (rooted at "/", like a whole drive) into a catalogue in
// a fresh directory, which is also the current directory (the log lies there).
class DirectoryWalkFixture : public ::testing::Test
{
protected:
    using Records = std::vector<std::array<std::string, 4>>;

    DirectoryWalkFixture() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~DirectoryWalkFixture() override { QDir::setCurrent(m_previous); }

    std::string catalogue() const { return m_dir.filePath("VelmoraData.mdb").toStdString(); }
    std::string log() const { return m_dir.filePath("velmora-log.log").toStdString(); }

    DirectoryWalk::Result walk(const std::string& start = "/")
    {
        host.commits = std::make_unique<GroupCommitTimer>(*store);
        dirs.open(FsPath::fromText(start));
        DirectoryWalk w(host, *store, dirs, files, found, count);
        return w.WalkDirectory(FsPath::fromText(start));
    }
    Records records() const { return recordsIn(catalogue()); }

    QTemporaryDir m_dir;
    QString m_previous;
    FakeDirectorySource fake;
    std::unique_ptr<CatalogueStore> store = openCatalogue(catalogue());
    WalkTestHost host;
    DirectoryList dirs{fake};
    FileList files{fake};
    FoundFiles found;
    std::int64_t count = 0;

    void SetUp() override
    {
        dirs.onPathChanged = [this] { files.setPath(dirs.path(), dirs.listing()); };
    }
};
