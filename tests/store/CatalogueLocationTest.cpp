// Where a catalogue lies, read from its text alone: a file, or a server named by a connection
// URI or keyword string; and the location as messages show it, never with its password.
#include "CatalogueLocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LocationCase
{
    const char* location;
    bool server;
    const char* displayed;
};

const std::vector<LocationCase> Locations = {
    // Files, shown as they are, '=' and '@' and ':' in their names included.
    {"VelmoraData.mdb", false, "VelmoraData.mdb"},
    {"/home/ann/VelmoraData.mdb", false, "/home/ann/VelmoraData.mdb"},
    {"./dbname=x.mdb", false, "./dbname=x.mdb"},
    {"/srv/a=b/password=secret.mdb", false, "/srv/a=b/password=secret.mdb"},
    {"ann:secret@host.mdb", false, "ann:secret@host.mdb"},
    {"postgresql:/one-slash.mdb", false, "postgresql:/one-slash.mdb"},
    {"=x", false, "=x"},
    {"1host=x", false, "1host=x"},
    {"", false, ""},
    // URIs without a password.
    {"postgresql://host/db", true, "postgresql://host/db"},
    {"postgres://db.example.org:5432/velmora", true, "postgres://db.example.org:5432/velmora"},
    {"postgresql:///velmora", true, "postgresql:///velmora"},
    {"postgresql://ann@host/db", true, "postgresql://ann@host/db"},
    {"postgresql://ann:@host/db", true, "postgresql://ann:@host/db"},
    {"postgresql://host/db?sslmode=require", true, "postgresql://host/db?sslmode=require"},
    // URIs with one.
    {"postgresql://user:secret@host/db", true, "postgresql://user:***@host/db"},
    {"postgres://user:secret@host:5432/db", true, "postgres://user:***@host:5432/db"},
    {"postgresql://user:s%40cret@h1:5432,h2:5433/db", true,
     "postgresql://user:***@h1:5432,h2:5433/db"},
    {"postgresql://user:se@cret@host/db", true, "postgresql://user:***@host/db"},
    {"postgresql://user:pa:ss@host", true, "postgresql://user:***@host"},
    {"postgresql://host/db?password=secret", true, "postgresql://host/db?password=***"},
    {"postgresql://host/db?sslmode=require&password=secret&application_name=v", true,
     "postgresql://host/db?sslmode=require&password=***&application_name=v"},
    {"postgresql://host/db?pass%77ord=secret", true, "postgresql://host/db?pass%77ord=***"},
    {"postgresql://host/db?password=secret#frag", true, "postgresql://host/db?password=***#frag"},
    {"postgresql://a:b@host/db?password=c&password=d", true,
     "postgresql://a:***@host/db?password=***&password=***"},
    {"postgresql://host/db?passwordx=visible", true, "postgresql://host/db?passwordx=visible"},
    // Keyword/value strings.
    {"dbname=velmora", true, "dbname=velmora"},
    {"host=db dbname=velmora user=ann", true, "host=db dbname=velmora user=ann"},
    {"  host = db  dbname=velmora", true, "  host = db  dbname=velmora"},
    {"host=db password=secret dbname=velmora", true, "host=db password=*** dbname=velmora"},
    {"password=secret", true, "password=***"},
    {"host=db password = secret", true, "host=db password = ***"},
    {"host=db password='se cret' user=ann", true, "host=db password=*** user=ann"},
    {"host=db password='it\\'s secret' user=ann", true, "host=db password=*** user=ann"},
    {"host=db password=se\\ cret user=ann", true, "host=db password=*** user=ann"},
    {"host=db password='never closed user=ann", true, "host=db password=***"},
    {"host=db application_name='a b' password=x", true,
     "host=db application_name='a b' password=***"},
    {"host=db passfile=/home/ann/.pgpass", true, "host=db passfile=/home/ann/.pgpass"},
    {"host=db password=", true, "host=db password=***"},
};

class CatalogueLocationTest : public ::testing::TestWithParam<LocationCase>
{
};

TEST_P(CatalogueLocationTest, IsToldApartAndShownWithoutItsPassword)
{
    const LocationCase& c = GetParam();
    EXPECT_EQ(isServerLocation(c.location), c.server) << c.location;
    EXPECT_EQ(displayedLocation(c.location), c.displayed) << c.location;
    // A password is never shown, whatever the location.
    EXPECT_EQ(displayedLocation(c.location).find("secret"),
              std::string(c.displayed).find("secret"));
}

INSTANTIATE_TEST_SUITE_P(Locations, CatalogueLocationTest, ::testing::ValuesIn(Locations));

TEST(CatalogueLocation, HidesThePasswordOfALocationInAnotherPartsMessage)
{
    const std::string uri = "postgresql://ann:secret@db/velmora";
    EXPECT_EQ(withPasswordsHidden("cannot reach " + uri + " (twice: " + uri + ")", uri),
              "cannot reach postgresql://ann:***@db/velmora (twice: "
              "postgresql://ann:***@db/velmora)");
    EXPECT_EQ(withPasswordsHidden("the directory postgresql://ann:secret@db does not exist", uri),
              "the directory postgresql://ann:***@db does not exist");
    EXPECT_EQ(
        withPasswordsHidden("bad password 'it\\'s' for ann", "host=db password='it\\'s' user=ann"),
        "bad password *** for ann");
    EXPECT_EQ(withPasswordsHidden("no such file /a/b.mdb", "/a/b.mdb"), "no such file /a/b.mdb");
    EXPECT_EQ(withPasswordsHidden("nothing of it here", "password=x"), "nothing of it here");
    EXPECT_EQ(withPasswordsHidden("empty", ""), "empty");
}

TEST(CatalogueFileIn, JoinsTheDirectoryAndTheFileName)
{
    EXPECT_EQ(catalogueFileIn("/home/ann"), "/home/ann/VelmoraData.mdb");
    EXPECT_EQ(catalogueFileIn("/"), "/VelmoraData.mdb");
}

} // namespace
