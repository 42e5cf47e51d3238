// The tool as a user runs it: commands, export and import round trips, refused imports.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "support/Files.h"

using testsupport::ChildProcess;

namespace {

// Each test runs the command-line tool in child processes against a temporary registry and judges
// it by exit status and printed text. Import files are written to the fixture's folder first, and
// the output of the latest run is kept until the next one replaces it. The round trips import a
// text, export it, and repeat that in a second empty store, expecting the same text each time. The
// refusal tests export the store before and after the bad imports and compare the two.
class PellixReg : public ::testing::Test {
  protected:
    // Runs the tool; returns its exit status, with its output (errors included) in `output`.
    int run(const std::vector<std::string>& arguments) {
        ChildProcess tool(PELLIX_REG, arguments, {}, true);
        output = tool.readAll();
        return tool.wait();
    }
    // Binary mode keeps the bytes exactly as given. The stream is a temporary that closes at the
    // end of its statement, so the file is complete before the tool is started on it.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = temp.dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The fixture is built anew for each test, so no test sees keys left by another.
    platform::TempRegistry temp;
    std::string output;
};

// The export must equal this text byte for byte, so it is written in the order the tool prints:
// keys sorted as text (1, 10, 2) and values in the order they were set. Key names escape with a
// percent sign and two hex digits, value strings with a backslash. The last key has no values and
// must survive all the same.
constexpr const char* table = R"([HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable]
"zipcode"=dword:13
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable\1]
"tuneCh"=dword:1
"dispCh"=dword:1
"stName"=sz:"NHK\x91\x8d\x8d\x87"
"stCode"=dword:0
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable\10]
"withNul"=sz:"text\x00"
"blob"=binary:00ff7f
"list"=multi_sz:"a\x00b\x00\x00"
"odd"=hex(11):0102030405060708
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable\2]
""=sz:"default"
"quoted"=sz:"say \"hi\" \\ %"
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable\2\Empty%25Key%5B1%5D]
)";

TEST_F(PellixReg, ExportImportIntoAnEmptyStoreAndExportAgainGiveTheSameText) {
    ASSERT_EQ(run({"import", write("table.txt", table)}), 0) << output;
    ASSERT_EQ(run({"export", "HKLM\\Software\\Vantrelle\\Pellix\\1.0\\postable"}), 0) << output;
    const std::string first = output;
    EXPECT_EQ(first, table);

    platform::TempRegistry empty;  // a second, empty store
    // The file still goes to the folder of the first store; only the registry the tool works on is
    // the second one.
    ASSERT_EQ(run({"import", write("first.txt", first)}), 0) << output;
    const std::string file = empty.dir() + "/again.txt";
    // Here the root has its long name and a file is given, so the text goes there and not to the
    // output. Above, HKLM named the same root.
    ASSERT_EQ(run({"export", "HKEY_LOCAL_MACHINE\\Software\\Vantrelle\\Pellix\\1.0\\postable", file}), 0)
        << output;
    EXPECT_EQ(testsupport::readFile(file), first);
}

TEST_F(PellixReg, AMalformedImportLineNamesItsLineAndChangesNothing) {
    ASSERT_EQ(run({"import", write("table.txt", table)}), 0) << output;
    ASSERT_EQ(run({"export", "HKLM\\Software"}), 0);
    const std::string before = output;
    const std::string bad =
        "# a comment and a blank line first\n\n[HKEY_LOCAL_MACHINE\\Software\\New]\n\"ok\"=dword:1\n"
        "\"zipcode\"=dword:99\n\"bad\"=dword:99999999999\n";
    EXPECT_EQ(run({"import", write("bad.txt", bad)}), 1);
    EXPECT_NE(output.find("line 6: a dword is a number"), std::string::npos) << output;
    EXPECT_NE(output.find("nothing was imported"), std::string::npos) << output;
    // Two roots in one file are refused too.
    EXPECT_EQ(run({"import", write("mixed.txt", "[HKLM\\Software\\A]\n[HKCU\\Software\\B]\n")}), 1);
    EXPECT_NE(output.find("line 2:"), std::string::npos) << output;
    ASSERT_EQ(run({"export", "HKLM\\Software"}), 0);
    EXPECT_EQ(output, before);
}

// A reservation whose keys were opened to every user, and one key left as it was.
constexpr const char* secured = R"([HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\Schedule]
"Last Change"=sz:"05/04/2003,21:00:00"
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\Schedule\000]
security=S-1-1-0:0x3001f,S-1-5-32-545:0x3001f,S-1-3-4:0xf003f
"Date"=sz:"05/04/2003"
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\Schedule\000\Tuner]
security=S-1-5-32-545:0x20019
"Channel"=dword:4
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\Schedule\000\Tuner\Locked]
security=
)";

// The text has three states that must stay distinct: no security line at all, a list of entries,
// and an empty security line, which is a list without entries. The order of the entries has to be
// kept as well, since the texts are compared whole.
TEST_F(PellixReg, SecurityIsExportedAndImportedLineByLine) {
    ASSERT_EQ(run({"import", write("secured.txt", secured)}), 0) << output;
    ASSERT_EQ(run({"export", "HKLM\\Software\\Vantrelle\\Pellix\\1.0\\Schedule"}), 0) << output;
    const std::string first = output;
    EXPECT_EQ(first, secured);
    platform::TempRegistry empty;
    ASSERT_EQ(run({"import", write("first.txt", first)}), 0) << output;
    ASSERT_EQ(run({"export", "HKLM\\Software\\Vantrelle\\Pellix\\1.0\\Schedule"}), 0) << output;
    EXPECT_EQ(output, first);
    // An import without a security line leaves the key's security as it is.
    ASSERT_EQ(run({"import", write("values.txt",
                                   "[HKLM\\Software\\Vantrelle\\Pellix\\1.0\\Schedule\\000]\n"
                                   "\"Date\"=sz:\"06/04/2003\"\n")}),
              0)
        << output;
    ASSERT_EQ(run({"export", "HKLM\\Software\\Vantrelle\\Pellix\\1.0\\Schedule\\000"}), 0) << output;
    // A single search string spans the end of the key line, the old security and the new date, so
    // all of it must belong to this one key.
    EXPECT_NE(
        output.find(
            "]\nsecurity=S-1-1-0:0x3001f,S-1-5-32-545:0x3001f,S-1-3-4:0xf003f\n\"Date\"=sz:\"06/04/2003\"\n"),
        std::string::npos)
        << output;
}

TEST_F(PellixReg, AMalformedSecurityLineNamesItsLineAndChangesNothing) {
    ASSERT_EQ(run({"import", write("secured.txt", secured)}), 0) << output;
    ASSERT_EQ(run({"export", "HKLM\\Software"}), 0);
    const std::string before = output;
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Vantrelle\\Pellix\\1.0\\Schedule\\000]\n";
    // Only a comma separates entries. With a semicolon, everything after the first colon is read
    // as one mask, so the error is about the mask. The word security must be in lower case: with a
    // capital S the line is neither a key, a value nor a security line.
    struct Bad {
        std::string text;
        const char* error;
    } bad[] = {
        {key + "\"Date\"=sz:\"07/04/2003\"\nsecurity=S-1-5-32-544:0x20019\n", "line 3: unknown identifier"},
        {key + "security=S-1-1-0:0x1000000\n", "line 2: an access mask"},
        {key + "security=S-1-1-0\n", "line 2: an access entry is IDENTIFIER:MASK"},
        {key + "security=S-1-1-0:0x20019;S-1-3-4:0xf003f\n", "line 2: an access mask"},
        {key + "security=S-1-1-0:0x20019\nsecurity=S-1-3-4:0xf003f\n", "line 3: a second security line"},
        {"security=S-1-1-0:0x20019\n" + key, "line 1: a security line before the first key line"},
        {key + "Security=S-1-1-0:0x20019\n", "line 2: neither"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(run({"import", write("bad.txt", b.text)}), 1) << b.text;
        EXPECT_NE(output.find(b.error), std::string::npos) << b.text << output;
        EXPECT_NE(output.find("nothing was imported"), std::string::npos) << output;
    }
    // One comparison after the loop covers all the texts, among them the first, whose valid new
    // date comes before the bad line.
    ASSERT_EQ(run({"export", "HKLM\\Software"}), 0);
    EXPECT_EQ(output, before);
}

TEST_F(PellixReg, CommandsGetSetDeleteAndList) {
    const std::string key = "HKCU\\Software\\Vantrelle\\Pellix\\Common";
    // The tool receives C:\\rec, since string data is given in the escaped form of the export but
    // without the quotes. It stores C:\rec, and get prints the backslash doubled again.
    EXPECT_EQ(run({"set", key, "recpath", "sz", "C:\\\\rec"}), 0) << output;
    EXPECT_EQ(run({"set", key, "HQ", "dword", "0x10"}), 0) << output;
    // Value names are found whatever their case, here RECPATH for recpath and below hq for HQ.
    EXPECT_EQ(run({"get", key, "RECPATH"}), 0);
    EXPECT_EQ(output, "sz:\"C:\\\\rec\"\n");
    EXPECT_EQ(run({"get", key, "hq"}), 0);
    // Numbers are printed in decimal however they were entered: 0x10 becomes 16.
    EXPECT_EQ(output, "dword:16\n");
    EXPECT_EQ(run({"set", key + "\\Sub", "x", "binary", "0a"}), 0) << output;
    EXPECT_EQ(run({"list", key}), 0);
    // Direct subkeys come first, as key lines, then the key's own values. The value x inside Sub
    // is not listed.
    EXPECT_EQ(output,
              "[HKEY_CURRENT_USER\\Software\\Vantrelle\\Pellix\\Common\\Sub]\n\"recpath\"=sz:\"C:\\\\rec\"\n"
              "\"HQ\"=dword:16\n");
    EXPECT_EQ(run({"delete", key, "HQ"}), 0);
    EXPECT_EQ(run({"get", key, "HQ"}), 1);
    EXPECT_NE(output.find("not found"), std::string::npos);
    // Without a value name, delete removes the key itself, although Sub still lies below it.
    EXPECT_EQ(run({"delete", key}), 0);
    EXPECT_EQ(run({"list", key}), 1);

    // Status 2 stands for arguments the tool refuses, unlike the 1 above for something not found.
    // Among them are a root it does not take, a bare quote in string data, and deleting a whole
    // root.
    struct Usage {
        std::vector<std::string> arguments;
        int status;
    } usages[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"frob"}, 2},
        {{"get"}, 2},
        {{"get", "HKCR\\x"}, 2},
        {{"set", key, "v", "dword", "x"}, 2},
        {{"set", key, "v", "sz", "un\"escaped"}, 2},
        {{"delete", "HKCU"}, 2},
    };
    for (const auto& u : usages)
        EXPECT_EQ(run(u.arguments), u.status) << output;
    // Help is run again because the loop left the output of its last case behind.
    run({"--help"});
    EXPECT_NE(output.find("export KEY [FILE]"), std::string::npos);
}

}  // namespace
