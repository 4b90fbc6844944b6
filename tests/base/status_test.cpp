#include "base/status.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <utility>

namespace velkaro {
namespace {

// A failure is a failure by what it is, not by its text: one without text is no success.
TEST(Status, AFailureWithoutTextIsNoSuccess) {
  EXPECT_TRUE(Status().ok());
  const Status failure = Status::Failure("");
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.message(), "");
}

// A failure keeps its text and the system's reason through copies, assignments and moves, each
// copy its own.
TEST(Status, AFailureKeepsItsTextAndReasonWhereverItIsCopiedOrMoved) {
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  Status original = Status::Failure("Unable to write", denied);
  Status copy = original;
  Status assigned = Status::Ok();
  assigned = copy;
  original = Status::Ok();
  const Status moved = std::move(copy);
  for (const Status* status : {static_cast<const Status*>(&assigned), &moved}) {
    EXPECT_FALSE(status->ok());
    EXPECT_EQ(status->message(), "Unable to write");
    EXPECT_EQ(status->code(), denied);
  }
  EXPECT_TRUE(original.ok());
  EXPECT_EQ(original.message(), "");
  EXPECT_FALSE(original.code());
  assigned = Status::Ok();
  EXPECT_TRUE(assigned.ok());
  EXPECT_FALSE(moved.ok());
}

}  // namespace
}  // namespace velkaro
