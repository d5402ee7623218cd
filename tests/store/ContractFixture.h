#pragma once

// The contract suite's fixture: a store of the engine under test in a fresh directory, and that
// engine's other program on the same location, made when a case first asks for it.

#include "OtherProgram.h"
#include "StoreEngines.h"
#include "StoreFixture.h"

#include <memory>
#include <string>

class ContractFixture : public StoreFixture
{
protected:
    virtual const StoreEngine& engine() const = 0;

    void SetUp() override
    {
        const std::string unavailable = engine().unavailable();
        if (!unavailable.empty())
            GTEST_SKIP() << engine().name << " cannot be tested here: " << unavailable;
        m_location = engine().location(m_dir.path().toStdString());
        ASSERT_FALSE(m_location.empty()) << "no catalogue location for " << engine().name;
    }

    // Where the store lies: a location of the engine's own for this test.
    std::string path() const override { return m_location; }

    std::unique_ptr<CatalogueStore> openStore(const std::string& location,
                                              CatalogueStore::Access access) override
    {
        return engine().open(location, access);
    }

    OtherProgram& other()
    {
        if (!m_other)
            m_other = engine().otherProgram(path());
        return *m_other;
    }

    // What lies at the store's location, byte for byte (a file) or as the database holds it:
    // a store that changes nothing leaves it.
    std::string fileBytes() const { return engine().contents(path()); }

    std::unique_ptr<OtherProgram> m_other;
    std::string m_location;
};

// The same for a suite parameterised by engine alone.
class EngineContract : public ContractFixture, public ::testing::WithParamInterface<StoreEngine>
{
protected:
    const StoreEngine& engine() const override { return GetParam(); }
};

inline std::string engineName(const ::testing::TestParamInfo<StoreEngine>& info)
{
    return info.param.name;
}
