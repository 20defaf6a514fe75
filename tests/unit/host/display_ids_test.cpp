/*
 * Checks that DisplayIds gives each output name a stable handle across calls to idsFor, whatever
 * the order and whichever outputs are listed, and that outputs sharing a name are told apart by
 * the order they appear in.
 */
#include "host/qt/display_ids.h"

#include <gtest/gtest.h>

namespace quorvel::host {
namespace {

TEST(DisplayIdsTest, AnOutputKeepsItsIdAcrossChangesOfTheList) {
    DisplayIds ids;
    const std::vector<MonitorHandle> first = ids.idsFor({"DP-1", "HDMI-1"});
    EXPECT_NE(first[0], first[1]);
    // The first output off and on again, now listed second.
    EXPECT_EQ(ids.idsFor({"HDMI-1"}), std::vector<MonitorHandle>{first[1]});
    EXPECT_EQ(ids.idsFor({"HDMI-1", "DP-1"}), (std::vector<MonitorHandle>{first[1], first[0]}));
}

TEST(DisplayIdsTest, OutputsThatReportOneNameGetDistinctIdsByTheirOrder) {
    DisplayIds ids;
    const std::vector<MonitorHandle> first = ids.idsFor({"HDMI-1", "DP-1", "HDMI-1"});
    EXPECT_NE(first[0], first[2]);
    EXPECT_NE(first[1], first[2]);
    EXPECT_EQ(ids.idsFor({"HDMI-1", "DP-1", "HDMI-1"}), first);
    // A third of that name is new.
    const std::vector<MonitorHandle> three = ids.idsFor({"HDMI-1", "HDMI-1", "HDMI-1"});
    // The first two HDMI-1 entries reuse that name's first and second ids, first[0] and first[2];
    // only the third entry gets a new id.
    EXPECT_EQ(three[0], first[0]);
    EXPECT_EQ(three[1], first[2]);
    EXPECT_NE(three[2], first[0]);
    EXPECT_NE(three[2], first[1]);
    EXPECT_NE(three[2], first[2]);
}

}  // namespace
}  // namespace quorvel::host
