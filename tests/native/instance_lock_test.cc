/*
 * Checks that the lock on the application folder has one holder at a time, goes with its holder,
 * and reports an error when its folder cannot be made.
 */
#include "storage/instance_lock.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class InstanceLockTest : public StorageTest {};

TEST_F(InstanceLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  EXPECT_FALSE(storage::InstanceLock::held_elsewhere(temp_.provider()));
  EXPECT_FALSE(fs::exists(temp_.app_dir())) << "looking for the lock creates nothing";
  {
    // The answer has two layers: ok() says whether the attempt worked, has_value() whether the
    // lock was won. Losing to another holder is therefore an empty value, not an error.
    auto first = storage::InstanceLock::acquire(temp_.provider());
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());
    // Only the lock file: the database and the assets folder wait for the first command.
    EXPECT_EQ(files_in(temp_.app_dir()), std::vector<std::string>{"lumicrate.lock"});
    EXPECT_TRUE(storage::InstanceLock::held_elsewhere(temp_.provider()));

    auto second = storage::InstanceLock::acquire(temp_.provider());
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->has_value());
  }
  // The end of the block destroyed first, and with it the lock, so it can be taken again.
  EXPECT_FALSE(storage::InstanceLock::held_elsewhere(temp_.provider()));
  auto again = storage::InstanceLock::acquire(temp_.provider());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->has_value());
}

TEST_F(InstanceLockTest, AFolderThatCannotBeMadeIsAnError) {
  // A plain file stands where a parent folder is needed, so making "library" beneath it fails with
  // the system's own message.
  write_file(temp_.base() / "file", "not a folder");
  const storage::AppDataDirProvider provider = [&]() -> storage::Result<fs::path> {
    return temp_.base() / "file" / "library";
  };
  auto lock = storage::InstanceLock::acquire(provider);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error(), "Not a directory");
}

}  // namespace
}  // namespace lumicrate::testing
