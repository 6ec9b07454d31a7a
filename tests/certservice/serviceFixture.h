// A test fixture with the local certificate service running over one test signer certificate (serial 01A2)
// and one file to download (/files/KIVO.pkg, "package bytes\n", unless a test puts more or other files into
// the folders first), the client pointed at it, a private certificate cache, and the issuer and serial bytes
// of a query for that certificate. Header-only.
#pragma once

#include "certservice/certQuery.h"
#include "tests/certservice/localCertService.h"
#include "tests/certservice/testCertificates.h"
#include "util/cBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

class cServiceFixture : public ::testing::Test {
protected:
    cTestCertCache cache;
    cTempFolder certs, files;
    cLocalCertService service;
    cBytes issuer{"C=TW,O=Example,CN=Example CA", 28};
    cBytes serial{"\x01\xA2", 2};
    char out[CERT_TEXT_SIZE];

    // Puts what the service hands out into certs and files, before it starts.
    virtual void prepareFolders() { std::ofstream(files.file("KIVO.pkg"), std::ios::binary) << "package bytes\n"; }

    void SetUp() override {
        ASSERT_TRUE(makeTestCertificate(certs.file("signer.pem"), "01A2"));
        remove(certs.file("signer.pem.key").c_str());
        prepareFolders();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(service.start(certs.path, files.path));
        service.setEnvironment();
    }
};
