/*
 * Tests the encrypted certificate cache: how file names come from serial bytes under the cache
 * folder, how the cached text is encrypted with AES-256-CBC under a key and IV derived by
 * EVP_BytesToKey, the lower-level AES helpers, and storing and loading certificates. Encryption is
 * checked against the openssl command line as an independent decoder. The certCacheStore fixture
 * gives each test a private home (cTestCertCache), a folder of generated certificates and an
 * output buffer filled with '#'. A certificate must be stored before it can be loaded, and loading
 * compares the requested serial with the serial inside the decrypted certificate.
 */
#include "certservice/certCache.h"

#include "certservice/aesCipher.h"
#include "certservice/certQuery.h"
#include "tests/certservice/localCertService.h"
#include "tests/certservice/testCertificates.h"
#include "util/cBytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The hex text that the openssl command line takes for -K and -iv.
std::string hexOf(const unsigned char* data, int len) {
    cBytes hex;
    hex.setHex(data, len);
    return hex.bytesBuf;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

TEST(certCache, FileNamesKeepEveryByte) {
    cTestCertCache cache;
    // The leading 00 byte stays in the file name, so 00 8F and 8F name different files.
    cBytes plain("\x01\xA2", 2), leadingZero("\x00\x8F", 2), none;
    EXPECT_EQ(certCacheDir(), cache.home.path + "/kivo/cert/");
    EXPECT_EQ(certCachePath(&plain), cache.dir() + "01A2.cer");
    EXPECT_EQ(certCachePath(&leadingZero), cache.dir() + "008F.cer");
    EXPECT_EQ(certCachePath(&none), "");
    EXPECT_EQ(certCachePath(nullptr), "");

    for (const char* xdg : {"", "relative/cache"}) {  // not an absolute path: the default under HOME
        cScopedEnv noXdg("XDG_CACHE_HOME", xdg), home("HOME", "/home/someone");
        EXPECT_EQ(certCacheDir(), "/home/someone/.cache/kivo/cert/");
    }
}

// The files decrypt with the openssl command line under the key and IV that EVP_BytesToKey derives from the
// fixed material and salt (SHA-1, 5 rounds); sizes follow the PKCS#7 rule; equal texts give equal files.
TEST(certCache, FilesDecryptWithOpensslCommandLine) {
    unsigned char key[32], iv[16];
    ASSERT_EQ(EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), CERT_CACHE_SALT, CERT_CACHE_KEY_MATERIAL, 32, 5, key, iv),
              32);
    cTempFolder temp;
    for (size_t textLen : {size_t{0}, size_t{14}, size_t{15}, size_t{16}, size_t{1500}}) {
        std::string text(textLen, 'Q');
        for (size_t i = 0; i < textLen; i++) text[i] = "ABCDEFGH+/ab\n09"[i % 15];
        std::unique_ptr<cBytes> cipher(encryptCacheText(text.c_str()));
        ASSERT_NE(cipher, nullptr);
        // The terminating NUL is encrypted too, and PKCS#7 always adds padding. A 14-byte text
        // gives 15 bytes and one block of 16; a 15-byte text gives 16 bytes and two blocks of 32;
        // 1500 gives 1504.
        EXPECT_EQ(static_cast<size_t>(cipher->bytesLen), 16 * ((textLen + 1) / 16 + 1)) << textLen;

        std::string in = temp.file("c.bin"), out = temp.file("p.bin");
        writeFile(in, std::string(cipher->bytesBuf, cipher->bytesLen));
        std::string command = "openssl enc -d -aes-256-cbc -K " + hexOf(key, 32) + " -iv " + hexOf(iv, 16) +
                              " -in '" + in + "' -out '" + out + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        // The decrypted file ends in the NUL that encryptCacheText took along with the text.
        EXPECT_EQ(readWholeFile(out), text + std::string(1, '\0')) << textLen;

        std::unique_ptr<cBytes> again(encryptCacheText(text.c_str()));
        // Key and IV depend only on the fixed material and salt, so encryption is repeatable byte
        // for byte.
        EXPECT_TRUE(again->equals(*cipher));
        std::unique_ptr<cBytes> plain(decryptCacheBytes(cipher->bytesBuf, cipher->bytesLen));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(std::string(plain->bytesBuf ? plain->bytesBuf : "", plain->bytesLen), text + std::string(1, '\0'));
    }
    EXPECT_EQ(encryptCacheText(nullptr), nullptr);
}

TEST(certCache, AesHelpersRoundTripFromTheSameIv) {
    EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
    const unsigned char material[] = "other key material", salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(aesInitEncrypt(material, sizeof material - 1, salt, enc), 0);
    ASSERT_EQ(aesInitDecrypt(material, sizeof material - 1, salt, dec), 0);
    const unsigned char text[] = "forty bytes of text, more or less......";
    int len = sizeof text;
    unsigned char* first = aesEncrypt(enc, text, &len);
    // sizeof text counts the NUL, giving 40 bytes, which padding raises to 48.
    ASSERT_EQ(len, 48);
    int len2 = sizeof text;
    unsigned char* second = aesEncrypt(enc, text, &len2);  // starts again from the IV of the set-up
    EXPECT_EQ(memcmp(first, second, 48), 0);
    int plainLen = len;
    unsigned char* plain = aesDecrypt(dec, first, &plainLen);
    EXPECT_EQ(plainLen, static_cast<int>(sizeof text));
    EXPECT_EQ(memcmp(plain, text, sizeof text), 0);
    delete[] plain;
    // A length that is not a multiple of 16 loses the final step silently.
    plainLen = 40;
    plain = aesDecrypt(dec, first, &plainLen);
    // 40 bytes hold two whole blocks, so 32 bytes come back.
    EXPECT_EQ(plainLen, 32);
    delete[] plain;
    delete[] first;
    delete[] second;
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
}

// Missing key material derives the key of empty material (EVP_BytesToKey itself would leave key and IV
// unwritten), in both directions.
TEST(certCache, AesHelpersTakeMissingKeyMaterialAsEmpty) {
    const unsigned char salt[8] = {8, 7, 6, 5, 4, 3, 2, 1}, text[] = "sixteen bytes!!";
    const unsigned char empty[1] = {0};
    unsigned char key[32], iv[16];
    // The one-byte array gives a non-null pointer with length 0, so the key of empty material is
    // really written.
    ASSERT_EQ(EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt, empty, 0, 5, key, iv), 32);
    unsigned char expected[32];
    int expectedLen = 0, finalLen = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, expected, &expectedLen, text, 16), 1);
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx, expected + expectedLen, &finalLen), 1);
    expectedLen += finalLen;

    // A null pointer is taken as empty material whether the length given is 0, positive or
    // negative.
    for (int materialLen : {0, 7, -1}) {
        ASSERT_EQ(aesInitEncrypt(nullptr, materialLen, salt, ctx), 0);
        int len = 16;
        std::unique_ptr<unsigned char[]> cipher(aesEncrypt(ctx, text, &len));
        ASSERT_EQ(len, expectedLen) << materialLen;
        // A 16-byte text needs a full block of padding, so the cipher is 32 bytes.
        EXPECT_EQ(memcmp(cipher.get(), expected, 32), 0) << materialLen;

        ASSERT_EQ(aesInitDecrypt(nullptr, materialLen, salt, ctx), 0);
        std::unique_ptr<unsigned char[]> plain(aesDecrypt(ctx, cipher.get(), &len));
        ASSERT_EQ(len, 16) << materialLen;
        EXPECT_EQ(memcmp(plain.get(), text, 16), 0) << materialLen;
    }
    EVP_CIPHER_CTX_free(ctx);
}

class certCacheStore : public ::testing::Test {
protected:
    cTestCertCache cache;
    cTempFolder certs;
    cBytes issuer{"CN=Example CA", 13};
    char out[CERT_TEXT_SIZE];

    // Every byte is preset to '#', so outUntouched can show that a failed load wrote nothing.
    void SetUp() override { memset(out, '#', sizeof out); }
    std::string certificateBody(const std::string& serialHex) {
        std::string path = certs.file(serialHex + ".pem");
        EXPECT_TRUE(makeTestCertificate(path, serialHex));
        return pemBody(path);
    }
    bool outUntouched() const {
        for (char c : out)
            if (c != '#') return false;
        return true;
    }
};

TEST_F(certCacheStore, StoreCreatesPrivateFolderAndLoadFindsTheCertificate) {
    std::string body = certificateBody("01A2");
    cBytes serial("\x01\xA2", 2);
    EXPECT_FALSE(loadCachedCert(&issuer, &serial, out));
    EXPECT_FALSE(std::filesystem::exists(cache.home.path + "/kivo"));  // a lookup creates nothing

    storeCachedCert(body.c_str(), &serial);
    for (const std::string& folder : {cache.home.path + "/kivo", cache.dir()}) {
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        // The program's own folder and the cert folder under it are both created with owner-only
        // rights.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    std::string firstFile = readWholeFile(cache.file("01A2"));
    // The file holds the body plus its NUL, padded to the next whole block.
    EXPECT_EQ(firstFile.size(), 16 * ((body.size() + 1) / 16 + 1));

    ASSERT_TRUE(loadCachedCert(&issuer, &serial, out));
    EXPECT_EQ(std::string(out), body);
    cBytes otherIssuer("CN=Someone Else", 15);  // the issuer plays no part
    EXPECT_TRUE(loadCachedCert(&otherIssuer, &serial, out));

    storeCachedCert("replaced", &serial);
    storeCachedCert(body.c_str(), &serial);
    // Each store overwrites the file, and encryption is repeatable, so storing the body again
    // restores the first bytes exactly.
    EXPECT_EQ(readWholeFile(cache.file("01A2")), firstFile);
}

TEST_F(certCacheStore, MissesLeaveOutUnchanged) {
    std::string body = certificateBody("01A2");
    std::string body8F = certificateBody("8F");
    cBytes serial("\x01\xA2", 2), other("\x01\xA3", 2), zero8F("\x00\x8F", 2), plain8F("\x8F", 1), none;

    // Missing folder.
    EXPECT_FALSE(loadCachedCert(&issuer, &serial, out));
    EXPECT_FALSE(std::filesystem::exists(cache.dir()));

    storeCachedCert(body.c_str(), &other);  // a file that holds the certificate of another serial
    // The file under 01A3 holds the certificate of serial 01A2, so the serial check refuses it.
    EXPECT_FALSE(loadCachedCert(&issuer, &other, out));
    EXPECT_FALSE(loadCachedCert(&issuer, &serial, out));  // no file

    storeCachedCert(body8F.c_str(), &zero8F);  // the leading 00 never matches the certificate's serial
    EXPECT_TRUE(std::filesystem::exists(cache.file("008F")));
    EXPECT_FALSE(loadCachedCert(&issuer, &zero8F, out));
    EXPECT_TRUE(outUntouched());
    storeCachedCert(body8F.c_str(), &plain8F);
    EXPECT_TRUE(loadCachedCert(&issuer, &plain8F, out));
    // The successful load wrote the certificate, so the filler is set again before the next misses
    // are checked.
    memset(out, '#', sizeof out);

    storeCachedCert(body.c_str(), &serial);
    std::string good = readWholeFile(cache.file("01A2"));
    std::unique_ptr<cBytes> notCert(encryptCacheText("hello, not a certificate"));
    std::string corrupted = good;
    // Changing a byte of the last block damages the padding or the text it decrypts to.
    corrupted[corrupted.size() - 3] ^= 0x55;
    std::string damaged[] = {
        "",                                        // empty file
        good.substr(0, good.size() - 5),           // truncated to a length that is not a multiple of 16
        good.substr(0, good.size() - 16),          // a whole block short: no NUL, the Base64 is cut
        corrupted,                                 // damaged last block
        std::string(notCert->bytesBuf, notCert->bytesLen),
        good + std::string(8192, 'x'),             // far longer than any certificate's file
    };
    // Each damaged file is written over the good one and must be refused on its own.
    for (const std::string& content : damaged) {
        writeFile(cache.file("01A2"), content);
        EXPECT_FALSE(loadCachedCert(&issuer, &serial, out)) << content.size();
    }
    EXPECT_FALSE(loadCachedCert(nullptr, &serial, out));
    EXPECT_FALSE(loadCachedCert(&issuer, nullptr, out));
    EXPECT_FALSE(loadCachedCert(&issuer, &none, out));
    EXPECT_TRUE(outUntouched());
    // A null output buffer is refused even though the file is good.
    EXPECT_FALSE(loadCachedCert(&issuer, &serial, nullptr));
}

TEST_F(certCacheStore, StoreThatCannotWriteChangesNothing) {
    cBytes serial("\x01\xA2", 2);
    // A plain file at the program's folder path stops the folder from being created, so storing
    // fails without leaving a cache file.
    writeFile(cache.home.path + "/kivo", "a file where the folder should be");
    storeCachedCert("QUJD", &serial);
    EXPECT_FALSE(std::filesystem::exists(cache.file("01A2")));
    // Null body or null serial are passed only to show that storing returns without effect.
    storeCachedCert(nullptr, &serial);
    storeCachedCert("QUJD", nullptr);
}

}  // namespace
