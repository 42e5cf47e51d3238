#include "CQOR_NamedMutex.h"

#include <string>

namespace vornhall {

bool IsNt51OrLater(const platform::OsVersion& version) {
    return version.nt && (version.major > 5 || (version.major == 5 && version.minor >= 1));
}

CQOR_NamedMutex::~CQOR_NamedMutex() {
    if (m_mutex) m_mutex.release();
}

BOOL CQOR_NamedMutex::Create(const char* name, BOOL useGlobalPrefix) {
    if (m_mutex) {
        // A second Create gives the first mutex back rather than keeping it unreachable.
        m_mutex.release();
        m_mutex.close();
    }
    if (!name) return FALSE;
    std::string full = name;
    if (useGlobalPrefix && IsNt51OrLater(platform::osVersion())) full = "Global\\" + full;
    int32_t error = platform::ERROR_SUCCESS;
    platform::NamedMutex created = platform::NamedMutex::create(full, true, &error);
    if (!created || error != platform::ERROR_SUCCESS) return FALSE;  // the handle closes here
    m_mutex = std::move(created);
    return TRUE;
}

}  // namespace vornhall
