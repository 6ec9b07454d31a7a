// Parsing of image objects in the producer's compact syntax, stored forms, the canonical text and digest,
// the accessors, and damaged or hostile input.
#include "pdf/cPdfObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/cPdfEncryptDict.h"
#include "tests/pdf/pdfTestSupport.h"
#include "util/zeroedStorage.h"

using pdftest::bytesOf;
using pdftest::stringOf;

namespace {
const char kWorkedExample[] =
    "7 0 obj\n<</Type/XObject/Subtype/Image/Width 120/Height 80/ColorSpace/DeviceRGB/BitsPerComponent 8"
    "/Filter/FlateDecode/Attach-Image(img1)/SMask 8 0 R/DecodeParms<</Predictor 15/Columns 120>>/Length 5>>"
    "\nstream\nABCDE\nendstream\nendobj";

// An object whose dictionary holds the given entries, with a short stream.
std::string objectWith(const std::string& entries) {
    return "3 0 obj\n<<" + entries + ">>\nstream\nXY\nendstream\nendobj";
}

void parseText(cPdfObject* object, const std::string& text, bool encrypted = false) {
    cBytes bytes = bytesOf(text);
    object->parse(bytes, encrypted);
}

std::string stored(const cPdfObject& object, const std::string& key) {
    auto it = object.dict.find(key);
    return it == object.dict.end() ? std::string("<absent>") : stringOf(it->second);
}

std::string keysOf(const cPdfObject& object) {
    std::string keys;
    for (const auto& entry : object.dict) keys += (keys.empty() ? "" : ",") + entry.first;
    return keys;
}
}  // namespace

TEST(PdfObject, WorkedExampleGivesItsEntriesAndCanonicalText) {
    cPdfObject object;
    parseText(&object, kWorkedExample);
    EXPECT_EQ(object.objectNumber, 7);
    EXPECT_EQ(object.generation, 0);
    EXPECT_EQ(stringOf(*object.stream), "ABCDE");
    EXPECT_EQ(keysOf(object), "Attach-Image,BitsPerComponent,ColorSpace,DecodeParms,Filter,Height,Length,SMask,"
                              "Subtype,Type,Width");
    EXPECT_EQ(stored(object, "DecodeParms"), "<</Columns 120/Predictor 15>>");
    EXPECT_EQ(stored(object, "SMask"), " 8 0 R");
    std::unique_ptr<cBytes> text(object.serialize());
    EXPECT_EQ(stringOf(*text),
              "obj\n<</Attach-Image(img1)/BitsPerComponent 8/ColorSpace/DeviceRGB/DecodeParms<</Columns 120"
              "/Predictor 15>>/Filter/FlateDecode/Height 80/Length 5/Subtype/Image/Type/XObject/Width 120>>stream\n"
              "ABCDE\nendstream\nobj");
    // SHA-256 DigestInfo of that text, computed with Python's hashlib.
    EXPECT_EQ(object.computeDigestHex(),
              "3031300D060960864801650304020105000420E9A69A37A45BD5A713574972BBE468DBC60048358F73E56FF1AD9F14FFFD9691");
    EXPECT_EQ(object.getAttachImageLabel(), "img1");
    EXPECT_EQ(object.getWidth(), 120);
    EXPECT_EQ(object.getHeight(), 80);
}

struct StoredCase {
    const char* entries;  // dictionary entries as written
    const char* key;
    std::string topLevel;  // stored form at the top level
    std::string nested;    // canonical entries of a nested dictionary holding the same entries
};

TEST(PdfObject, StoredFormsAtTopLevelAndNested) {
    const std::vector<StoredCase> cases = {
        {"/BitsPerComponent 8/Next 1", "BitsPerComponent", " 8", "/BitsPerComponent 8/Next 1"},
        {"/ColorSpace/DeviceGray/Next 1", "ColorSpace", "/DeviceGray", "/ColorSpace/DeviceGray/Next 1"},
        {"/Length 12 0 R/Next 1", "Length", " 12 0 R", "/Length 12 0 R/Next 1"},
        {"/Attach-Image(img1)/Next 1", "Attach-Image", "(img1)", "/Attach-Image(img1)/Next 1"},
        {"/DecodeParms<</Predictor 15/Columns 8>>/Next 1", "DecodeParms", "<</Columns 8/Predictor 15>>",
         "/DecodeParms<</Columns 8/Predictor 15>>/Next 1"},
        {"/Filter[/FlateDecode]/Next 1", "Filter", "[/FlateDecode]", "[/FlateDecode]/Next 1"},
        {"/Decode[1 0]/Next 1", "Decode", "1 0]", "/Decode[1 0]/Next 1"},
        {"/A(a)b)/Next 1", "A", "(a)b)", "/A(a)b)/Next 1"},
        {"/A(x)/W 5)/Next 1", "A", "(x)/W 5)", "/A(x)/W 5)/Next 1"},
        {"/ColorSpace[/Indexed/DeviceRGB 255(abc)]/Next 1", "ColorSpace", "[/Indexed/DeviceRGB 255(abc)]",
         "[/Indexed/DeviceRGB 255(abc)]/Next 1"},
        // A blank between a name key and a name value turns the value into a key of its own.
        {"/Filter /FlateDecode/Next 1", "Filter", " ", "/Filter /FlateDecode/Next 1"},
        {"/Filter /FlateDecode/Next 1", "FlateDecode", "/Next 1", "/Filter /FlateDecode/Next 1"},
        // Name arrays: plain documents store the canonical escape form (simple escapes resolved, other
        // bytes outside the printable range as a backslash and three raw octal digit values).
        {"/A[/X(\\(\\101\\))]/Next 1", "A", "[/X((\\101))]", "[/X(\\(\\101\\))]/Next 1"},
        {"/Z 1/Y 2/X 3", "X", " 3", "/X 3/Y 2/Z 1"},
        {"/K 1/K 2/L 3", "K", " 2", "/K 2/L 3"},
        {" /B 1/A 2", "B", " 1", "/A 2/B 1"},
        {"/D<</B<</Y 1/X 2>>/A 3>>/Next 1", "D", "<</A 3/B<</X 2/Y 1>>>>", "/D<</A 3/B<</X 2/Y 1>>>>/Next 1"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.entries);
        cPdfObject top;
        parseText(&top, objectWith(c.entries));
        EXPECT_EQ(stored(top, c.key), c.topLevel);
        cPdfObject outer;
        parseText(&outer, objectWith(std::string("/N<<") + c.entries + ">>/Z 0"));
        EXPECT_EQ(stored(outer, "N"), "<<" + c.nested + ">>");
        EXPECT_EQ(stored(outer, "Z"), " 0");
    }
}

TEST(PdfObject, RawBytesInNameArrayTakeCanonicalFormInPlainDocumentsOnly) {
    static const char kEntries[] = "/A[/X(\0\n\xff)]/Next 1";
    static const char kCanonical[] = "[/X(\\\0\0\0\\\0\1\2\\\3\7\7)]";
    static const char kRaw[] = "[/X(\0\n\xff)]";
    const std::string entries(kEntries, sizeof kEntries - 1);
    cPdfObject plain;
    parseText(&plain, objectWith(entries));
    EXPECT_EQ(stored(plain, "A"), std::string(kCanonical, sizeof kCanonical - 1));
    cPdfObject encrypted;
    parseText(&encrypted, objectWith(entries), true);
    EXPECT_EQ(stored(encrypted, "A"), std::string(kRaw, sizeof kRaw - 1));
    cPdfObject escaped;
    parseText(&escaped, objectWith("/A[/X(\\(\\101\\))]/Next 1"), true);
    EXPECT_EQ(stored(escaped, "A"), "[/X((A))]");
    // A nested dictionary inside the array is made canonical in place; the escapes around it are read
    // across it.
    static const char kNested[] = "/A[/X\\n<</Q 2/P 1>>\xff\\n]/Next 1";
    const std::string nested(kNested, sizeof kNested - 1);
    cPdfObject nestedPlain;
    parseText(&nestedPlain, objectWith(nested));
    static const char kNestedCanonical[] = "[/X\n<</P 1/Q 2>>\\\3\7\7\n]";
    EXPECT_EQ(stored(nestedPlain, "A"), std::string(kNestedCanonical, sizeof kNestedCanonical - 1));
    cPdfObject nestedEncrypted;
    parseText(&nestedEncrypted, objectWith(nested), true);
    EXPECT_EQ(stored(nestedEncrypted, "A"), "[/X\n<</P 1/Q 2>>\xff\n]");
}

TEST(PdfObject, LiteralStringFollowedByDictionaryEndClosesBoth) {
    cPdfObject object;
    parseText(&object, objectWith("/A(x)>>/B 1"));
    EXPECT_EQ(keysOf(object), "A");
    EXPECT_EQ(stored(object, "A"), "(x)");
}

TEST(PdfObject, StreamBounds) {
    struct Case {
        std::string text;
        std::string stream;
    };
    const std::vector<Case> cases = {
        {"1 0 obj\n<</A 1>>\nstream\r\nabc\nendstream\nendobj", "abc"},
        {"1 0 obj\n<</A 1>>\nstream\nabcXendstream\nendobj", "abc"},   // the byte before endstream goes
        {"1 0 obj\n<</A 1>>\nstream\nendstream\nendobj", ""},
        {"1 0 obj\n<</A 1>>\nstream\nabc", ""},                        // no endstream
        {"1 0 obj\n<</A 1>>\nendstream\nendobj", ""},                  // "stream" only inside endstream
        {"1 0 obj\n<</A 1>>\nstream", ""},
        {"1 0 obj\n<</A 1>>\nstream\r", ""},
        // A hex string is skipped whole on the way to the dictionary's end: its '(' opens no literal string.
        {"1 0 obj\n<</A 1/H<(>/L(livestream)>>\nstream\nabc\nendstream\nendobj", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cPdfObject object;
        parseText(&object, c.text);
        EXPECT_EQ(stringOf(*object.stream), c.stream);
        EXPECT_EQ(stored(object, "A"), " 1");
    }
}

// The dictionary ends at its own ">>": "stream" and "endstream" inside its strings (literal strings with
// escapes and nested parentheses, in nested dictionaries) do not cut it, and the stream is the
// one after that ">>". Where the word stands outside a string before the ">>" (a name), or the dictionary
// never closes, the dictionary is cut at the first "stream" after "<<", as it always was.
TEST(PdfObject, StreamWordsInsideStringsDoNotEndTheDictionary) {
    struct Case {
        std::string entries;  // between "<<" and ">>\nstream\nXY\nendstream\nendobj"
        std::string keys;
        std::string stream;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"/La(livestream)/Ub(https://h/upstream/endstream)", "La,Length,Ub", "XY", false},
        {"/La(a(stream)b)/Ub(x)", "La,Length,Ub", "XY", false},
        {"/La(a\\)stream\\(b)/Ub(x)", "La,Length,Ub", "XY", false},
        {"/La(a\\\\)/Ub(stream)", "La,Length,Ub", "XY", false},
        {"/La(x>>stream)/Ub(x)", "La,Length,Ub", "XY", false},
        {"/Dd<</Ss(endstream)>>/La(x)", "Dd,La,Length", "XY", false},
        // Outside a string the word keeps today's cut: here after "/K", and the "stream" of the name
        // starts the stream.
        {"/Kstream 1/La(x)", "", "1/La(x)/Length 2>>\nstream\nXY", true},
        // A string that never closes (no ")" before the end of the object): the cut at the first "stream"
        // stays.
        {"/La(a(stream", "", "Length 2>>\nstream\nXY", true},
        // An unbalanced '(' does not keep a string open: the string ends where the entry parser ends it, at
        // the ')' followed by "/Le" (under the PDF rule of nested parentheses it never closed, and the
        // object was cut at the "stream" in the label).
        {"/La(a(stream)", "La,Length", "XY", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        cPdfObject object;
        parseText(&object, "3 0 obj\n<<" + c.entries + "/Length 2>>\nstream\nXY\nendstream\nendobj");
        EXPECT_EQ(keysOf(object), c.keys);
        EXPECT_EQ(stringOf(*object.stream), c.stream);
        EXPECT_EQ(object.damaged, c.damaged);
    }
    cPdfObject nested;
    parseText(&nested, "3 0 obj\n<</Attach-Image(a(stream)b)/Attach-URL(https://h/endstream)>>\nstream\nXY\n"
                       "endstream\nendobj");
    std::unique_ptr<cBytes> text(nested.serialize());
    EXPECT_EQ(stringOf(*text), "obj\n<</Attach-Image(a(stream)b)/Attach-URL(https://h/endstream)>>stream\nXY\n"
                               "endstream\nobj");
}

// One rule for where a literal string ends (the entry parser's own): the search for the
// dictionary's end reads every string as the entry parser does, so a label written unescaped with an
// unbalanced '(' or a trailing backslash no longer carries that search through the real ">>" into stream
// data holding a ')' and a ">>". A close that is not followed, after white space, by "stream" or by the
// end of the object lies in the stream data and is not taken: the first "stream" cuts the dictionary, as
// it always did.
TEST(PdfObject, DictionaryEndReadsStringsAsTheEntryParserDoes) {
    struct Case {
        std::string text;
        std::string keys;
        std::string stream;
        bool damaged;
        std::string label;  // the "QR-Code" or "Attach-Image" label read
    };
    const std::vector<Case> cases = {
        {"1 0 obj\n<</QR-Code(a(b)/Width 1/Height 1>>\nstream\nXY)>>Z\nendstream\nendobj", "Height,QR-Code,Width",
         "XY)>>Z", false, "a(b"},
        {"1 0 obj\n<</Attach-Image(C:\\)/Length 6>>\nstream\nAB)>>C\nendstream\nendobj", "Attach-Image,Length",
         "AB)>>C", false, "C:\\"},
        // The same with the word "stream" in the label.
        {"1 0 obj\n<</Attach-Image(C:\\livestream\\)/Length 6>>\nstream\nAB)>>C\nendstream\nendobj",
         "Attach-Image,Length", "AB)>>C", false, "C:\\livestream\\"},
        {"1 0 obj\n<</QR-Code(scan(livestream)/Width 1/Height 1>>\nstream\nXY)>>Z\nendstream\nendobj",
         "Height,QR-Code,Width", "XY)>>Z", false, "scan(livestream"},
        {"1 0 obj\n<</Attach-Image(scan(1)/Attach-URL(https://h/up(stream)/Length 6>>\r\nstream\r\nAB)>>C\n"
         "endstream\nendobj",
         "Attach-Image,Attach-URL,Length", "AB)>>C", false, "scan(1"},
        // A close followed by the end of the object: an object without a stream.
        {"1 0 obj\n<</Attach-Image(a(livestream)>>\nendobj", "Attach-Image", "", false, "a(livestream"},
        {"1 0 obj\n<</Attach-Image(a(livestream)>>", "Attach-Image", "", false, "a(livestream"},
        // A close followed by anything else is not taken: the old cut, here at the word in the label.
        {"1 0 obj\n<</Attach-Image(livestream)/Length 2>>junk\nstream\nXY\nendstream\nendobj", "",
         "/Length 2>>junk\nstream\nXY", true, ""},
        // A string that the entry parser does not close before the real ">>" ends in the stream data, at
        // ")>>"; the close found after it is followed by "C" and not taken, so the stream stays whole.
        {"1 0 obj\n<</Attach-Image(x)y>>\nstream\nAB)>>C\nendstream\nendobj", "", "AB)>>C", true, ""},
        // An escaped ')' followed by "/" and two letters ends the string, as the entry parser reads it.
        {"1 0 obj\n<</Attach-Image(a\\)/Bc(livestream)/Length 6>>\nstream\nAB)>>C\nendstream\nendobj",
         "Attach-Image,Bc,Length", "AB)>>C", false, "a\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cPdfObject object;
        parseText(&object, c.text);
        EXPECT_EQ(keysOf(object), c.keys);
        EXPECT_EQ(stringOf(*object.stream), c.stream);
        EXPECT_EQ(object.damaged, c.damaged);
        EXPECT_EQ(object.dict.count("QR-Code") ? object.getQrCodeLabel() : object.getAttachImageLabel(), c.label);
    }
}

// The test kit's writer computes the digest of each attachment object on its own; labels and URLs holding
// the words, with escaped parentheses and backslashes, in a plain document and, through an initialisation
// vector that spells them, in the encrypted strings of an AESV2 document.
TEST(PdfObject, StreamWordsInStringsKeepTheWritersDigest) {
    struct Case {
        std::string args;
        bool encrypted;
        int objects;
    };
    const std::vector<Case> cases = {
        {"--attach livestream --attach 'up(stream)x' --attach 'a\\b)endstream('", false, 3},
        {"--revision 4 --string-iv endstreamLIVEstr --attach livestream --attach 'a(b)c'", true, 2},
        // An indexed colour space before the labels: its palette string holds escaped parentheses.
        {"--indexed --attach livestream --attach 'up(stream)x'", false, 2},
        {"--indexed --unescaped --attach 'scan(livestream' --attach 'C:\\stream\\'", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        cTempFolder dir;
        std::vector<std::string> lines = pdftest::writeDocument(dir, pdftest::quote(dir.file("doc.pdf")) + " " + c.args);
        const std::string pdf = readWholeFile(dir.file("doc.pdf"));
        cBytes fileKey;
        int objects = 0;
        for (const std::string& line : lines) {
            std::istringstream fields(line);
            std::string kind, num, attach, label, digest;
            fields >> kind;
            if (kind == "file_key") {
                std::string hex;
                fields >> hex;
                for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                    char byte = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
                    fileKey.append(&byte, 1);
                }
                continue;
            }
            ASSERT_EQ(kind, "object") << line;
            fields >> num >> attach >> label >> digest;
            cBytes text = pdftest::objectText(pdf, std::stoi(num));
            ASSERT_LT(stringOf(text).find("stream"), stringOf(text).find(">>\nstream"));  // inside a string
            cPdfObject object;
            object.parse(text, c.encrypted);
            if (c.encrypted) object.decrypt(fileKey, true);
            EXPECT_FALSE(object.damaged) << label;
            EXPECT_EQ(object.computeDigestHex(), digest) << label;
            if (c.encrypted) {
                EXPECT_EQ(object.getAttachImageLabel(), label);
            }
            objects++;
        }
        EXPECT_EQ(objects, c.objects);
    }
}

// The writer's own digest of attachment objects whose labels and URLs it wrote unescaped (an unbalanced
// '(', a trailing backslash, with and without the word "stream"), each image stream ending in ")>>Z" after
// its Flate data: the record reads the whole dictionary and the whole stream.
TEST(PdfObject, UnescapedLabelsKeepTheWritersDigest) {
    cTempFolder dir;
    std::vector<std::string> lines =
        pdftest::writeDocument(dir, pdftest::quote(dir.file("doc.pdf")) +
                                        " --unescaped --stream-tail ')>>Z' --attach 'scan(1' --attach 'C:\\scans\\'"
                                        " --attach 'up(livestream' --attach 'C:\\livestream\\'");
    const std::string pdf = readWholeFile(dir.file("doc.pdf"));
    int objects = 0;
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::string kind, num, attach, label, digest;
        fields >> kind >> num >> attach >> label >> digest;
        ASSERT_EQ(kind, "object") << line;
        cBytes text = pdftest::objectText(pdf, std::stoi(num));
        ASSERT_NE(stringOf(text).find("(" + label + ")"), std::string::npos) << label;  // as written, unescaped
        cPdfObject object;
        object.parse(text, false);
        EXPECT_FALSE(object.damaged) << label;
        EXPECT_EQ(object.getAttachImageLabel(), label);
        EXPECT_EQ(object.computeDigestHex(), digest) << label;
        const std::string stream = stringOf(*object.stream);
        EXPECT_EQ(stream.substr(stream.size() < 4 ? 0 : stream.size() - 4), ")>>Z") << label;
        objects++;
    }
    EXPECT_EQ(objects, 4);
}

// Damaged input: every scan stays inside the text; an entry that the end of the text interrupts is left
// out and the dictionary ends there.
TEST(PdfObject, DamagedObjectsEndTheParsePredictably) {
    struct Case {
        std::string text;
        std::string keys;
        int number;
    };
    const std::vector<Case> cases = {
        {"", "", 0},
        {"7", "", 7},
        {"7 0 obj", "", 7},
        {"7 0 obj\n<<", "", 7},
        {"7 0 obj\n<</W", "", 7},
        {"7 0 obj\n<</W 5", "", 7},
        {"7 0 obj\n<</W 5/A(abc", "W", 7},
        {"7 0 obj\n<</W 5/A(abc)", "W", 7},
        {"7 0 obj\n<</W 5/A[/X /Y", "W", 7},
        {"7 0 obj\n<</W 5/A[/X]>>\nendobj", "W", 7},  // a name array never closes without "]/"
        {"7 0 obj\n<</W 5/A[", "W", 7},
        {"7 0 obj\n<</W 5/A[1", "W", 7},
        {"7 0 obj\n<</W 5/A[/X<</B 1", "W", 7},
        {"7 0 obj\n<</W 5/D<</X 1", "W", 7},
        {"7 0 obj\n<</W 5/D<", "W", 7},
        {"7 0 obj\n<</W 5/D<</X 1>>", "D,W", 7},
        {"7 0 obj\n<</vazivez(1.0,http://h/p)>>\nendobj", "vazivez", 7},
        {"99999999999999999999 0 obj\n<</W 5>>", "W", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cPdfObject object;
        parseText(&object, c.text);
        EXPECT_EQ(keysOf(object), c.keys);
        EXPECT_EQ(object.objectNumber, c.number);
        EXPECT_EQ(object.stream->bytesLen, 0);
    }
}

TEST(PdfObject, DeepNestingEndsTheParseWithoutExhaustingTheStack) {
    for (const std::string& level : {std::string("/A<<"), std::string("/A[/B<<")}) {
        std::string text = "1 0 obj\n<</W 5";
        for (int i = 0; i < 60000; i++) text += level;
        text += "/Z 1";
        for (int i = 0; i < 60000; i++) text += ">>";
        text += "\nstream\nS\nendstream\nendobj";
        cPdfObject object;
        parseText(&object, text);
        EXPECT_EQ(keysOf(object), "W");
    }
    // Nesting up to the bound is read whole; one level more ends the parse.
    for (int depth : {cPdfObject::kMaxDepth, cPdfObject::kMaxDepth + 1}) {
        std::string text = "1 0 obj\n<</W 5";
        for (int i = 0; i < depth; i++) text += "/A<<";
        text += "/Z 1";
        for (int i = 0; i < depth; i++) text += ">>";
        text += "/Y 5>>\nstream\nS\nendstream\nendobj";
        cPdfObject object;
        parseText(&object, text);
        if (depth > cPdfObject::kMaxDepth) {
            EXPECT_EQ(keysOf(object), "W");
            continue;
        }
        EXPECT_EQ(keysOf(object), "A,W,Y");
        EXPECT_EQ(object.dict["A"].bytesLen, 6 * (depth - 1) + 8);
    }
}

// Entries "/k00000 1" and on, n of them.
std::string numberedKeys(int n) {
    std::string out;
    char key[16];
    for (int i = 0; i < n; i++) {
        snprintf(key, sizeof key, "/k%05d 1", i);
        out += key;
    }
    return out;
}

std::string repeated(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += text;
    return out;
}

// An object holds at most kMaxEntries entries and nested dictionaries; the one that would exceed the bound
// ends the parse like damaged input, and the object is marked damaged. A key given again counts once.
TEST(PdfObject, EntryBoundEndsTheParse) {
    const int bound = cPdfObject::kMaxEntries;
    struct Case {
        std::string entries;
        size_t keys;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {numberedKeys(bound - 1) + "/Zz 1", static_cast<size_t>(bound), false},
        {numberedKeys(bound) + "/Zz 1", static_cast<size_t>(bound), true},
        {repeated("/Kk 1", 100000) + "/Zz 1", 2, false},
        // The key D and its dictionary count as two.
        {"/D<<" + numberedKeys(bound - 3) + ">>/Zz 1", 2, false},
        {"/D<<" + numberedKeys(bound - 2) + ">>/Zz 1", 1, true},
        {"/D<<" + numberedKeys(bound) + ">>/Zz 1", 0, true},
        {"/D<<" + repeated("/Kk 1", 100000) + ">>/Zz 1", 2, false},
        // Empty dictionaries in a name array count too.
        {"/A[/x" + repeated("<< >>", bound) + "]/Zz 1", 0, true},
        {"/A[/x" + repeated("<< >>", bound - 2) + "]/Zz 1", 2, false},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        cPdfObject object;
        parseText(&object, objectWith(cases[i].entries));
        EXPECT_EQ(object.dict.size(), cases[i].keys);
        EXPECT_EQ(object.damaged, cases[i].damaged);
        EXPECT_EQ(object.dict.count("Zz"), cases[i].damaged ? 0u : 1u);
        object.reset();
        EXPECT_FALSE(object.damaged);
    }
}

// Hostile objects for the search of the dictionary's end, which reads each byte once: many strings that
// hold the word, strings written unescaped with unbalanced parentheses or trailing backslashes, runs of ')'
// that close nothing, stream data full of ')' and ">>", and strings, parentheses and hex strings that never
// close. The search counts its steps (bytes passed and ')' examined), which stay within twice the length
// of the object's text; a search that went back over the text for each '(' or word would take far more.
TEST(PdfObject, DictionaryEndOfHostileObjectsIsFoundInOnePass) {
    struct Case {
        std::string entries;
        std::string keys;
        bool damaged;
        std::string stream;
    };
    const std::vector<Case> cases = {
        {repeated("/La(stream)", 400000) + "/Zz 1", "La,Length,Zz", false, "XY"},
        {repeated("/La(a(b)\\\\stream)", 200000) + "/Zz 1", "La,Length,Zz", false, "XY"},
        {"/La(" + std::string(4 << 20, '(') + "stream", "", true, "XY"},
        {"/La" + repeated("<stream", 1 << 20), "", true, "XY"},
        // Generators of the inputs of the one string rule.
        {repeated("/La(scan(1)", 400000) + "/Zz 1", "La,Length,Zz", false, "XY"},
        {repeated("/La(C:\\)", 400000) + "/Zz 1", "La,Length,Zz", false, "XY"},
        {"/La(" + repeated("(a)", 1 << 20) + ")/Zz 1", "La,Length,Zz", false, "XY"},
        {"/La(" + std::string(4 << 20, ')') + "/Zz 1", "La,Length,Zz", false, "XY"},
        {"/La(" + repeated(")/a", 1 << 20) + ")/Zz 1", "La,Length,Zz", false, "XY"},
        {"/La(x)y", "", true, repeated("(a)>>", 1 << 20)},
        {"/La(x" + repeated(")>", 1 << 20), "", true, "XY"},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        const std::string text =
            "3 0 obj\n<<" + cases[i].entries + "/Length 2>>\nstream\n" + cases[i].stream + "\nendstream\nendobj";
        const long long before = cPdfObject::dictionaryScanSteps;
        cPdfObject object;
        parseText(&object, text);
        EXPECT_LE(cPdfObject::dictionaryScanSteps - before, 2 * static_cast<long long>(text.size()));
        EXPECT_EQ(keysOf(object), cases[i].keys);
        EXPECT_EQ(object.damaged, cases[i].damaged);
        if (!cases[i].damaged) {
            EXPECT_EQ(stringOf(*object.stream), "XY");
        }
    }
}

// The canonical escape form of the name arrays may make an object's stored forms kMaxEscapeGrowth bytes
// longer than their text, together; the array that would grow them more ends the parse. Each byte 0xFF
// grows by three. Encrypted documents keep name arrays unescaped, which never grows them.
TEST(PdfObject, EscapeGrowthBoundEndsTheParse) {
    const int most = cPdfObject::kMaxEscapeGrowth / 3;
    auto array = [](const std::string& key, int n) { return "/" + key + "[/X(" + std::string(n, '\xff') + ")]"; };
    struct Case {
        std::string entries;
        bool encrypted;
        std::string keys;
    };
    const std::vector<Case> cases = {
        {array("Aa", most) + "/Zz 1", false, "Aa,Zz"},
        {array("Aa", most + 1) + "/Zz 1", false, ""},
        {array("Aa", most - 10) + array("Bb", 11) + "/Zz 1", false, "Aa"},
        {array("Aa", most - 10) + array("Bb", 10) + "/Zz 1", false, "Aa,Bb,Zz"},
        // The nested dictionary splits the array into pieces; its bytes count as well.
        {"/Aa[/X<</Q(" + std::string(most, '\xff') + ")>>(\xff)]/Zz 1", false, ""},
        {array("Aa", most + 1) + "/Zz 1", true, "Aa,Zz"},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        cPdfObject object;
        parseText(&object, objectWith(cases[i].entries), cases[i].encrypted);
        EXPECT_EQ(keysOf(object), cases[i].keys);
        EXPECT_EQ(object.damaged, cases[i].keys.find("Zz") == std::string::npos);
    }
}

// Damaged: the dictionary was not read to its closing '>'.
TEST(PdfObject, ObjectIsDamagedWhenItsDictionaryIsNotReadToTheEnd) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {kWorkedExample, false},
        {"7 0 obj\n<</W 5/A(abc)>>\nendobj", false},
        {"7 0 obj\n<</W 5>>junk/X 1\nstream\nS\nendstream\nendobj", false},
        {"7 0 obj\nendobj", false},
        {"7 0 obj\n<</W 5/A(abc", true},
        {"7 0 obj\n<</W 5/A(a) /Decode[1 0]>>\nstream\nS\nendstream\nendobj", true},
        {"7 0 obj\n<</W 5" + repeated("/A<<", cPdfObject::kMaxDepth + 1) + ">>\nstream\nS\nendstream\nendobj",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 60));
        cPdfObject object;
        parseText(&object, c.first);
        EXPECT_EQ(object.damaged, c.second);
    }
}

// The labels taken out of the record are those that the accessors read, and the QR-Code label keeps the
// record's storage instead of a copy.
TEST(PdfObject, TakenLabelsEqualTheAccessors) {
    const std::string big(9 << 20, 'L');
    const std::vector<std::string> cases = {
        "/QR-Code(001-2)/Attach-Image(img1)/Next 1",
        "/QR-Code/003-1/Attach-Image/img2/Next 1",
        "/QR-Code()/Attach-Image(a)/Next 1",
        "/QR-Code(/Attach-Image(/Next 1",
        std::string("/QR-Code(a\0b)/Attach-Image(c\0d)/Next 1", 38),
        "/Other 1",
        "/QR-Code(" + big + ")/Attach-Image(" + big + "x)/Next 1",
    };
    for (const std::string& entries : cases) {
        SCOPED_TRACE(entries.substr(0, 60));
        cPdfObject read;
        parseText(&read, objectWith(entries));
        cPdfObject taken;
        parseText(&taken, objectWith(entries));
        auto stored = taken.dict.find("QR-Code");
        const char* storage = stored == taken.dict.end() ? nullptr : stored->second.bytesBuf;
        cString name("earlier");
        taken.takeQrCodeLabel(&name);
        EXPECT_EQ(name.strBuf ? std::string(name.strBuf, name.strLen) : std::string(), read.getQrCodeLabel());
        if (name.strBuf) {
            EXPECT_EQ(name.strBuf, storage);
        }
        EXPECT_EQ(taken.dict.count("QR-Code"), 0u);
        EXPECT_TRUE(taken.takeAttachImageLabel() == read.getAttachImageLabel());
        EXPECT_EQ(taken.dict.count("Attach-Image"), 0u);
        EXPECT_EQ(taken.takeAttachImageLabel(), "");
    }
}

// Each level of nesting copies the text it holds a fixed number of times: a large string at the bound's
// depth is copied once into its stored form, not once for every level around it.
TEST(PdfObject, LargeValueNestedToTheBoundIsCopiedOnce) {
    const std::string big(8 << 20, 'x');
    std::string text = "1 0 obj\n<<";
    for (int i = 0; i < cPdfObject::kMaxDepth; i++) text += "/A<<";
    text += "/S(" + big + ")";
    for (int i = 0; i < cPdfObject::kMaxDepth; i++) text += ">>";
    text += ">>\nstream\nS\nendstream\nendobj";
    cBytes bytes = bytesOf(text);
    cPdfObject object;
    const long long before = zeroedStorageHandedOut();
    object.parse(bytes, false);
    const long long allocated = zeroedStorageHandedOut() - before;
    EXPECT_EQ(object.dict["A"].bytesLen, 6 * (cPdfObject::kMaxDepth - 1) + 4 + 3 + static_cast<int>(big.size()) + 1);
    EXPECT_LT(allocated, 2 * static_cast<long long>(text.size()));
}

// The canonical text of an object with very many entries is written once (it was rebuilt once for every
// entry, which allocates the square of its size). A parse stops at the entry bound, so the entries are put
// into the record directly.
TEST(PdfObject, ManyEntriesSerializeWithoutRebuilding) {
    std::string entries;
    cPdfObject object;
    for (int i = 0; i < 20000; i++) {
        std::string key;
        for (int div = 26 * 26 * 26; div > 0; div /= 26) key += static_cast<char>('a' + (i / div) % 26);
        entries += "/" + key + " 1";
        object.dict[key] = cBytes(" 1", 2);
    }
    *object.stream = cBytes("S", 1);
    const long long before = zeroedStorageHandedOut();
    std::unique_ptr<cBytes> text(object.serialize());
    const long long allocated = zeroedStorageHandedOut() - before;
    EXPECT_TRUE(stringOf(*text) == "obj\n<<" + entries + ">>stream\nS\nendstream\nobj");
    EXPECT_LT(allocated, 2 * static_cast<long long>(text->bytesLen));
}

// The /Encrypt record and the object record resolve literal-string escapes by the same rules.
TEST(PdfObject, UnescapeStringInBothRecords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\(", "("},
        {"a\\)b\\\\", "a)b\\"},
        {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
        {"\\101", "A"},
        {"\\777", "\xff"},
        {"\\0", std::string(1, '\0')},
        {"\\08", std::string("\0" "8", 2)},
        {"\\1011", "A1"},
        {"\\x", "\\x"},
        {"\\\n", "\\\n"},
        {"a\\", "a\\"},
        {"line\nend", "line\nend"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        cBytes in = bytesOf(c.first);
        std::unique_ptr<cBytes> object(cPdfObject::unescapeString(in));
        EXPECT_EQ(stringOf(*object), c.second);
        std::unique_ptr<cBytes> encrypt(cPdfEncryptDict::unescapeString(in));
        EXPECT_EQ(stringOf(*encrypt), c.second);
    }
}

TEST(PdfObject, CanonicalizeString) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\(\\)\\\\", "()\\"},
        {"\\n", "\n"},  // resolved to a line feed, which is not canonicalised again
        {"\\101", "\\101"},
        {"plain text ~", "plain text ~"},
        {std::string("\xff", 1), std::string("\\\3\7\7", 4)},
        {std::string("\x7f\x1f", 2), std::string("\\\1\7\7\\\0\3\7", 8)},
        {"a\\", "a\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        cBytes in = bytesOf(c.first);
        std::unique_ptr<cBytes> out(cPdfObject::canonicalizeString(in));
        EXPECT_EQ(stringOf(*out), c.second);
    }
}

TEST(PdfObject, Accessors) {
    struct Case {
        std::string entries;
        std::string attach;
        std::string qr;
        int width;
        int height;
    };
    const std::vector<Case> cases = {
        {"/Width 120/Height 80/QR-Code(001-2)", "", "001-2", 120, 80},
        {"/Width 12 0 R/Height -7/QR-Code/003-1/Next 1", "", "003-1", 12, -7},
        {"/Width  x/Attach-Image(a\\)b)/Next 1", "a\\)b", "", 0, 0},
        {"/Width 99999999999/Attach-Image()/Next 1", "", "", 2147483647, 0},
        {"/Other 1", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        cPdfObject object;
        parseText(&object, objectWith(c.entries));
        EXPECT_EQ(object.getAttachImageLabel(), c.attach);
        EXPECT_EQ(object.getQrCodeLabel(), c.qr);
        EXPECT_EQ(object.getWidth(), c.width);
        EXPECT_EQ(object.getHeight(), c.height);
    }
}

TEST(PdfObject, DigestAlwaysHas102HexDigitsStartingWithThePrefix) {
    cPdfObject empty;
    std::string digest = empty.computeDigestHex();
    ASSERT_EQ(digest.size(), 102u);
    EXPECT_EQ(digest.substr(0, 38), "3031300D060960864801650304020105000420");
    // SHA-256 of "obj\n<<>>stream\n\nendstream\nobj" (Python hashlib).
    std::unique_ptr<cBytes> text(empty.serialize());
    EXPECT_EQ(stringOf(*text), "obj\n<<>>stream\n\nendstream\nobj");
    EXPECT_EQ(digest.substr(38), "9772775EA1D9C4C23806A0914FF8603882CE523A5EF493B937EFC1C64DE9D162");
}

TEST(PdfObject, FindBytesStaysInsideItsRange) {
    const char data[] = "abcabc";
    EXPECT_EQ(cPdfObject::findBytes(data, 6, "bc", 2), data + 1);
    EXPECT_EQ(cPdfObject::findBytes(data, 6, "c", 1), data + 2);
    EXPECT_EQ(cPdfObject::findBytes(data + 3, 3, "abc", 3), data + 3);
    EXPECT_EQ(cPdfObject::findBytes(data, 5, "bc", 2), data + 1);
    EXPECT_EQ(cPdfObject::findBytes(data + 4, 2, "abc", 3), nullptr);
    EXPECT_EQ(cPdfObject::findBytes(nullptr, 6, "a", 1), nullptr);
    EXPECT_EQ(cPdfObject::findBytes(data, 0, "a", 1), nullptr);
}

// Every prefix of an object, and the object with each byte replaced by one of the syntax bytes, parses
// and decrypts without reading outside its text (checked under AddressSanitizer).
TEST(PdfObject, TruncatedAndMutatedObjectsStayInBounds) {
    // The worked example with arrays added, and objects whose unescaped labels end where the entry parser
    // ends them, with ")" and ">>" in the stream.
    const std::string bases[] = {
        std::string(kWorkedExample).insert(40, "/F[/A<</B(x)>>]/C[/D(\\101)]/E[1 2]"),
        "1 0 obj\n<</QR-Code(a(b)/Width 1/Height 1>>\nstream\nXY)>>Z\nendstream\nendobj",
        "1 0 obj\n<</Attach-Image(C:\\)/Attach-URL(h(livestream)/Length 6>>\nstream\nAB)>>C\nendstream\nendobj",
    };
    const char special[] = {'/', '(', ')', '<', '>', '[', ']', ' ', '\\', '\r', 's'};
    const cBytes key("0123456789abcdef", 16);
    auto check = [&key](const std::string& text) {
        for (bool encrypted : {false, true}) {
            cPdfObject object;
            cBytes bytes = bytesOf(text);
            object.parse(bytes, encrypted);
            if (encrypted) object.decrypt(key, true);
            EXPECT_EQ(object.computeDigestHex().size(), 102u);
            object.getQrCodeLabel();
            object.getAttachImageLabel();
            object.getWidth();
        }
    };
    for (const std::string& base : bases) {
        for (size_t n = 0; n <= base.size(); n++) check(base.substr(0, n));
        for (size_t i = 0; i < base.size(); i++) {
            for (char c : special) {
                std::string mutated = base;
                mutated[i] = c;
                check(mutated);
            }
        }
    }
}
