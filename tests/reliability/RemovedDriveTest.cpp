// The drive pulled out in the middle of a recording: a tmpfs taken away with a lazy unmount
// (`umount -l`) while the walk is inside it.

#include "RecordingFixture.h"

namespace {

class RemovedDrive : public RecordingFixture
{
};

TEST_F(RemovedDrive, ErrorsAreReportedNothingCrashesAndWhatWasRecordedStays)
{
    ScopedTmpfs drive(disk("usb"), "size=32m");
    if (!drive.mounted())
        GTEST_SKIP() << drive.whyNot();
    generateTree(drive.path(), 24, 40, 3);
    const auto onTheDrive = listTree(drive.path());

    // Pulled out at the walk's sixth directory; what another program could read of the
    // catalogue at that moment is what the recording had committed.
    int yields = 0;
    std::multiset<StoredRecord> committed;
    program.yieldHook = [&] {
        if (++yields == 6) {
            committed = asSet(records());
            drive.detach();
        }
    };
    record(drive.path());

    ASSERT_GE(yields, 6);
    EXPECT_FALSE(drive.mounted());
    EXPECT_FALSE(errorReports().empty()) << "a pulled drive must not pass for a complete recording";
    for (const auto& report : errorReports())
        EXPECT_FALSE(report.startsWith(errorReportText(QString())))
            << "an error report without a description";
    EXPECT_EQ(program.messages->shown.back().text, "Done!");

    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
    const auto held = asSet(records());
    EXPECT_TRUE(std::includes(held.begin(), held.end(), committed.begin(), committed.end()));
    EXPECT_FALSE(held.empty());
    // Nothing that was not on the drive, nothing twice.
    std::set<std::string> names;
    for (const auto& f : onTheDrive)
        names.insert(f.dir + "/" + f.name);
    for (const auto& r : held)
        EXPECT_EQ(names.count(r.Path + "/" + r.Name), 1u) << r;
    EXPECT_EQ(duplicateNames(records()), std::vector<std::string>{});
    RecordProperty("recordsKept", int(held.size()));

    // The program goes on working: the next recording of another disk is complete.
    TreeBuilder other(disk("other"));
    other.file("after.txt").file("sub/later.txt");
    program.messages->shown.clear();
    record(other.root(), QStringLiteral("Disk 2"));
    EXPECT_TRUE(errorReports().empty());
    EXPECT_EQ(recordedNames().count("after.txt") + recordedNames().count("later.txt"), 2u);
}

} // namespace
