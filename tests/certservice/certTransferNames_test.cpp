// A host name is looked up once, by the program's own lookup, and libcurl then connects under that name: the
// server's certificate is checked against the URL's name (the local service's certificate names
// service.loopback.kivo.test; another name that also stands for 127.0.0.1 is refused). With a proxy named in
// the environment the transfer goes through the proxy and the URL's host is not looked up here at all.
#include "certservice/certQuery.h"
#include "certservice/certServiceResult.h"
#include "certservice/certTransport.h"
#include "tests/certservice/connectProxy.h"
#include "tests/certservice/localCertService.h"
#include "tests/certservice/serviceFixture.h"
#include "tests/certservice/stalledLookup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class certTransferNames : public cServiceFixture {
protected:
    // The machine's own proxy settings are out of the way; the proxy test names its own.
    cScopedEnv noProxies[5] = {{"http_proxy", nullptr}, {"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr},
                               {"all_proxy", nullptr}, {"ALL_PROXY", nullptr}};

    std::string base(const std::string& name) const { return "https://" + name + ":" + std::to_string(service.port); }

    int query(const std::string& name) {
        cScopedEnv url("KIVO_CERT_SERVICE_URL", (base(name) + "/KIVOService/QueryCertificate.service").c_str());
        return queryCertificate(&issuer, &serial, out);
    }
    int download(const std::string& name) {
        return downloadToFile((base(name) + "/files/KIVO.pkg").c_str(), files.file("got").c_str());
    }
};

TEST_F(certTransferNames, ANameIsLookedUpOnceAndItsCertificateChecked) {
    const std::string named = "service" + std::string(kLoopbackDomain);
    const std::string other = "other" + std::string(kLoopbackDomain);
    struct cRow {
        std::string name;
        bool download;
        int expected;
    } rows[] = {
        {named, false, CERTSVC_OK},
        {named, true, CERTSVC_OK},
        {"SERVICE" + std::string(kLoopbackDomain), false, CERTSVC_OK},
        {other, false, CERTSVC_ERR_TRANSFER},
        {other, true, CERTSVC_ERR_TRANSFER},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.name + (row.download ? " download" : " query"));
        int before = lookupsOf(row.name);
        EXPECT_EQ(row.download ? download(row.name) : query(row.name), row.expected);
        EXPECT_EQ(lookupsOf(row.name) - before, 1);
    }
    EXPECT_EQ(readWholeFile(files.file("got")), "package bytes\n");
}

TEST_F(certTransferNames, AProxyInTheEnvironmentCarriesTheTransfer) {
    cConnectProxy proxy;
    ASSERT_NE(proxy.port, 0);
    const std::string named = "service" + std::string(kLoopbackDomain);
    std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port);
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy"}) {
        SCOPED_TRACE(variable);
        cScopedEnv env(variable, proxyUrl.c_str());
        size_t tunnels = proxy.targets().size();
        int before = lookupsOf(named);
        EXPECT_EQ(query(named), CERTSVC_OK);
        EXPECT_EQ(download(named), CERTSVC_OK);
        std::vector<std::string> targets = proxy.targets();
        ASSERT_EQ(targets.size(), tunnels + 2);
        EXPECT_EQ(targets.back(), named + ":" + std::to_string(service.port));
        EXPECT_EQ(lookupsOf(named), before);
    }
}

}  // namespace
