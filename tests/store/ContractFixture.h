#pragma once

// The contract suite's fixture: a store of the engine under test in a fresh directory, and that
// engine's other program on the same location, made when a case first asks for it.

#include "OtherProgram.h"
#include "StoreEngines.h"
#include "StoreFixture.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

class ContractFixture : public StoreFixture
{
protected:
    virtual const StoreEngine& engine() const = 0;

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

    // What lies at the store's location, byte for byte: a store that changes nothing leaves it.
    std::string fileBytes() const
    {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<OtherProgram> m_other;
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
