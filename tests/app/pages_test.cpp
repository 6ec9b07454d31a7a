// Page display, navigation, toolbar validation and printing of the document window, on page lists set up
// directly in the engine's document state and on a verified sample document.
#include <gtest/gtest.h>

#include <cstring>

#include "appTestSupport.h"
#include "util/cList.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"

using apptest::cAppHarness;

namespace {
// The separator that print-all puts between two pages, as every joined string expected below
// shows.
const std::string kBreak = "<div style='page-break-after: always;'></div>";

// The engine's page list holds these pages (nullptr: a page without QR code); the harness's document
// shows them as a verified document.
class PagesTest : public ::testing::Test {
protected:
    // Each test gets a fresh harness, whose doc, views and script record the loads, prints and
    // alerts checked below.
    cAppHarness app;

    // Tests call this more than once, so the engine's page list is cleared first; otherwise
    // earlier pages would stay in front of the new ones.
    void setPages(const std::vector<const char*>& htmls) {
        clearDocument();
        for (const char* html : htmls) {
            cQRPage* page = new cQRPage();
            if (html) {
                // The bytes go in exactly as given by strlen, so invalid UTF-8 reaches the page
                // unchanged; a null entry instead marks a page without QR code.
                page->pageHtml.append(html, static_cast<int>(strlen(html)));
            } else {
                page->setNoQr();
            }
            gPageList.append(page);
        }
        // The count includes pages without QR code, so navigation walks over them too; presetting
        // page 0 and showing it puts the first page into htmlView, which tests check at once.
        app.doc.kivoPages = static_cast<int>(htmls.size());
        app.doc.presetCurrentPage(0);
        app.doc.showCurrentPage();
    }

    // Prints all pages and returns the document that the print view printed.
    std::string printAll() {
        // Print-all loads the joined text into htmlPrint and prints only after that load finishes,
        // hence the event loop run. Counting prints first lets this be called repeatedly; an empty
        // string is returned instead of indexing when no new print came.
        size_t before = app.script.eventTexts("printOperation", "htmlPrint").size();
        app.doc.onPrintAll(nullptr);
        app.script.runEventLoop();
        std::vector<std::string> printed = app.script.eventTexts("printOperation", "htmlPrint");
        EXPECT_EQ(printed.size(), before + 1);
        return printed.size() > before ? printed.back() : "";
    }

    // The page list is engine state outside the fixture, so it is cleared here to keep the next
    // test from seeing these pages.
    void TearDown() override { clearDocument(); }
};

// Text up to the tag; when the tag is absent, find gives npos and substr keeps the whole text.
std::string before(const std::string& text, const char* tag) { return text.substr(0, text.find(tag)); }
// Text after the '>' that ends the tag, so attributes are skipped: after("<body ><p>3</p>", "<body
// ") gives "<p>3</p>".
std::string after(const std::string& text, const char* tag) {
    size_t at = text.find(tag);
    return text.substr(text.find('>', at) + 1);
}
}  // namespace

// Requests are clamped into 0..kivoPages-1: -5 shows 0, and 3 or 7 show 2. The engine's index
// follows the same value. With no pages the index is -1 and showing loads empty HTML.
TEST_F(PagesTest, PresetCurrentPageClampsAndTellsTheEngine) {
    setPages({"<p>1</p>", "<p>2</p>", "<p>3</p>"});
    struct {
        int asked;
        int shown;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {7, 2}};
    for (const auto& c : cases) {
        app.doc.presetCurrentPage(c.asked);
        EXPECT_EQ(app.doc.currentPage, c.shown) << c.asked;
        EXPECT_EQ(getCurrentPageIndex(), c.shown) << c.asked;
    }
    app.doc.kivoPages = 0;
    app.doc.presetCurrentPage(0);
    EXPECT_EQ(app.doc.currentPage, -1);
    EXPECT_EQ(getCurrentPageIndex(), -1);
    app.doc.showCurrentPage();
    EXPECT_EQ(app.htmlView.html, "");
}

// Back needs a page before the current one and forward one after it; view-cert and print-page need
// any page. The open item is always enabled and an unknown identifier never is.
TEST_F(PagesTest, ToolbarValidationFollowsPagesAndCurrentPage) {
    cToolbarItem other("other", "other");
    cToolbarItem sameIdentifier(app.btnForward.itemIdentifier, "a second forward item");
    struct {
        int pages;
        int current;
        bool viewCert, printPage, back, forward;
    } cases[] = {
        {0, 0, false, false, false, false},
        {1, 0, true, true, false, false},
        {3, 0, true, true, false, true},
        {3, 1, true, true, true, true},
        {3, 2, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages at " << c.current);
        app.doc.kivoPages = c.pages;
        app.doc.currentPage = c.current;
        EXPECT_EQ(app.doc.validateToolbarItem(&app.btnViewCert), c.viewCert);
        EXPECT_EQ(app.doc.validateToolbarItem(&app.btnPrintPage), c.printPage);
        EXPECT_EQ(app.doc.validateToolbarItem(&app.btnBack), c.back);
        EXPECT_EQ(app.doc.validateToolbarItem(&app.btnForward), c.forward);
        EXPECT_EQ(app.doc.validateToolbarItem(&sameIdentifier), c.forward);  // items are told by identifier
        EXPECT_TRUE(app.doc.validateToolbarItem(&app.btnOpenKivo));
        EXPECT_FALSE(app.doc.validateToolbarItem(&other));
        // The window's toolbar enables the print-all control exactly as the print-page item.
        app.btnPrintAll.setEnabled(!c.printPage);
        app.toolbar.validateVisibleItems();
        EXPECT_EQ(app.btnPrintAll.enabled, c.printPage);
        EXPECT_EQ(app.btnPrintPage.enabled, c.printPage);
        EXPECT_EQ(app.btnForward.enabled, c.forward);
    }
    // A toolbar applies the answers to its items.
    cToolbar toolbar;
    toolbar.items = {&app.btnBack, &app.btnForward, &other};
    toolbar.validator = [](void* doc, cToolbarItem* item) { return static_cast<MainDoc*>(doc)->validateToolbarItem(item); };
    toolbar.validatorTarget = &app.doc;
    toolbar.validateVisibleItems();
    EXPECT_TRUE(app.btnBack.enabled);
    EXPECT_FALSE(app.btnForward.enabled);
    EXPECT_FALSE(other.enabled);
}

TEST_F(PagesTest, BackAndForwardMoveOnePageAndStopAtTheEnds) {
    setPages({"<p>one</p>", "<p>two</p>", "<p>three</p>"});
    EXPECT_EQ(app.htmlView.html, "<p>one</p>");
    app.doc.onBack(nullptr);
    EXPECT_EQ(app.htmlView.html, "<p>one</p>");
    app.doc.onForward(nullptr);
    EXPECT_EQ(app.htmlView.html, "<p>two</p>");
    EXPECT_EQ(getCurrentPageIndex(), 1);
    app.doc.onForward(nullptr);
    // Forward on the last page keeps the index but still loads the page once more, which the load
    // count shows.
    size_t loads = app.script.eventTexts("load").size();
    app.doc.onForward(nullptr);  // the last page is shown again
    EXPECT_EQ(app.htmlView.html, "<p>three</p>");
    EXPECT_EQ(app.script.eventTexts("load").size(), loads + 1);
    app.doc.onBack(nullptr);
    EXPECT_EQ(app.htmlView.html, "<p>two</p>");
    EXPECT_EQ(app.doc.currentPage, 1);
}

TEST_F(PagesTest, OnePageDocumentReloadsItsPageAndPrintsAllAsOnePage) {
    setPages({"<p>alone</p>"});
    app.doc.onBack(nullptr);
    app.doc.onForward(nullptr);
    EXPECT_EQ(app.htmlView.html, "<p>alone</p>");
    EXPECT_EQ(app.doc.currentPage, 0);
    // With one page, print-all prints the page view directly as a single print event and loads
    // nothing into htmlPrint.
    size_t before = app.script.events.size();
    app.doc.onPrintAll(nullptr);
    app.script.runEventLoop();
    ASSERT_EQ(app.script.events.size(), before + 1);
    EXPECT_EQ(app.script.events[before].kind, "print");
    EXPECT_EQ(app.script.events[before].view, "htmlView");
    EXPECT_EQ(app.script.events[before].text, "<p>alone</p>");
    EXPECT_EQ(app.htmlPrint.html, "");
}

TEST_F(PagesTest, PageWithoutQrOrWithoutValidUtf8ShowsTheEmptyPage) {
    // A page without QR code, an invalid UTF-8 sequence and an empty text all show empty HTML;
    // only the last, valid UTF-8 page shows its text.
    setPages({nullptr, "<p>\xC3\x28</p>", "", "<p>\xE9\xA0\x81</p>"});
    EXPECT_EQ(app.htmlView.html, "");
    app.doc.onForward(nullptr);
    EXPECT_EQ(app.htmlView.html, "");
    app.doc.onForward(nullptr);
    EXPECT_EQ(app.htmlView.html, "");
    app.doc.onForward(nullptr);
    EXPECT_EQ(app.htmlView.html, "<p>頁</p>");
}

TEST_F(PagesTest, PageActionsWithoutDocumentDoNothing) {
    setPages({"<p>1</p>", "<p>2</p>"});
    // The page list still holds two pages, so this checks that the page count alone gates every
    // action: no event at all may follow.
    app.doc.kivoPages = 0;  // as after the reset of an open action
    size_t before = app.script.events.size();
    app.doc.onBack(nullptr);
    app.doc.onForward(nullptr);
    app.doc.onPrintPage(nullptr);
    app.doc.onPrintAll(nullptr);
    app.doc.preparePrintAll();
    app.script.runEventLoop();
    EXPECT_EQ(app.script.events.size(), before);
}

TEST_F(PagesTest, PrintPagePrintsWhatThePageViewShows) {
    setPages({"<p>1</p>", "<p>2</p>"});
    app.doc.onForward(nullptr);
    app.doc.onPrintPage(nullptr);
    std::vector<std::string> printed = app.script.eventTexts("print");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "<p>2</p>");
}

TEST_F(PagesTest, PrintAllJoinsTwoPagesAtTheirBodies) {
    const std::string first = "<html><head><title>A</title></head><body><p>first</p></body></html>";
    const std::string second = "<html><head><title>B</title></head><body class='x' id=\"b\"><p>second</p></body></html>";
    setPages({first.c_str(), second.c_str()});
    // The head and body opening come from the first page, the closing tags from the last. The
    // second body's attributes are dropped with its opening tag.
    std::string expected = "<html><head><title>A</title></head><body><p>first</p>" + kBreak +
                           "<p>second</p></body></html>";
    EXPECT_EQ(printAll(), expected);
    // The print view first gets the empty page, then the joined one; only the finished load prints.
    std::vector<std::string> loads = app.script.eventTexts("load", "htmlPrint");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0], "");
    EXPECT_EQ(loads[1], expected);
    EXPECT_EQ(printAll(), expected);  // every print-all prints once more
}

// Body tags are found in any letter case and with attributes or spaces inside. The last page keeps
// its own close tag "</BODY >" because everything after its opening tag is taken.
TEST_F(PagesTest, PrintAllTakesMiddleBodiesInAnyLetterCase) {
    const std::string first = "<HTML><HEAD></HEAD><BODY><p>1</p></BODY></HTML>";
    const std::string middle = "<html><Body Style='color:red'><p>2</p></bOdY></html>";
    const std::string last = "<html><body ><p>3</p></BODY ></html>";
    setPages({first.c_str(), middle.c_str(), last.c_str()});
    EXPECT_EQ(printAll(), before(first, "</BODY>") + kBreak + "<p>2</p>" + kBreak + after(last, "<body "));
}

// A break goes before each page with QR code after index 0, even when page 0 is missing. Two pages
// without QR code give no break at all.
TEST_F(PagesTest, PrintAllLeavesOutPagesWithoutQrByIndex) {
    const std::string page = "<html><head><title>T</title></head><body><p>x</p></body></html>";
    // The first page without QR code: no head, the text starts with the break of page 1.
    setPages({nullptr, page.c_str(), page.c_str()});
    EXPECT_EQ(printAll(), kBreak + "<p>x</p>" + kBreak + "<p>x</p></body></html>");
    // The last page without QR code: no closing tags.
    setPages({page.c_str(), page.c_str(), nullptr});
    EXPECT_EQ(printAll(), before(page, "</body>") + kBreak + "<p>x</p>");
    // No page with QR code: an empty document is printed.
    setPages({nullptr, nullptr});
    EXPECT_EQ(printAll(), "");
}

// Where a body tag is missing, the page is cut somewhere in its text, so only its place and
// presence are checked. With an empty first page, the output starts at the first break.
TEST_F(PagesTest, PrintAllCutsPagesWithMissingTagsWithinTheirText) {
    setPages({"<p>no body at all</p>", "<body><p>open only", "<p>close only</p></body>", "<body"});
    std::string joined = printAll();
    EXPECT_EQ(joined.find("<p>no body at all</p>" + kBreak), 0u);
    EXPECT_NE(joined.find("<p>open only"), std::string::npos);
    EXPECT_NE(joined.find("<p>close only</p>"), std::string::npos);
    // An empty text and a text that is only a close tag.
    setPages({"", "</body>", "</BODY><body>"});
    EXPECT_EQ(printAll().find(kBreak), 0u);
}

// The harness opens a real three-page sample. Its joined print keeps the pages in order, has one
// head and ends with the last page's </html>. No fixture clears here, so the test clears the
// engine's document itself.
TEST(PagesDocument, VerifiedDocumentPagesForwardAndPrintsAllItsPages) {
    apptest::cSamples samples;
    ASSERT_TRUE(samples.make("verified"));
    cAppHarness app;
    app.open(samples.pdf("verified"));
    ASSERT_EQ(app.doc.kivoPages, 3);
    app.doc.onForward(nullptr);
    EXPECT_NE(app.htmlView.html.find("KIVO page 2"), std::string::npos);
    EXPECT_EQ(getCurrentPageIndex(), 1);
    app.doc.onPrintAll(nullptr);
    app.script.runEventLoop();
    std::vector<std::string> printed = app.script.eventTexts("printOperation");
    ASSERT_EQ(printed.size(), 1u);
    const std::string& joined = printed[0];
    size_t one = joined.find("KIVO page 1"), two = joined.find("KIVO page 2"), three = joined.find("KIVO page 3");
    EXPECT_TRUE(one < two && two < three && three != std::string::npos);
    EXPECT_EQ(joined.find("<head>"), joined.rfind("<head>"));
    EXPECT_EQ(joined.find("</html>"), joined.size() - strlen("</html>"));
    clearDocument();
}
