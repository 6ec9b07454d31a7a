// The steps before verification: the encryption test, the password, the update offer and its download.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/verify/e2eSupport.h"
#include "verify/documentState.h"
#include "verify/encryptionStep.h"

namespace {

using namespace e2e;

bool encryptedText(const std::string& text) {
    return isPdfEncrypted(text.data(), static_cast<int>(text.size()));
}

TEST(EncryptionTest, EncryptAfterTheFirstTrailer) {
    EXPECT_FALSE(encryptedText(""));
    EXPECT_FALSE(encryptedText("%PDF-1.4 /Encrypt 5 0 R"));                 // no trailer
    EXPECT_FALSE(encryptedText("/Encrypt 5 0 R\ntrailer\n<</Size 3>>"));    // only before it
    EXPECT_TRUE(encryptedText("trailer\n<</Size 3/Encrypt 5 0 R>>"));
    EXPECT_TRUE(encryptedText("trailer <<>> %%EOF 1 0 obj <</Encrypt>> endobj"));  // anywhere after it
    EXPECT_TRUE(encryptedText("trailertrailerEncrypt"));
    EXPECT_FALSE(encryptedText("trailer <</encrypt 5 0 R>>"));               // the word is case-sensitive
    EXPECT_FALSE(isPdfEncrypted(nullptr, 10));
}

// An update-record document of the corpus, read as the window reads it.
class UpdateOffer : public ::testing::Test {
protected:
    cCorpus corpus;

    bool offer(const std::string& scenario, const char* appVersion = "1.0.0", bool encrypted = false) {
        std::string pdf = readWholeFile(corpus.pdf(scenario));
        EXPECT_FALSE(pdf.empty()) << scenario;
        return checkUpdateOffer(pdf.data(), static_cast<int>(pdf.size()), appVersion, encrypted);
    }
};

TEST_F(UpdateOffer, VersionsAndUrls) {
    ASSERT_TRUE(corpus.make({"update-newer", "update-equal", "update-older", "update-v1-0-10", "update-v2-0",
                             "update-escaped", "update-two", "update-no-comma", "update-empty-fields",
                             "update-none"}));
    struct cCase {
        const char* scenario;
        const char* appVersion;
        bool offered;
        const char* url;  // gUpdateUrl afterwards
    };
    const std::vector<cCase> cases = {
        {"update-newer", "1.0.0", true, "https://updates.example/newer.pkg"},
        {"update-equal", "1.0.0", false, "https://updates.example/equal.pkg"},
        {"update-older", "1.0.0", false, "https://updates.example/older.pkg"},
        {"update-v1-0-10", "1.0.9", false, "https://updates.example/v1010.pkg"},  // byte-wise: '1' < '9'
        {"update-v2-0", "10.0", true, "https://updates.example/v20.pkg"},
        // The escaped ")" belongs to the value, which a plain document hands over as it stands.
        {"update-escaped", "1.0.0", true, "https://updates.example/a\\)b.pkg"},
        {"update-two", "1.0.0", false, "https://updates.example/first.pkg"},  // only the first record
        {"update-empty-fields", "1.0.0", true, "https://updates.example/fields.pkg"},
        {"update-no-comma", "1.0.0", false, "unchanged"},
        {"update-none", "1.0.0", false, "unchanged"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        gUpdateUrl = "unchanged";
        EXPECT_EQ(offer(c.scenario, c.appVersion), c.offered);
        EXPECT_EQ(gUpdateUrl, c.url);
    }
    EXPECT_FALSE(checkUpdateOffer(nullptr, 0, "1.0.0", false));
}

TEST_F(UpdateOffer, DamagedRecordsMakeNoOffer) {
    gUpdateUrl = "unchanged";
    const std::vector<std::string> texts = {
        "1 0 obj <</vazivez(1.0.1,https://h/x.pkg> endobj",          // the string never closes
        "1 0 obj <</vazivez> endobj",                                  // no string at all
        "1 0 obj <</vazivez(1.0.1,https://h/x.pkg)>>",                // no endobj
        " obj <</vazivez(1.0.1,https://h/x.pkg)>> endobj",            // no object number
        "12 obj <</vazivez(1.0.1,https://h/x.pkg)>> endobj",          // no generation number
        "1 0 obj <</vazivez(,,,)>> endobj",                            // no fields
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(checkUpdateOffer(text.data(), static_cast<int>(text.size()), "1.0.0", false));
        EXPECT_EQ(gUpdateUrl, "unchanged");
    }
    std::string good = "xx\n3 0 obj <</vazivez(1.0.1,https://h/ok.pkg)>> endobj";
    EXPECT_TRUE(checkUpdateOffer(good.data(), static_cast<int>(good.size()), "1.0.0", false));
    EXPECT_EQ(gUpdateUrl, "https://h/ok.pkg");
}

TEST_F(UpdateOffer, EncryptedRecords) {
    ASSERT_TRUE(corpus.make({"update-aes", "update-rc4"}));
    std::string message;
    std::string aes = readWholeFile(corpus.pdf("update-aes"));
    ASSERT_TRUE(isPdfEncrypted(aes.data(), static_cast<int>(aes.size())));
    ASSERT_TRUE(openPdfSecurity(aes.data(), static_cast<int>(aes.size()), "", &message));
    EXPECT_TRUE(gPdfAesV2);
    gUpdateUrl = "unchanged";
    EXPECT_TRUE(offer("update-aes", "1.0.0", true));
    EXPECT_EQ(gUpdateUrl, "https://updates.example/aes.pkg");
    // Read as if plain, the ciphertext makes no sense and no offer.
    gUpdateUrl = "unchanged";
    EXPECT_FALSE(offer("update-aes", "1.0.0", false));

    // RC4 documents open, but their strings are not decrypted: no offer.
    std::string rc4 = readWholeFile(corpus.pdf("update-rc4"));
    ASSERT_TRUE(openPdfSecurity(rc4.data(), static_cast<int>(rc4.size()), "owner", &message));
    EXPECT_FALSE(gPdfAesV2);
    gUpdateUrl = "unchanged";
    EXPECT_FALSE(offer("update-rc4", "1.0.0", true));
    EXPECT_EQ(gUpdateUrl, "unchanged");
    EXPECT_TRUE(message.empty());
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(PasswordStep, EveryFailureGivesThePasswordMessageAndAnEmptyKey) {
    cCorpus corpus;
    ASSERT_TRUE(corpus.make({"update-aes"}));
    const std::string pdf = readWholeFile(corpus.pdf("update-aes"));
    struct cCase {
        const char* what;
        std::string file;
        const char* password;
    };
    // Each failure the security handler throws: a wrong password, an unknown revision, a key length it
    // cannot use, an /Encrypt object that is not there, and a file that is no encrypted PDF at all.
    const std::vector<cCase> cases = {
        {"wrong password", pdf, "wrong"},
        {"revision 5", replaced(pdf, "/R 4", "/R 5"), "owner"},
        {"revision 2 with a 128-bit key", replaced(pdf, "/R 4", "/R 2"), "owner"},
        {"256-bit key", replaced(pdf, "/Length 128", "/Length 256"), "owner"},
        {"/Encrypt names a missing object", replaced(pdf, "/Encrypt 8 0 R", "/Encrypt 9 0 R"), "owner"},
        {"no encrypted PDF", "%PDF-1.4\ntrailer <</Encrypt 9 0 R>>", ""},
        {"no trailer dictionary", "%PDF-1.4\ntrailer", ""},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message = "earlier text";
        ASSERT_TRUE(openPdfSecurity(pdf.data(), static_cast<int>(pdf.size()), "owner", &message));
        EXPECT_EQ(message, "earlier text");  // untouched when the password opens the document
        ASSERT_NE(gPdfFileKey, nullptr);
        EXPECT_EQ(gPdfFileKey->bytesLen, 16);
        EXPECT_TRUE(gPdfAesV2);

        EXPECT_FALSE(openPdfSecurity(c.file.data(), static_cast<int>(c.file.size()), c.password, &message));
        EXPECT_EQ(message, kMsgPassword);
        ASSERT_NE(gPdfFileKey, nullptr);
        EXPECT_EQ(gPdfFileKey->bytesLen, 0);
        EXPECT_FALSE(gPdfAesV2);
    }
}

TEST(UpdateDownload, FetchesTheOfferedPackage) {
    cTempFolder files;
    cTempFolder dest;
    cTestCertCache cache;
    {
        std::ofstream out(files.file("KIVO.pkg"), std::ios::binary);
        out << "package bytes\n";
    }
    cLocalCertService service;
    ASSERT_TRUE(service.start(files.path, files.path));
    service.setEnvironment();
    gUpdateUrl = service.fileUrl("KIVO.pkg");
    EXPECT_FALSE(downloadUpdate(dest.file("KIVO.pkg").c_str()));  // false: the download succeeded
    EXPECT_EQ(readWholeFile(dest.file("KIVO.pkg")), "package bytes\n");

    gUpdateUrl = service.fileUrl("KIVO.pkg", "http404");
    {
        std::ofstream out(dest.file("old.pkg"), std::ios::binary);
        out << "old";
    }
    EXPECT_TRUE(downloadUpdate(dest.file("old.pkg").c_str()));
    EXPECT_EQ(readWholeFile(dest.file("old.pkg")), "old");
}

}  // namespace
