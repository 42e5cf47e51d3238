/*
 * Turns a numeric result code into the text of its constant through one switch, for the line
 * Session::Call prints and the failure text it keeps. The names are string literals, so the
 * pointer handed out stays valid for the whole run and nobody has to free it.
 */
#include "ResultNames.h"

#include "TvapiResults.h"

namespace tvhost {

// Never gives null, so the result can go straight into a %s or be appended to a std::string.
const char* ResultName(uint32_t code) {
    using namespace tvapi;
    // A code added to the API shows as "UNKNOWN" until it gets its own case here. Session::Call
    // prints the number beside the name, so such a code can still be told apart.
    switch (code) {
        case TVAPI_OK:
            return "TVAPI_OK";
        case TVAPI_LIST_FULL:
            return "TVAPI_LIST_FULL";
        case TVAPI_ERR_CANCELLED:
            return "TVAPI_ERR_CANCELLED";
        case TVAPI_ERR_UNAVAILABLE:
            return "TVAPI_ERR_UNAVAILABLE";
        case TVAPI_ERR_NULL_POINTER:
            return "TVAPI_ERR_NULL_POINTER";
        case TVAPI_ERR_INVALID_HANDLE:
            return "TVAPI_ERR_INVALID_HANDLE";
        case TVAPI_ERR_INVALID_PARAM:
            return "TVAPI_ERR_INVALID_PARAM";
        case TVAPI_ERR_INVALID_STATE:
            return "TVAPI_ERR_INVALID_STATE";
        case TVAPI_ERR_INIT_FAILED:
            return "TVAPI_ERR_INIT_FAILED";
        case TVAPI_ERR_ALREADY_RUNNING:
            return "TVAPI_ERR_ALREADY_RUNNING";
        case TVAPI_ERR_NOT_RUNNING:
            return "TVAPI_ERR_NOT_RUNNING";
        case TVAPI_ERR_LOAD_FILTER:
            return "TVAPI_ERR_LOAD_FILTER";
        case TVAPI_ERR_CONNECT_FILTER:
            return "TVAPI_ERR_CONNECT_FILTER";
        case TVAPI_ERR_RUN:
            return "TVAPI_ERR_RUN";
        case TVAPI_ERR_PAUSE:
            return "TVAPI_ERR_PAUSE";
        case TVAPI_ERR_STOP:
            return "TVAPI_ERR_STOP";
        case TVAPI_ERR_CONNECT_RENDERER:
            return "TVAPI_ERR_CONNECT_RENDERER";
        case TVAPI_ERR_SET:
            return "TVAPI_ERR_SET";
        case TVAPI_ERR_GET:
            return "TVAPI_ERR_GET";
        case TVAPI_ERR_NO_MIXER:
            return "TVAPI_ERR_NO_MIXER";
        case TVAPI_ERR_NO_GRAPH:
            return "TVAPI_ERR_NO_GRAPH";
        case TVAPI_ERR_PICTURE_TIMEOUT:
            return "TVAPI_ERR_PICTURE_TIMEOUT";
        default:
            return "UNKNOWN";
    }
}

}  // namespace tvhost
