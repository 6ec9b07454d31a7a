// The tag finders that the print-all step uses to join page bodies.
#include <gtest/gtest.h>

#include <string>

#include "verify/verifyDocument.h"

namespace {

TEST(DriverTagFinder, EmptyOrNullTextHasNoTag) {
    unsigned distance = 77;
    EXPECT_EQ(findHtmlOpenTag(""), -1);
    EXPECT_EQ(findHtmlCloseTag(""), -1);
    EXPECT_EQ(findBodyCloseTag(""), -1);
    EXPECT_EQ(findBodyOpenTag("", &distance), -1);
    EXPECT_EQ(findHtmlOpenTag(nullptr), -1);
    EXPECT_EQ(findBodyOpenTag(nullptr, &distance), -1);
    EXPECT_EQ(distance, 77u);
}

TEST(DriverTagFinder, MixedCaseTagsAndSecondForms) {
    // 0 "<HTML>", 6 "<bOdY " with its ">" at 25, 27 "</BODY>", 34 "</html " and no "</html>".
    const std::string text = "<HTML><bOdY class=\"ab cd\">x</BODY></html x";
    ASSERT_EQ(text.size(), 42u);
    unsigned distance = 0;
    EXPECT_EQ(findHtmlOpenTag(text.c_str()), 0);
    EXPECT_EQ(findBodyOpenTag(text.c_str(), &distance), 6);
    EXPECT_EQ(distance, 19u);
    EXPECT_EQ(findBodyCloseTag(text.c_str()), 27);
    EXPECT_EQ(findHtmlCloseTag(text.c_str()), 34);
}

TEST(DriverTagFinder, FirstFormWinsWhereverItStands) {
    // "<body " comes first in the text, but "<body>" occurs too: the first form is the one reported.
    unsigned distance = 0;
    const char* text = "<body class='a'>one</body><body>two";
    EXPECT_EQ(findBodyOpenTag(text, &distance), 26);
    EXPECT_EQ(distance, 5u);
    EXPECT_EQ(findHtmlOpenTag("<p><html lang='zh'>"), 3);
    EXPECT_EQ(findHtmlOpenTag("<p>htm</p>"), -1);
    EXPECT_EQ(findBodyCloseTag("</BODY >"), 0);
}

TEST(DriverTagFinder, BodyTagThatNeverClosesIsNotFound) {
    unsigned distance = 9;
    EXPECT_EQ(findBodyOpenTag("<html><body class='x'", &distance), -1);
    EXPECT_EQ(distance, 9u);
}

}  // namespace
