// Outside judge: Python's own ini reader reads the frequency file the facade writes.

#include <gtest/gtest.h>

#include <string>

#include "GantrelFixture.h"
#include "TvapiResults.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

using namespace tvapi;
using namespace gantreltest;

using PythonIni = GantrelTest;

TEST_F(PythonIni, ReadsThe125KeysOfTheSection) {
    testsupport::TempDir folder;
    // Sends the facade's ini file into the temporary folder, so this must come before the save.
    setString(kAppPathKey, "APP_DATA_PATH", folder.path());
    tag_TVAPI_HANDLE handle;
    // The array counts from 0 and the keys from 1, so index 12 becomes CABLE13. RF07 is left alone
    // and is expected as 0.
    handle.anCableFrequency[12] = 109250;
    ASSERT_EQ(SaveFrequencyTable(&handle), TVAPI_OK);
    const auto r = testsupport::run(
        "python3 -c 'import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]); "
        "s=c[\"FREQUENCY\"]; print(len(s), s[\"RF07\"], s[\"CABLE13\"])' '" +
        folder.path() + "/Gantrel.ini'");
    EXPECT_EQ(r, testsupport::passing("125 0 109250\n"));
}

}  // namespace
