// The main of the tests of libraries without windows: an application object of Qt Core only,
// so that such a test cannot lean on a widget by accident.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
