#include "ResultListModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace {

// Collects what QAbstractItemModelTester reports, so a broken promise of the model fails the
// test instead of passing as a warning in the log.
class TesterFailures
{
public:
    TesterFailures() { s_previous = qInstallMessageHandler(&TesterFailures::handle); }
    ~TesterFailures() { qInstallMessageHandler(s_previous); }
    static QStringList& failures()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QStringLiteral("FAIL!")) || type == QtCriticalMsg ||
            type == QtFatalMsg)
            failures().append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

TEST(ResultListModelTest, KeepsItsPromisesToViewsThroughEveryChange)
{
    TesterFailures watch;
    TesterFailures::failures().clear();
    ResultListModel model;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    for (int i = 0; i < 20; ++i)
        model.append(std::string_view("single" + std::to_string(i)), i);
    model.beginBatch();
    for (int i = 0; i < 9000; ++i)
        model.append(std::string_view("batched" + std::to_string(i) + ".txt"), 100 + i);
    model.endBatch();
    EXPECT_EQ(model.rowCount(), 9020);
    EXPECT_EQ(model.entry(20), "batched0.txt");
    EXPECT_EQ(model.entryId(20), 100);

    // Removing from the top: most in a batch, the last few one at a time, across the point
    // where the removed front is dropped from the buffers.
    model.beginBatch();
    for (int i = 0; i < 4990; ++i)
        model.removeFirst();
    model.endBatch();
    for (int i = 0; i < 10; ++i)
        model.removeFirst();
    EXPECT_EQ(model.count(), 4020);
    EXPECT_EQ(model.entry(0), "batched4980.txt");
    EXPECT_EQ(model.entryId(0), 100 + 4980);
    EXPECT_EQ(model.data(model.index(4019, 0)).toString(), "batched8999.txt");

    model.beginBatch();
    for (int i = 0; i < 3000; ++i)
        model.removeFirst();
    model.append(std::string_view("after.txt"));
    model.endBatch();
    EXPECT_EQ(model.count(), 1021);
    EXPECT_EQ(model.entry(1020), "after.txt");
    EXPECT_EQ(model.entryId(1020), ResultListModel::NoId);

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.entry(0), "");
    model.removeFirst(); // nothing to remove: nothing happens
    model.append(QStringLiteral("Élan 'quoted'.txt"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Élan 'quoted'.txt"));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());

    EXPECT_TRUE(TesterFailures::failures().isEmpty())
        << TesterFailures::failures().join('\n').toStdString();
}

} // namespace
