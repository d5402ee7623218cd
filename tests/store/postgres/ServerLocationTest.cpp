// Which locations are databases, and how a location is shown: never with its password.
#include "CatalogueLocation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Shown
{
    const char* location;
    const char* shown;
};

const Shown Locations[] = {
    {"postgresql://ann:s3cret@db.example.org/velmora",
     "postgresql://ann:***@db.example.org/velmora"},
    {"postgres://ann:s3cret@db:5433/velmora?sslmode=require",
     "postgres://ann:***@db:5433/velmora?sslmode=require"},
    {"postgresql://ann@db/velmora", "postgresql://ann@db/velmora"},
    {"postgresql://db/velmora", "postgresql://db/velmora"},
    {"postgresql:///velmora?host=/run/postgresql", "postgresql:///velmora?host=/run/postgresql"},
    {"postgresql://db/velmora?user=ann&password=s3cret&sslmode=verify-full",
     "postgresql://db/velmora?user=ann&password=***&sslmode=verify-full"},
    {"postgresql://db/velmora?password=s3cret", "postgresql://db/velmora?password=***"},
    {"postgresql://ann:p%40ss@db/velmora", "postgresql://ann:***@db/velmora"},
    {"postgresql://ann:@db/velmora", "postgresql://ann:@db/velmora"}, // an empty one hides nothing
    {"host=db dbname=velmora user=ann password=s3cret",
     "host=db dbname=velmora user=ann password=***"},
    {"password=s3cret host=db", "password=*** host=db"},
    {"host=db password = s3cret dbname=x", "host=db password = *** dbname=x"},
    {"host=db password='two words\\' quote' dbname=x", "host=db password=*** dbname=x"},
    {"host=db password=back\\ slash dbname=x", "host=db password=*** dbname=x"},
    {"host=/tmp dbname=velmora sslmode=require", "host=/tmp dbname=velmora sslmode=require"},
    {"service=velmora", "service=velmora"},
    {"/home/ann/VelmoraData.mdb", "/home/ann/VelmoraData.mdb"},
};

TEST(ServerLocation, HidesEveryPasswordAndKeepsTheRest)
{
    for (const Shown& s : Locations) {
        SCOPED_TRACE(s.location);
        const std::string shown = displayedLocation(s.location);
        EXPECT_EQ(shown, s.shown);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos);
        EXPECT_EQ(shown.find("p%40ss"), std::string::npos);
        EXPECT_EQ(shown.find("two words"), std::string::npos);
    }
}

TEST(ServerLocation, TellsDatabasesFromFiles)
{
    const struct
    {
        const char* location;
        bool database;
    } cases[] = {
        {"postgresql://db/velmora", true},
        {"postgres://db/velmora", true},
        {"host=/tmp dbname=x", true},
        {"  dbname = x", true},
        {"service=velmora", true},
        {"VelmoraData.mdb", false},
        {"/home/ann/VelmoraData.mdb", false},
        {"./a=b.mdb", false},
        {"/media/x=y/VelmoraData.mdb", false},
        {"postgresql:/not-a-uri", false},
        {"=x", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isServerLocation(c.location), c.database) << c.location;
}

} // namespace
