// Page assembly: grouping QR images into pages by name, joining pieces, the header fields of a QR text
// and the attachment table of the page HTML.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/verify/pageTestSupport.h"
#include "verify/cQRImage.h"
#include "verify/cQRPage.h"
#include "verify/documentState.h"
#include "verify/pageAssembly.h"

using namespace pagetest;

namespace {

// A compressed payload for page `number` whose HTML names the page, split into `count` pieces.
std::vector<std::string> pagePieces(int number, int count) {
    std::string head = tlv(0x5F01, std::string(16, 'D')) + tlv(0x5F04, bytes({9, 0, 0})) +
                       tlv(0x5F06, "<p>page " + std::to_string(number) + "</p>");
    std::string payload = head + tlv(0x5F40, bytes({0x50})) + tlv(0x5F41, digestBlock(head));
    std::string data = zlibCompress(payload);
    std::vector<std::string> pieces;
    size_t step = (data.size() + count - 1) / count;
    for (size_t at = 0; at < data.size(); at += step) pieces.push_back(data.substr(at, step));
    EXPECT_EQ(pieces.size(), static_cast<size_t>(count));
    return pieces;
}

std::string kivoText(const std::string& piece) {
    return "KIVO2:1:2:3:4:" + std::to_string(piece.size()) + ":" + piece;
}

class assembly : public testing::Test {
protected:
    // The state may still hold the document that an earlier test verified.
    void SetUp() override { clearDocument(); }
    void TearDown() override { clearDocument(); }

    void addImage(const char* name, const std::string& text) {
        cQRImage* image = new cQRImage("", name, 21, 21);
        if (!text.empty()) image->text.append(text.data(), static_cast<int>(text.size()));
        image->textLen = static_cast<int>(text.size());
        gQrImageList.append(image);
    }

    // Builds and returns the page count; pages are read with getPage.
    int build(bool expected = true) {
        int count = -1;
        EXPECT_EQ(buildPages(&count), expected);
        EXPECT_EQ(count, getPageCount());
        return count;
    }

    void expectPage(int index, const char* html, int qrCount) {
        cQRPage* page = getPage(index);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->qrState, 0);
        ASSERT_NE(page->pageHtml.bytesBuf, nullptr) << "page " << index + 1 << ": " << text(page->message);
        EXPECT_STREQ(page->pageHtml.bytesBuf, html);
        EXPECT_EQ(text(page->message), "分頁內容無誤! 本頁有 " + std::to_string(qrCount) + " 個 QR Code 圖形資料!");
    }
};

TEST_F(assembly, IndexOrderNotFileOrder) {
    std::vector<std::string> one = pagePieces(1, 2), two = pagePieces(2, 1);
    addImage("001-2", kivoText(one[1]));
    addImage("002-1", kivoText(two[0]));
    addImage("001-1", kivoText(one[0]));
    EXPECT_EQ(build(), 2);
    expectPage(0, "<p>page 1</p>", 2);
    expectPage(1, "<p>page 2</p>", 1);
}

TEST_F(assembly, WholePageImagesByName) {
    // Every image carries the whole payload of one page. pages: per page built, the page whose HTML it
    // shows, 0 for a page without QR code.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> images;  // (image name, page whose payload it carries)
        std::vector<int> pages;
    } cases[] = {
        {"one QR code per page: n images fill n pages, the last one kept", {{"001-1", 1}, {"002-1", 2}}, {1, 2}},
        {"a single image builds its page", {{"001-1", 1}}, {1}},
        {"two images fill at most two pages: page 3 is never tried", {{"001-1", 1}, {"003-1", 3}}, {1, 0}},
        {"the first image of a name wins; the duplicate is never assigned",
         {{"001-1", 1}, {"001-1", 5}, {"002-1", 2}},
         {1, 2, 0}},
        // "1-1" is not "%03d", "001-01" has an index with a leading zero; three images, one assigned:
        // page numbers 1 to 3 are tried.
        {"names compare exactly", {{"1-1", 1}, {"001-01", 1}, {"002-1", 2}}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDocument();
        for (const auto& image : c.images) addImage(image.first, kivoText(pagePieces(image.second, 1)[0]));
        ASSERT_EQ(build(), static_cast<int>(c.pages.size()));
        for (size_t i = 0; i < c.pages.size(); i++) {
            if (c.pages[i] == 0) {
                EXPECT_EQ(getPage(static_cast<int>(i))->qrState, -1) << "page " << i + 1;
            } else {
                std::string html = "<p>page " + std::to_string(c.pages[i]) + "</p>";
                expectPage(static_cast<int>(i), html.c_str(), 1);
            }
        }
    }
}

TEST_F(assembly, NoImageNoPage) {
    int count = 7;
    EXPECT_FALSE(buildPages(&count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(getPageCount(), 0);
}

TEST_F(assembly, PageWithoutQrInTheMiddle) {
    std::vector<std::string> one = pagePieces(1, 2), three = pagePieces(3, 2);
    addImage("001-1", kivoText(one[0]));
    addImage("001-2", kivoText(one[1]));
    addImage("003-1", kivoText(three[0]));
    addImage("003-2", kivoText(three[1]));
    EXPECT_EQ(build(), 3);
    expectPage(0, "<p>page 1</p>", 2);
    EXPECT_EQ(getPage(1)->qrState, -1);
    EXPECT_STREQ(getPage(1)->pageHtml.bytesBuf, "1");
    expectPage(2, "<p>page 3</p>", 2);
}

TEST_F(assembly, MissingIndexIsSkipped) {
    std::vector<std::string> one = pagePieces(1, 2);
    addImage("001-1", kivoText(one[0]));
    addImage("001-3", kivoText(one[1]));
    addImage("002-1", kivoText(pagePieces(2, 1)[0]));
    EXPECT_EQ(build(), 2);
    expectPage(0, "<p>page 1</p>", 2);
    expectPage(1, "<p>page 2</p>", 1);
}

TEST_F(assembly, IndexesAreTriedOnlyUpToTheImageCount) {
    // With two images, index 3 is never tried: page 1 has only its first piece and fails; the second
    // image stays unassigned, so page 2 is tried and has no QR code.
    std::vector<std::string> one = pagePieces(1, 2);
    addImage("001-1", kivoText(one[0]));
    addImage("001-3", kivoText(one[1]));
    EXPECT_EQ(build(), 2);
    EXPECT_EQ(text(getPage(0)->message), "分頁內容解壓縮失敗!");
    EXPECT_EQ(getPage(0)->qrState, 0);
    EXPECT_EQ(getPage(1)->qrState, -1);
}

TEST_F(assembly, OtherHeaderPieceAtOffset24) {
    std::string piece = pagePieces(1, 1)[0];
    std::string header = "XQR01:1:1:1:00000:" + std::to_string(piece.size()) + ":";
    header.insert(14, std::string(24 - header.size(), '0'));  // pad the fifth field to 24 bytes in all
    ASSERT_EQ(header.size(), 24u);
    addImage("001-1", header + piece);
    EXPECT_EQ(build(), 1);
    expectPage(0, "<p>page 1</p>", 1);
}

TEST_F(assembly, ImageWithoutTextLeavesTheRecordAsConstructed) {
    addImage("001-1", "");
    addImage("002-1", kivoText(pagePieces(2, 1)[0]));
    EXPECT_EQ(build(), 2);
    cQRPage* first = getPage(0);
    EXPECT_EQ(first->qrState, 0);
    EXPECT_EQ(first->payload.bytesLen, 0);
    EXPECT_EQ(first->message.strLen, 0);
    expectPage(1, "<p>page 2</p>", 1);
}

TEST_F(assembly, DamagedHeadersStayInsideTheirText) {
    std::string piece = pagePieces(1, 1)[0];
    addImage("001-1", "KIVO2:1:2:3:4:9999:" + piece);  // piece runs past its text
    addImage("002-1", "KIVO2:1:2:3:" + piece);          // fewer than six ':'
    addImage("003-1", "KIVO2:" + std::string(70, 'x') + ":1:2:3:4:" + piece);  // length field past 60 bytes
    addImage("004-1", "short");
    EXPECT_EQ(build(), 4);
    // The piece that runs past its text contributes what the text holds: here the whole piece.
    expectPage(0, "<p>page 1</p>", 1);
    // The others contribute nothing: no payload to parse, no message.
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(getPage(i)->qrState, 0);
        EXPECT_EQ(getPage(i)->pageHtml.bytesLen, 0) << i;
    }
}

TEST_F(assembly, FailedPageStaysWithItsMessage) {
    std::string head = tlv(0x5F06, "<p>x</p>");
    std::string bad = zlibCompress(head + tlv(0x5F40, bytes({0x50})) + tlv(0x5F41, std::string(51, '0')));
    addImage("001-1", kivoText(bad));
    EXPECT_EQ(build(), 1);
    EXPECT_EQ(text(getPage(0)->message), "分頁內容摘要值驗證失敗!");
    EXPECT_EQ(getPage(0)->qrState, 0);
    EXPECT_TRUE(getPage(0)->attachments.empty());
}

TEST_F(assembly, RandomTextsStayInBounds) {
    // Random headers, lengths and bytes under random names: any page count, no read outside a text.
    unsigned seed = 12345;
    auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const char* names[] = {"001-1", "001-2", "002-1", "002-3", "003-1", "001-1"};
    for (int round = 0; round < 40; round++) {
        int count = 1 + static_cast<int>(next() % 6);
        for (int i = 0; i < count; i++) {
            std::string text = next() % 2 ? "KIVO2" : "";
            int len = static_cast<int>(next() % 90);
            for (int k = 0; k < len; k++) text += next() % 4 == 0 ? ':' : static_cast<char>(next() & 0xFF);
            addImage(names[next() % 6], text);
        }
        int pages = build();
        EXPECT_GE(pages, 1);
        EXPECT_LE(pages, count);
        clearDocument();
    }
}

// Page assembly as a walk of the image list for every page and index tried: the model that the indexed
// assembly must reproduce. One entry per page built.
struct ModelPage {
    std::string payload;
    int matched = 0;
    bool missingText = false;
};

std::vector<ModelPage> modelAssembly(const std::vector<std::pair<std::string, std::string>>& images) {
    int n = static_cast<int>(images.size());
    std::map<std::string, const std::string*> firstOfName;  // a lookup of the list walk's first hit
    for (const auto& image : images) {
        if (!image.first.empty()) firstOfName.emplace(image.first, &image.second);
    }
    std::vector<ModelPage> pages;
    int overall = 0;
    for (int page = 1; page <= n && overall < n; page++) {
        ModelPage model;
        for (int index = 1; index <= n; index++) {
            char name[32];
            snprintf(name, sizeof name, "%03d-%d", page, index);
            auto found = firstOfName.find(name);
            if (found == firstOfName.end()) continue;
            model.matched++;
            const std::string& t = *found->second;
            if (t.empty()) {
                model.missingText = true;
                continue;
            }
            int len = static_cast<int>(t.size());
            int offset = getPayloadOffset(t.data(), len), length = getPieceLength(t.data(), len);
            if (length < 1 || offset < 0 || offset >= len) continue;
            model.payload += t.substr(offset, std::min(length, len - offset));
        }
        overall += model.matched;
        pages.push_back(model);
    }
    return pages;
}

class assemblyModel : public assembly {
protected:
    std::vector<std::pair<std::string, std::string>> images;

    void add(const std::string& name, const std::string& t) {
        images.emplace_back(name, t);
        addImage(name.c_str(), t);
    }

    // Builds the pages and compares each with the page that the model's payload gives.
    void expectModel() {
        std::vector<ModelPage> model = modelAssembly(images);
        ASSERT_EQ(build(!model.empty()), static_cast<int>(model.size()));
        for (size_t i = 0; i < model.size(); i++) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            cQRPage* page = getPage(static_cast<int>(i));
            ASSERT_NE(page, nullptr);
            if (model[i].matched == 0) {
                EXPECT_EQ(page->qrState, -1);
                continue;
            }
            EXPECT_EQ(page->qrState, 0);
            cQRPage expected;
            if (!model[i].missingText &&
                expected.parsePayload(model[i].payload.data(), static_cast<int>(model[i].payload.size()))) {
                expected.message.assign(
                    ("分頁內容無誤! 本頁有 " + std::to_string(model[i].matched) + " 個 QR Code 圖形資料!").c_str());
            }
            EXPECT_EQ(text(page->message), text(expected.message));
            EXPECT_EQ(text(page->payload), text(expected.payload));
            EXPECT_EQ(text(page->pageHtml), text(expected.pageHtml));
        }
    }
};

TEST_F(assemblyModel, PageNumbersPastThreeDigits) {
    // 1,000 images whose names match no page keep pages 1 to 999 without QR code, so page 1000 is tried:
    // its name is "1000-1"; "01000-1" and "1000-01" are other names.
    for (int i = 0; i < 1000; i++) add(i % 2 ? "x" : "001-0", "KIVO2:1:2:3:4:1:z");
    std::vector<std::string> pieces = pagePieces(1000, 2);
    add("01000-1", kivoText(pieces[1]));
    add("1000-2", kivoText(pieces[1]));
    add("1000-01", kivoText(pieces[1]));
    add("1000-1", kivoText(pieces[0]));
    expectModel();
    EXPECT_EQ(getPageCount(), 1004);  // two images stay unassigned: pages up to the image count are tried
    expectPage(999, "<p>page 1000</p>", 2);
}

TEST_F(assemblyModel, RandomNamesAsTheListWalkAssignsThem) {
    // Pages split into pieces under indexes with gaps, decoys before or after the real images: duplicate
    // names, spellings that no page and index print to, indexes past the image count, images without
    // text. Each round is compared with the model.
    unsigned seed = 977;
    auto next = [&seed](unsigned bound) { return ((seed = seed * 1103515245u + 12345u) >> 8) % bound; };
    const char* odd[] = {"1-1", "01-1", "0001-1", "001-01", "000-1", "001-0", "001-", "-1", "001--1",
                         "001-1 ", " 001-1", "+01-1", "001-+1", "abc", "", "9999999999-1", "001-99999999999"};
    for (int round = 0; round < 150; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        clearDocument();
        images.clear();
        std::vector<std::pair<std::string, std::string>> entries;
        int pages = 1 + static_cast<int>(next(4));
        for (int page = 1; page <= pages + 1; page++) {
            if (next(4) == 0) continue;  // a page number without images
            int count = 1 + static_cast<int>(next(3));
            std::vector<std::string> pieces = pagePieces(page, count);
            int index = 0;
            for (int k = 0; k < count; k++) {
                index += 1 + static_cast<int>(next(3) == 0);  // now and then a gap
                char name[32];
                snprintf(name, sizeof name, "%03d-%d", page, index);
                entries.emplace_back(name, next(12) == 0 ? std::string() : kivoText(pieces[k]));
            }
        }
        int decoys = static_cast<int>(next(5));
        for (int d = 0; d < decoys; d++) {
            std::string t = kivoText(pagePieces(9, 1)[0]);
            if (next(2) && !entries.empty()) {
                entries.emplace_back(entries[next(static_cast<unsigned>(entries.size()))].first, t);
            } else {
                entries.emplace_back(odd[next(sizeof odd / sizeof odd[0])], t);
            }
        }
        for (size_t i = entries.size(); i > 1; i--) std::swap(entries[i - 1], entries[next(static_cast<unsigned>(i))]);
        for (const auto& entry : entries) add(entry.first, entry.second);
        expectModel();
    }
}

TEST_F(assembly, ManyImagesMatchingNoPageCostLinearWork) {
    // Every page number from 1 to n is tried, each without images. Walking the image list for every page
    // and index would take n^3 steps here.
    const int n = 20000;
    for (int i = 0; i < n; i++) addImage(i % 2 ? "0001-1" : "001-0", "KIVO2:1:2:3:4:1:z");
    EXPECT_EQ(build(), n);
    EXPECT_EQ(getPage(n - 1)->qrState, -1);
}

TEST(assemblyHeader, PayloadOffset) {
    struct Case { std::string text; int expected; } cases[] = {
        {"KIVO2:a:b:c:d:5:hello", 16},
        {"KIVO2::::::x", 11},                              // empty fields count
        {"KIVO2:" + std::string(26, 'f') + ":b:c:d:5:x", 0},  // sixth ':' at offset 40, filled below
        {"KIVO2:a:b", 10},                                 // fewer than six: len + 1
        {"KIVO3:a:b:c:d:5:hello", 24},
        {"", 24},
        {"KIV", 24},
    };
    cases[2].expected = 41;
    ASSERT_EQ(cases[2].text.find("5:x"), 39u);  // so the sixth ':' stands at offset 40
    for (const Case& c : cases) {
        EXPECT_EQ(getPayloadOffset(c.text.data(), static_cast<int>(c.text.size())), c.expected) << c.text;
    }
    EXPECT_EQ(getPayloadOffset(nullptr, 5), 24);
}

TEST(assemblyHeader, PieceLength) {
    struct Case { std::string text; int expected; } cases[] = {
        {"KIVO2:a:b:c:d:123:xyz", 123},
        {"KIVO2::a:b::c:d:77:xyz", 77},              // empty fields are skipped
        {"KIVO2:a:b:c:d:12ab:xyz", 12},              // leading digits
        {"KIVO2:a:b:c:d: 42:xyz", 42},               // leading blank
        {"KIVO2:a:b:c:d:-5:xyz", -5},
        {"KIVO2:a:b:c:d", 0},                        // no sixth field
        {"KIVO2:" + std::string(50, 'a') + ":b:c:d:9:", 0},  // sixth field beyond 60 bytes
        {"KIVO2:" + std::string(44, 'a') + ":b:c:d:1234:", 123},  // cut at byte 60
        {std::string("KIVO2:a:b:\0c:d:5:", 17), 0},  // the fields end at a zero byte
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getPieceLength(c.text.data(), static_cast<int>(c.text.size())), c.expected) << c.text;
    }
    EXPECT_EQ(getPieceLength(nullptr, 10), 0);
}

TEST(assemblyHeader, HexDigits) {
    std::string yes = "0123456789ABCDEFabcdef", no = "gG:/@`xX \xff";
    for (char c : yes) EXPECT_TRUE(isHexDigit(static_cast<unsigned char>(c))) << c;
    for (char c : no) EXPECT_FALSE(isHexDigit(static_cast<unsigned char>(c))) << c;
    EXPECT_FALSE(isHexDigit(0x130));  // not a byte value
}

TEST(assemblyAttachments, Table) {
    const std::string h1(102, 'A'), h2 = "3031ABCDEF";
    auto row = [](const std::string& label, const std::string& hash) {
        return "<tr><td class='attach_item'>image label='" + label + "'</td><td class='attach_hash'>" + hash +
               "</td></tr>";
    };
    struct Case {
        const char* name;
        std::string html;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"two rows", "<table id='attached_table'>" + row("img1", h1) + row("img2", h2) + "</table>",
         {{"img1", h1}, {"img2", h2}}},
        {"no table", row("img1", h1), {}},
        {"same label twice: first wins", "<table id='attached_table'>" + row("a", "1111") + row("a", "2222"),
         {{"a", "1111"}}},
        {"lower-case hash kept as written", "attached_table--" + row("x", "abcdef01"), {{"x", "abcdef01"}}},
        {"double quotes", "attached_table--<td attach> label=\"q\"</td><td attach_hash>  >12AB</td>",
         {{"q", "12AB"}}},
        {"hash tag beyond 200 characters", "attached_table--attach: label='z'" + std::string(189, ' ') +
                                               "attach_hash>12",
         {}},
        {"hash tag just within 200 characters", "attached_table--attach: label='z'" + std::string(188, ' ') +
                                                    "attach_hash>12",
         {{"z", "12"}}},
        {"text ends inside a row", "attached_table--" + row("a", "11") + "<tr><td attach: label='b", {{"a", "11"}}},
        {"text ends after the hash", "attached_table--attach: label='a' attach_hash>FF", {{"a", "FF"}}},
        {"no hex digit after the hash tag", "attached_table--attach: label='a' attach_hash> zz", {}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> got;
        readAttachmentTable(c.html.c_str(), static_cast<int>(c.html.size()), &got);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(assemblyAttachments, TextEndsAtTheFirstZeroByte) {
    std::string html = std::string("attached_table--attach: label='a' attach_hash>FF") + '\0' +
                       "attach: label='b' attach_hash>EE";
    std::map<std::string, std::string> got;
    readAttachmentTable(html.data(), static_cast<int>(html.size()), &got);
    EXPECT_EQ(got.size(), 1u);
    readAttachmentTable(nullptr, 10, &got);
    readAttachmentTable(html.data(), 0, &got);
    EXPECT_EQ(got.size(), 1u);
}

}  // namespace
