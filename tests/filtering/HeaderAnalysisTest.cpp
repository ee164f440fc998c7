#include <gtest/gtest.h>

#include "filtering/HeaderAnalysis.h"

using namespace filtering;

TEST(HeaderAnalysis, IpAddressTokens) {
    for (const char* t : {"10.0.0.1", "10.0.0.1.5", "1.2.3.4.", "255.255.255.255.999"})
        EXPECT_TRUE(IsIpAddressToken(t)) << t;
    for (const char* t : {"1.2.3.256", "1.2.3", "1.2..3.4", "", "a.b.c.d", "1.2.3.4a"})
        EXPECT_FALSE(IsIpAddressToken(t)) << t;
    EXPECT_TRUE(IsDigitsAndDots("1.2.3.256"));
    EXPECT_TRUE(IsDigitsAndDots("."));
    EXPECT_FALSE(IsDigitsAndDots(""));
    EXPECT_FALSE(IsDigitsAndDots("1.2.x"));
}

TEST(HeaderAnalysis, FileNameParameter) {
    struct {
        const char* header;
        const char* name;
    } cases[] = {
        {"attachment; filename=\"C:\\Documents\\report.pdf\"; size=100", "report.pdf"},
        {"attachment;\r\n FILENAME='notes.txt'", "notes.txt"},
        {"attachment; filename=Mixed.Case.TXT", "Mixed.Case.TXT"},
        {"attachment; filename= \"  spaced name.doc \" ", "spaced name.doc"},
        {"attachment; filename=\"/home/x/../../etc/passwd\"", "passwd"},
        {"attachment; filename=", ""},
        {"inline", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileNameParameter(c.header), c.name) << c.header;
}
