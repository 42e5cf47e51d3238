#pragma once
// Graph events as elements raise them and as the graph reads them from the bus.
//
// An element raises an event (EC_USERABORT, EC_ERRORABORT with E_UNEXPECTED, ...) with RaiseGraphEvent;
// an element error carries its HRESULT in the error's details (ErrorDetails), and the graph turns it
// into EC_ERRORABORT with that HRESULT. EC_COMPLETE is never raised by an element: the graph posts it
// once every renderer or writer has ended.

#include <gst/gst.h>

#include <cstdint>

#include "HResult.h"

namespace media {

inline constexpr int32_t EC_COMPLETE = 0x01;
inline constexpr int32_t EC_USERABORT = 0x02;
inline constexpr int32_t EC_ERRORABORT = 0x03;

// Posts the event on the element's bus; safe from any thread.
void RaiseGraphEvent(GstElement* element, int32_t code, int64_t param1, int64_t param2);

// True for a message made by RaiseGraphEvent, with its fields.
bool ParseGraphEvent(GstMessage* message, int32_t* code, int64_t* param1, int64_t* param2);

// Details for GST_ELEMENT_ERROR_WITH_DETAILS naming the HRESULT of the failure.
GstStructure* ErrorDetails(HRESULT hr);

// The HRESULT of an error message: the one in its details, else one for the error itself
// (a full disk, a missing path), else E_FAIL.
HRESULT ErrorHResult(GstMessage* error);

}  // namespace media
