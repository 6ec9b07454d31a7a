// QR-code image fixtures for the tests: qrencode's symbols rendered by testkit/qrimage.py as grey pixel
// streams, in a temporary folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/verify/pageTestSupport.h"

namespace qrtest {

struct cQrFixture {
    int width = 0;
    int height = 0;
    std::string stream;  // the grey pixels, compressed as asked
};

// Renders data as a QR image; options are qrimage.py's (--mode, --level, --module, --compress ...).
inline bool makeQrFixture(const std::string& data, const std::string& options, cQrFixture& out) {
    cTempFolder dir;
    if (dir.path.empty()) return false;
    {
        std::ofstream in(dir.file("data.bin"), std::ios::binary);
        in.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    std::string command = std::string(KIVO_PYTHON) + " " + KIVO_TESTKIT_DIR + "/qrimage.py --in '" +
                          dir.file("data.bin") + "' --out '" + dir.file("image.bin") + "' " + options + " > '" +
                          dir.file("size.txt") + "'";
    if (std::system(command.c_str()) != 0) return false;
    std::istringstream size(readWholeFile(dir.file("size.txt")));
    size >> out.width >> out.height;
    out.stream = readWholeFile(dir.file("image.bin"));
    return out.width > 0 && out.height > 0 && !out.stream.empty();
}

}  // namespace qrtest
