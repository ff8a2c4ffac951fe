// The programs leave out every object whose feature (the core metadata's table of object
// features) is off or unknown to the database: the requests' feature is there and on, so that
// their screens (bxContact's "Заявки" and "Все заявки") are shown to those with the right.
#include <gtest/gtest.h>

#include "testdb.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

using namespace bvxtest;

TEST(RequestsFeature, TheFeatureOfTheRequestsObjectsIsOn)
{
    std::ifstream in(sourceDir() + "/metadata/core.xml");
    ASSERT_TRUE(in) << "metadata/core.xml";
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, std::regex("<rec>\"iz36_cmplnts\",\"([^\"]+)\"</rec>")))
        << "the requests container has a feature";
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "select coalesce(brovix.get_feature_value('" + m[1].str() + "'), 'none')"), "1");
}
