#pragma once

#include "TestSupport.h"
#include "WalkDriving.h"
#include "WalkFaultSupport.h"

#include "CatalogueStore.h"
#include "ErrorReport.h"
#include "LookupCriterion.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// The program running in a fresh start-up directory, with a second temporary directory that
// holds the disks it records.
class RecordingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(disks.isValid());
        ASSERT_TRUE(program.start());
    }

    // QTemporaryDir cannot remove names that are not valid UTF-8; this can.
    void TearDown() override { removeTree(disks.path().toStdString()); }

    std::string disk(const std::string& name) const
    {
        return disks.filePath(QString::fromStdString(name)).toStdString();
    }

    // Check Disk, the disk name and comment, Search; every question answered Yes.
    void record(const std::string& path, const QString& diskName = QStringLiteral("Disk 1"),
                const QString& comment = QStringLiteral("holiday"))
    {
        recordTree(program.main(), QString::fromStdString(path), diskName, comment);
        ProgramFixture::settle();
    }

    std::vector<StoredRecord> records() const { return readCatalogue(program.catalogue()); }

    std::set<std::string> recordedNames() const
    {
        std::set<std::string> out;
        for (const auto& r : records())
            out.insert(r.Name);
        return out;
    }

    static bool isErrorReport(const QString& text)
    {
        return text.endsWith(errorReportText(QString()));
    }

    std::vector<QString> errorReports() const
    {
        std::vector<QString> out;
        for (const auto& m : program.messages->shown)
            if (isErrorReport(m.text))
                out.push_back(m.text);
        return out;
    }

    // The names of every record that a pattern lookup on Name finds, in store order.
    std::vector<std::string> namesMatching(const std::string& pattern)
    {
        CatalogueStore& store = program.main().store();
        const auto criterion = LookupCriterion::pattern(LookupField::Name, pattern);
        std::vector<std::string> out;
        for (store.FindFirst(criterion); !store.NoMatch(); store.FindNext(criterion))
            out.push_back(store.Name());
        return out;
    }

    QTemporaryDir disks;
    ProgramFixture program;
};
