// An exception that escapes an event handler is shown and the program goes on.
#include "platform/Application.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::MessageRecorder;

namespace {

TEST(Application, EscapedExceptionsAreShownAndDeliveryGoesOn)
{
    // The recorder collects the message boxes shown while it exists, which is how the shown
    // exceptions are counted below.
    MessageRecorder recorder;
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::runtime_error("Cannot open the day"); }));
    // An int carries no message, so its box gets the fixed text checked at index 1.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw 42; }));
    EXPECT_TRUE(DeliverGuarded([] { return true; })) << "later events are delivered as before";
    // One box for each throwing handler, and none for the handlers that returned true.
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Quelbar");
    EXPECT_EQ(recorder.boxes()[0].text, "Cannot open the day");
    EXPECT_EQ(recorder.boxes()[1].text, "Unknown exception");
}

} // namespace
