// Trees that a naive walk never leaves or wanders out of: directory symlink loops, another file
// system or a bind mount inside; and a directory it cannot enter because its path is longer
// than PATH_MAX. (A directory it may not read: UnprivilegedRecordingTest.)

#include "RecordingFixture.h"

#include <QCoreApplication>

#include <climits>

namespace {

class TreeShapes : public RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        // A walk that loops would never return: stop it by the program's own close after far
        // more directories than any of these trees has.
        program.yieldHook = [this] {
            if (++m_yields == 500)
                program.main().close();
        };
    }

    void TearDown() override
    {
        for (const auto& path : m_removeAfter)
            removeTree(path);
        RecordingFixture::TearDown();
    }

    int m_yields = 0;
    std::vector<std::string> m_removeAfter;
};

TEST_F(TreeShapes, SymlinkLoopsAreNeitherFollowedNorRecorded)
{
    TreeBuilder tree(disk("loops"));
    tree.file("top.txt")
        .file("a/in-a.txt")
        .file("a/b/in-b.txt")
        .symlink("..", "a/b/up")            // back to a
        .symlink(".", "a/self")             // to itself
        .symlink(tree.root(), "a/b/root")   // absolute, to the start
        .symlink("../../a", "a/b/again")
        .symlink("top.txt", "a/link to a file.txt");
    record(tree.root());

    EXPECT_LT(m_yields, 500) << "the walk did not end";
    EXPECT_EQ(m_yields, 3) << "one yield per real directory: the start, a and a/b";
    EXPECT_TRUE(errorReports().empty());
    EXPECT_EQ(asSet(records()), asSet({{"in-b.txt", "Disk 1", "holiday", tree.path("a/b")},
                                       {"in-a.txt", "Disk 1", "holiday", tree.path("a")},
                                       {"link to a file.txt", "Disk 1", "holiday", tree.path("a")},
                                       {"top.txt", "Disk 1", "holiday", tree.root()}}));
    EXPECT_EQ(completenessProblems(records(), listTree(tree.root())), "");
}

TEST_F(TreeShapes, AnotherFileSystemMountedInsideIsLeftOutAndTheWalkStaysOnItsVolume)
{
    TreeBuilder tree(disk("volume"));
    tree.file("own.txt").file("docs/letter.txt").dir("media/usb").dir("docs/nested mount");
    ScopedTmpfs usb(tree.path("media/usb"), "size=1m");
    if (!usb.mounted())
        GTEST_SKIP() << usb.whyNot();
    ScopedTmpfs nested(tree.path("docs/nested mount"), "size=1m");
    ASSERT_TRUE(nested.mounted()) << nested.whyNot();
    TreeBuilder(usb.path()).file("on the stick.txt").file("photos/beach.jpg");
    TreeBuilder(nested.path()).file("elsewhere.txt");
    record(tree.root());

    EXPECT_TRUE(errorReports().empty());
    EXPECT_EQ(recordedNames(), (std::set<std::string>{"own.txt", "letter.txt"}));
    for (const auto& r : records())
        EXPECT_EQ(r.Path.find(tree.path("media/usb")), std::string::npos) << r;
}

TEST_F(TreeShapes, ABindMountOfTheTreeInsideItselfIsLeftOut)
{
    // A bind mount is on the same device as the tree, so the device number alone does not
    // tell it; two of them, each leading back to the start, would double the walk at each level.
    TreeBuilder tree(disk("bound"));
    tree.file("top.txt").file("a/in-a.txt").dir("a/again").dir("b/again");
    ScopedBindMount first(tree.root(), tree.path("a/again"));
    if (!first.mounted())
        GTEST_SKIP() << first.whyNot();
    ScopedBindMount second(tree.root(), tree.path("b/again"));
    ASSERT_TRUE(second.mounted()) << second.whyNot();
    record(tree.root());

    EXPECT_LT(m_yields, 500) << "the walk did not end";
    EXPECT_EQ(m_yields, 3) << "one yield per real directory: the start, a and b";
    EXPECT_TRUE(errorReports().empty()) << errorReports().front().toStdString();
    EXPECT_EQ(asSet(records()), asSet({{"in-a.txt", "Disk 1", "holiday", tree.path("a")},
                                       {"top.txt", "Disk 1", "holiday", tree.root()}}));
}

TEST_F(TreeShapes, APathLongerThanPathMaxGivesOneErrorReportAndTheRestIsRecorded)
{
    TreeBuilder tree(disk("deep"));
    m_removeAfter.push_back(tree.root());
    tree.file("top.txt").file("side/s.txt");
    const std::string deep = makeDirectoryDeeperThanPathMax(tree.path("chain"), "bottom.txt");
    ASSERT_GT(deep.size(), std::size_t(PATH_MAX));
    // A file half way down, in a directory the walk can still name.
    const std::string halfway = tree.path("chain") + "/" + std::string(200, 'd') + "/" + std::string(200, 'd');
    TreeBuilder(halfway).file("halfway.txt");
    record(tree.root());

    ASSERT_EQ(errorReports().size(), 1u) << ::testing::PrintToString(program.messages->texts());
    EXPECT_EQ(recordedNames(), (std::set<std::string>{"top.txt", "s.txt", "halfway.txt"}));
    for (const auto& r : records())
        EXPECT_LE(r.Path.size(), std::size_t(PATH_MAX));
    EXPECT_EQ(program.messages->shown.back().text, "Done!");
}

} // namespace
