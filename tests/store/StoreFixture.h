#pragma once

// A store opened in a fresh temporary directory, closed and opened again between phases so
// that a missing commit fails the test; and the lookups the tests repeat.

#include "CatalogueStore.h"
#include "LookupCriterion.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class StoreFixture : public ::testing::Test
{
protected:
    using Row = std::array<std::string, 4>;

    // Where the store lies: the catalogue file in the test's directory.
    virtual std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    CatalogueStore& open()
    {
        m_store = openStore(path(), CatalogueStore::Access::ReadWrite);
        return *m_store;
    }
    void close() { m_store.reset(); }

    void add(std::initializer_list<Row> rows)
    {
        for (const Row& r : rows)
            m_store->AddRecord(r[0], r[1], r[2], r[3]);
    }

    // Every Name a run of FindFirst and FindNext finds, in the order found.
    std::vector<std::string> scan(const LookupCriterion& c)
    {
        std::vector<std::string> names;
        m_store->FindFirst(c);
        while (!m_store->NoMatch()) {
            names.push_back(m_store->Name());
            m_store->FindNext(c);
        }
        return names;
    }

    static LookupCriterion nameIs(const std::string& v)
    {
        return LookupCriterion::exact(LookupField::Name, v);
    }
    static LookupCriterion nameLike(const std::string& v)
    {
        return LookupCriterion::pattern(LookupField::Name, v);
    }

    // The engine under test opens the store.
    virtual std::unique_ptr<CatalogueStore> openStore(const std::string& location,
                                                      CatalogueStore::Access access) = 0;

    QTemporaryDir m_dir;
    std::unique_ptr<CatalogueStore> m_store;
};
