// Object collection: finding indirect objects in the raw file, the QR and attachment collectors, and the
// text helpers on an object's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pdf/cPdfObject.h"
#include "tests/pdf/pdfTestSupport.h"
#include "tests/verify/pageTestSupport.h"
#include "verify/cQRImage.h"
#include "verify/documentState.h"
#include "verify/objectCollection.h"

using namespace pagetest;

namespace {

TEST(collectObjects, ObjectStart) {
    struct Case { std::string file; int expected; } cases[] = {
        {"xx\n12 0 obj", 3},      // the object number's first digit
        {"12 0 obj", 0},          // at the very start of the file
        {"xx\n12\r\n0 obj", 6},   // CR LF: only the LF is stepped over and the CR is no digit
        {"xx 0 obj", 2},          // no object number: the white-space character itself
        {"x/0 obj", 2},           // no white space before the generation: it starts the object
        {" obj", 0},
        {"7\t0 obj", 0},
    };
    for (const Case& c : cases) {
        int objPos = static_cast<int>(c.file.rfind(" obj"));
        EXPECT_EQ(findObjectStart(c.file.data(), objPos), c.expected) << c.file;
    }
    EXPECT_EQ(findObjectStart(nullptr, 3), 0);
}

TEST(collectObjects, MarkedObjectWalk) {
    // Objects 1 and 3 hold the marker (3 in its stream data); 2 does not, and the marker after the last
    // "endobj" belongs to no object.
    const std::string file = "1 0 obj <</M>> endobj\n2 0 obj <<>> endobj\n3 0 obj stream /M endstream endobj /M";
    int cur = 0, objPos = -1, markerPos = -1;
    ASSERT_TRUE(findMarkedObject(file.data(), static_cast<int>(file.size()), &cur, "/M", &objPos, &markerPos));
    EXPECT_EQ(objPos, 3);  // the blank before "obj"
    EXPECT_EQ(markerPos, 10);
    EXPECT_EQ(cur, 21);  // just past the first "endobj"
    ASSERT_TRUE(findMarkedObject(file.data(), static_cast<int>(file.size()), &cur, "/M", &objPos, nullptr));
    EXPECT_EQ(file.compare(objPos - 3, 7, "3 0 obj"), 0);
    EXPECT_EQ(file.compare(cur - 6, 6, "endobj"), 0);
    EXPECT_FALSE(findMarkedObject(file.data(), static_cast<int>(file.size()), &cur, "/M", &objPos, nullptr));
    // An object without "endobj" ends the walk, though the marker stands in it.
    const std::string open = "1 0 obj <</M>>";
    cur = 0;
    EXPECT_FALSE(findMarkedObject(open.data(), static_cast<int>(open.size()), &cur, "/M", &objPos, nullptr));
    EXPECT_FALSE(findMarkedObject(nullptr, 10, &cur, "/M", &objPos, nullptr));
}

TEST(collectObjects, TextHelpers) {
    cString out;
    appendWithoutBreaks(&out, nullptr, nullptr);
    const std::string raw = std::string("a\rb\nc", 5) + '\0' + "d";
    appendWithoutBreaks(&out, raw.data(), raw.data() + raw.size());
    EXPECT_STREQ(out.strBuf, "abcd");
    appendWithoutBreaks(&out, raw.data() + 5, raw.data() + raw.size());  // starts at NUL: nothing
    appendWithoutBreaks(&out, raw.data() + 2, raw.data() + 2);           // empty range
    // An empty range at the very end of a buffer: nothing past the buffer is read (checked under
    // AddressSanitizer; the buffer has no terminating byte).
    std::vector<char> exact(raw.begin(), raw.begin() + 3);
    appendWithoutBreaks(&out, exact.data() + exact.size(), exact.data() + exact.size());
    EXPECT_STREQ(out.strBuf, "abcd");

    cString object("3 0 obj <</QR-Code(001-2)/Width 120/Height 80/Length 5>>");
    cString name;
    EXPECT_TRUE(readQrCodeName(&name, &object));
    EXPECT_STREQ(name.strBuf, "001-2)");  // from 8 past "QR-Code" up to the next '/'
    EXPECT_EQ(readObjectWidth(&object), 120);
    EXPECT_EQ(readObjectHeight(&object), 80);

    cString atStart("QR-Code(1)/Width 5/");
    EXPECT_FALSE(readQrCodeName(&name, &atStart));  // found at offset 0 only
    EXPECT_EQ(readObjectWidth(&atStart), 5);
    cString noKeys("<</Type/XObject>>");
    EXPECT_EQ(readObjectWidth(&noKeys), -1);
    EXPECT_EQ(readObjectHeight(&noKeys), -1);
    cString emptyName("x/QR-Code /Width 4");
    EXPECT_FALSE(readQrCodeName(&name, &emptyName));
    cString tail("x/Height 33");
    EXPECT_EQ(readObjectHeight(&tail), 33);
}

// Runs the producer and keeps the file; the collectors are then run by each test.
class collectDocuments : public testing::Test {
protected:
    void TearDown() override {
        clearDocument();
        gAttachmentMap.clear();
    }

    std::string produce(const std::string& options) {
        EXPECT_TRUE(runProducer(dir.file("doc.pdf"), dir.file("doc.txt"), options));
        manifest = readWholeFile(dir.file("doc.txt"));
        return readWholeFile(dir.file("doc.pdf"));
    }

    std::string manifestHash(const std::string& label) {
        size_t at = manifest.find(" " + label + " ");
        return at == std::string::npos ? "" : manifest.substr(at + label.size() + 2, 102);
    }

    int collect(const std::string& pdf) {
        clearDocument();  // the state may still hold an earlier test's document
        int count = -1;
        bool any = collectQrImages(pdf.data(), static_cast<int>(pdf.size()), &count, false);
        EXPECT_EQ(any, count > 0);
        gAttachmentMap.clear();
        collectAttachmentHashes(pdf.data(), static_cast<int>(pdf.size()), false);
        return count;
    }

    cTempFolder dir;
    std::string manifest;
};

TEST_F(collectDocuments, ImagesInFileOrderWithNameAndSize) {
    std::string pdf = produce("--pages 2 --qr 2 --order reverse --attach 1");
    EXPECT_EQ(collect(pdf), 4);
    const char* names[] = {"002-2", "002-1", "001-2", "001-1"};
    for (int i = 0; i < 4; i++) {
        cQRImage* image = static_cast<cQRImage*>(gQrImageList.nodeAt(i)->nodeData);
        EXPECT_STREQ(image->name.strBuf, names[i]);
        EXPECT_EQ(image->label.strLen, 0);
        EXPECT_GT(image->width, 20);
        EXPECT_EQ(image->width, image->height);
        EXPECT_EQ(image->text.bytesLen, image->textLen);
        EXPECT_EQ(std::string(image->text.bytesBuf, 5), "KIVO2");
    }
    ASSERT_EQ(gAttachmentMap.size(), 1u);
    EXPECT_EQ(gAttachmentMap["img1"], manifestHash("img1"));
}

TEST_F(collectDocuments, FirstAttachmentOfALabelWins) {
    std::string pdf = produce("--pages 1 --attach 2");
    size_t second = pdf.find("(img2)");
    ASSERT_NE(second, std::string::npos);
    ASSERT_LT(pdf.find("(img1)"), second);
    pdf.replace(second, 6, "(img1)");
    const long long digests = cPdfObject::digestCount;
    collect(pdf);
    EXPECT_EQ(cPdfObject::digestCount - digests, 1);  // the second object is not digested
    ASSERT_EQ(gAttachmentMap.size(), 1u);
    EXPECT_EQ(gAttachmentMap["img1"], manifestHash("img1"));
}

// A dictionary cut short by a parse bound or by a value that never ends leaves the bytes after the cut
// unread, and those may change the image (here its /Decode array): the object's label then maps to no
// digest, since the bytes read are exactly the untouched object's and would give its digest.
TEST_F(collectDocuments, AttachmentReadOnlyInPartHasNoDigest) {
    const std::string clean = produce("--pages 1 --attach 2");
    std::string deep;
    for (int i = 0; i <= cPdfObject::kMaxDepth; i++) deep += "/Zz<<";
    for (int i = 0; i <= cPdfObject::kMaxDepth; i++) deep += ">>";
    std::string many;
    char key[16];
    for (int i = 0; i < cPdfObject::kMaxEntries; i++) {
        snprintf(key, sizeof key, "/k%05d 1", i);
        many += key;
    }
    const std::vector<std::string> tampers = {
        deep + "/Decode[1 0]",
        "/Zz<<" + many + ">>/Decode[1 0]",
        "/Zz(a) /Decode[1 0]",
    };
    for (size_t i = 0; i < tampers.size(); i++) {
        SCOPED_TRACE(i);
        std::string pdf = clean;
        size_t label = pdf.find("(img1)");
        ASSERT_NE(label, std::string::npos);
        pdf.insert(pdf.find(">>\nstream", label), tampers[i]);
        collect(pdf);
        EXPECT_EQ(gAttachmentMap["img1"], "");
        EXPECT_EQ(gAttachmentMap["img2"], manifestHash("img2"));

        int start = findObjectStart(pdf.data(), static_cast<int>(pdf.rfind(" obj", label)));
        int end = static_cast<int>(pdf.find("endobj", label)) + 6;
        cPdfObject object;
        object.parse(pdf.data() + start, end - start, false);
        EXPECT_TRUE(object.damaged);
        EXPECT_EQ(object.computeDigestHex(), manifestHash("img1"));
    }
}

// AESV2 encryption of data under the object's key: an initialisation vector made of the object number,
// then the PKCS #5-padded data in CBC mode.
std::string sealed(const cBytes& fileKey, int num, const std::string& data) {
    std::unique_ptr<cBytes> key(cPdfObject::makeObjectKey(fileKey, num, 0));
    unsigned char iv[16] = {};
    iv[0] = static_cast<unsigned char>(num);
    return pdftest::encryptBlocks(*key, iv, pdftest::pkcs5(data));
}

// A hostile file of `count` attachment objects that share one label, each with a stream of streamLen
// bytes that differs from the others' in its first byte; with a file key, label and stream are encrypted
// under each object's key. The text of the first object goes to *first.
std::string sameLabelFile(int count, size_t streamLen, const cBytes* fileKey, std::string* first) {
    std::string file = "%PDF-1.6\n";
    for (int i = 0; i < count; i++) {
        const int num = 10 + i;
        std::string stream(streamLen, static_cast<char>('a' + i % 26));
        stream[0] = static_cast<char>(i);
        std::string label = "same";
        if (fileKey) {
            label = pdftest::octalEscaped(sealed(*fileKey, num, label));
            stream = sealed(*fileKey, num, stream);
        }
        std::string object = std::to_string(num) + " 0 obj\n<</Type/XObject/Subtype/Image/Attach-Image(" + label +
                             ")/Length " + std::to_string(stream.size()) + ">>\nstream\n" + stream +
                             "\nendstream\nendobj";
        if (i == 0) *first = object;
        file += object + "\n";
    }
    return file;
}

// Only the first object of a label is digested (and, encrypted, has its stream decrypted); 64 objects of
// 2 MiB sharing one label cost one digest, and the label maps to the first object's digest.
TEST(collectObjects, SameLabelObjectsAfterTheFirstAreNotDigested) {
    const cBytes fileKey("0123456789abcdef", 16);
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        std::string first;
        const std::string file = sameLabelFile(64, 2u << 20, encrypted ? &fileKey : nullptr, &first);
        cPdfObject expected;
        expected.parse(first.data(), static_cast<int>(first.size()), encrypted);
        if (encrypted) expected.decrypt(fileKey, true);
        const std::string digest = expected.computeDigestHex();
        ASSERT_EQ(expected.getAttachImageLabel(), "same");

        delete gPdfFileKey;
        gPdfFileKey = new cBytes(fileKey);
        gPdfAesV2 = true;
        gAttachmentMap.clear();
        const long long digests = cPdfObject::digestCount;
        const long long decrypted = cPdfObject::streamDecryptCount;
        collectAttachmentHashes(file.data(), static_cast<int>(file.size()), encrypted);
        EXPECT_EQ(cPdfObject::digestCount - digests, 1);
        EXPECT_EQ(cPdfObject::streamDecryptCount - decrypted, encrypted ? 1 : 0);
        ASSERT_EQ(gAttachmentMap.size(), 1u);
        EXPECT_EQ(gAttachmentMap["same"], digest);
        gAttachmentMap.clear();
        delete gPdfFileKey;
        gPdfFileKey = nullptr;
        gPdfAesV2 = false;
    }
}

TEST_F(collectDocuments, ObjectWithBothMarkersIsTakenByBoth) {
    std::string pdf = produce("--pages 1");
    size_t name = pdf.find("/QR-Code(001-1)");
    ASSERT_NE(name, std::string::npos);
    pdf.insert(name, "/Attach-Image(both)");
    EXPECT_EQ(collect(pdf), 1);
    ASSERT_EQ(gAttachmentMap.count("both"), 1u);
    EXPECT_EQ(gAttachmentMap["both"].size(), 102u);
}

// A QR image whose label a producer wrote unescaped with an unbalanced "(", and whose stream holds ")" and
// ">>" after its Flate data (which inflation ignores), is still decoded: the search for the dictionary's end
// reads the label as the entry parser does, and the stream after the dictionary's own ">>" is whole.
TEST_F(collectDocuments, QrImageWithUnescapedLabelIsDecoded) {
    std::string pdf = produce("--pages 1 --qr 2");
    for (const char* label : {"scan(1", "scan(livestream"}) {
        SCOPED_TRACE(label);
        std::string file = pdf;
        size_t name = file.find("/QR-Code(001-1)");
        ASSERT_NE(name, std::string::npos);
        file.replace(name, 15, std::string("/QR-Code(") + label + ")");
        file.insert(file.find("\nendstream", name), ")>>Z");
        ASSERT_EQ(collect(file), 2);
        cQRImage* image = static_cast<cQRImage*>(gQrImageList.nodeAt(0)->nodeData);
        EXPECT_STREQ(image->name.strBuf, label);
        EXPECT_EQ(std::string(image->text.bytesBuf, 5), "KIVO2");
    }
}

TEST_F(collectDocuments, WalkEndsAtAnObjectWithoutEndobj) {
    std::string pdf = produce("--pages 3");
    size_t third = pdf.find("QR-Code(003-1)");
    ASSERT_NE(third, std::string::npos);
    pdf.resize(pdf.find("endobj", third));  // the file ends before the last QR object's "endobj"
    EXPECT_EQ(collect(pdf), 2);
}

TEST_F(collectDocuments, NothingThatDecodes) {
    const std::string pdf =
        "%PDF-1.6\n4 0 obj\n<</Type/XObject/Subtype/Image/QR-Code(001-1)/Width 2/Height 2/Length 2>>\nstream\nxx\n"
        "endstream\nendobj\n5 0 obj\n<</QR-Code(001-2)/Width 1/Height 1>>\nendobj\n";
    EXPECT_EQ(collect(pdf), 0);
    EXPECT_EQ(gQrImageList.listCount, 0);
    // XObject and endobj are no object starts: nothing is found in a file holding only those words.
    const std::string words = "/Type/XObject/QR-Code(001-1) endobj";
    EXPECT_EQ(collect(words), 0);
    int count = 5;
    EXPECT_FALSE(collectQrImages(nullptr, 10, &count, false));
    EXPECT_EQ(count, 0);
    collectAttachmentHashes(nullptr, 10, false);
    EXPECT_TRUE(gAttachmentMap.empty());
}

}  // namespace
