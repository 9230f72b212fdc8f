// The permission table as data: every row, state and cooling flag, and arguments outside it.
#include <gtest/gtest.h>

#include <set>

#include "MessageService.h"
#include "VornAPLApp.h"
#include "test_support.h"

namespace {

TEST(PermissionTableTest, EveryCellFollowsTheTable) {
    CTempFolders folders("perm", true);
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CVornAPLApp app;
    // The rows each state allows with cooling flag 0, and with cooling flag 1.
    const std::set<int> acquiring = {0, 8, 9, 11, 20, 21, 23, 24, 25, 26, 28, 30};
    std::set<int> monitoring = acquiring;
    monitoring.insert({4, 12, 13, 14, 15, 17, 18, 22});
    const std::set<int> coolingIdle = {14, 15};
    const std::set<int> coolingMonitoring = {14};
    for (int row = 0; row <= 30; ++row) {
        EXPECT_EQ(app.GetPermission(row, 0, 0), 1) << row;
        EXPECT_EQ(app.GetPermission(row, 1, 0), acquiring.count(row) ? 1 : 0) << row;
        EXPECT_EQ(app.GetPermission(row, 2, 0), monitoring.count(row) ? 1 : 0) << row;
        EXPECT_EQ(app.GetPermission(row, 0, 1), coolingIdle.count(row) ? 1 : 0) << row;
        EXPECT_EQ(app.GetPermission(row, 1, 1), 0) << row;
        EXPECT_EQ(app.GetPermission(row, 2, 1), coolingMonitoring.count(row) ? 1 : 0) << row;
        // Capturing (state 3) allows nothing.
        EXPECT_EQ(app.GetPermission(row, 3, 0), 0) << row;
    }
    // The services answer from the same table.
    EXPECT_EQ(AppSettings().GetPermission(PERM_COOLING_PAGE, 2, 0), 1);
    EXPECT_EQ(AppSettings().GetPermission(PERM_SENSOR_BAR, 2, 0), 0);
}

TEST(PermissionTableTest, ArgumentsOutsideTheTableAnswerZero) {
    CTempFolders folders("perm", true);
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CVornAPLApp app;
    const int cases[][3] = {{-1, 0, 0}, {31, 0, 0}, {1000, 0, 0}, {0, -1, 0},
                            {0, 4, 0},  {0, 0, -1}, {0, 0, 2},    {14, 0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(app.GetPermission(c[0], c[1], c[2]), 0) << c[0] << "," << c[1] << "," << c[2];
}

}  // namespace
