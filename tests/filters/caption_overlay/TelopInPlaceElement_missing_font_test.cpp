// Runs with FONTCONFIG_FILE naming a configuration whose only fonts have no Japanese: the element
// does not start, and its error says what is missing.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

#include "GraphEvents.h"
#include "platform/TempRegistry.h"

// Every element reads the machine store when it is made: a store of this process's own.
const platform::TempRegistry kRegistry;

TEST(TelopInPlaceElementMissingFont, StartingPostsAnElementErrorThatSaysWhy) {
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=5 ! video/x-raw,format=YUY2,width=320,height=240 ! telopinplace ! fakesink",
        nullptr);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GST_MESSAGE_ERROR);
    ASSERT_NE(m, nullptr) << "no element error";
    GError* error = nullptr;
    gst_message_parse_error(m, &error, nullptr);
    ASSERT_NE(error, nullptr);
    const std::string text = error->message;
    EXPECT_NE(text.find("fonts-ipafont-gothic"), std::string::npos) << text;
    EXPECT_EQ(media::ErrorHResult(m), media::E_FAIL);
    g_error_free(error);
    gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}
