/*
 * Fills the registry of a store test by running the pellix-reg program, and writes reservations as
 * text that it can import. The fixture also replaces the library's free-space and local-time
 * sources, and its destructor puts the former ones back.
 */
#include "StoreFixture.h"

#include <fstream>

#include "ReservationStore.h"
#include "platform/ChildProcess.h"

namespace calendrixtest {

std::string pellixReg(const std::vector<std::string>& arguments, bool mayFail) {
    testsupport::ChildProcess tool(PELLIX_REG, arguments, {}, true);
    // Read to the end before waiting: a tool blocked on a full pipe would never exit.
    std::string output = tool.readAll();
    const int status = tool.wait();
    if (!mayFail) {
        EXPECT_EQ(status, 0) << output;
    }
    return status == 0 ? output : "";
}

void importFixture(const char* file) {
    pellixReg({"import", std::string(FIXTURES) + "/" + file});
}

void importText(const std::string& text) {
    const char* tmp = std::getenv("PELLIX_MACHINE_DIR");
    const std::string file = std::string(tmp) + "/../import.txt";
    // The temporary stream closes with this statement, so the text is written out before the tool
    // reads it. The file lies in the temporary registry's folder and goes with it.
    std::ofstream(file, std::ios::binary) << text;
    pellixReg({"import", file});
}

std::string exportKey(const std::string& key) {
    return pellixReg({"export", key}, true);
}

StoreTest::StoreTest() {
    importFixture("channels.txt");
    importFixture("common.txt");
    // Reads `free` at each call, so a test may change it between queries.
    previousSpace_ = calendrix::setFreeSpaceSource([this](const std::string& path) {
        askedPath = path;
        return free;
    });
    previousTime_ = calendrix::setLocalTimeSource([] {
        std::tm t{};
        // Months count from 0, so this is 1 April 2003, 09:08:07.
        t.tm_year = 2003 - 1900, t.tm_mon = 3, t.tm_mday = 1, t.tm_hour = 9, t.tm_min = 8, t.tm_sec = 7;
        return t;
    });
}

StoreTest::~StoreTest() {
    calendrix::setFreeSpaceSource(std::move(previousSpace_));
    calendrix::setLocalTimeSource(std::move(previousTime_));
    calendrix::processStore().endEnumeration();
}

}  // namespace calendrixtest

namespace calendrixtest {

std::string entryText(const EntrySpec& e) {
    // The closing bracket is left off so that the subkeys' names can be appended.
    const std::string key = "[" + e.key + "\\" + e.subkey;
    std::string text = key + "]\n\"Active\"=dword:1\n\"Every\"=dword:0\n\"On\"=dword:1\n";
    text += "\"Date\"=sz:\"" + e.date + "\"\n\"Feature\"=sz:\"" + e.feature + "\"\n\"Time\"=sz:\"" + e.time +
            "\"\n\"Duration\"=dword:" + std::to_string(e.duration) + "\n\"Name\"=sz:\"" + e.name + "\"\n";
    text += key + "\\Tuner]\n\"Channel\"=dword:" + std::to_string(e.channel) + "\n";
    text += key + "\\Video]\n\"Scheduled Connector\"=dword:1\n";
    if (e.quality >= 0) text += key + "\\Capture]\n\"Quality\"=dword:" + std::to_string(e.quality) + "\n";
    return text;
}

}  // namespace calendrixtest
