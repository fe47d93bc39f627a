/*
 * Checks how the machine host keeps its slots, the connections between machines and the loading
 * and running of plugins. The checks read the return values, the records on both ends of a
 * connection and the exact diagnostic text. Most tests start from a fixture whose host already has
 * machines in slots 1 to 3; those that look at the host's own lifetime or at a failed precondition
 * build their own host. Plugin behaviour is seen through fixture libraries, one of which logs the
 * audio calls it gets.
 */
#include "kernel/machineHost.h"
#include "tests/plugins/fixtureLog.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::diagnosticCapture;

// Counts substring matches, not whole lines, and moves on by one character, so overlapping matches
// count too: "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// A host with empty VST machines in slots 1, 2 and 3 (A, B, C).
class MachineHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int slot = 1; slot <= 3; ++slot)
            host.createMachine(slot, machineHost::typeVst);
        a = host.machineAt(1);
        b = host.machineAt(2);
        c = host.machineAt(3);
    }

    // Declared before the host, so it is constructed first and destroyed last, and is in place
    // while the host is created and torn down.
    diagnosticCapture quiet;
    machineHost host{vstMachine::factory()};
    machineBody* a = nullptr;
    machineBody* b = nullptr;
    machineBody* c = nullptr;
};

TEST(MachineHost, ConstructionAndDestructionLines) {
    diagnosticCapture capture;
    {
        // The inner block ends the host's life before the text is read, so the destruction line is
        // part of what is compared.
        machineHost host{vstMachine::factory()};
        EXPECT_TRUE(host.isSlotFree(0));
        EXPECT_TRUE(host.isSlotFree(255));
    }
    const std::string expected =
        "host created with 256 slots\nslot size: " + std::to_string(sizeof(machineBody)) +
        "\ntrying to attach masterMachine at slot 0...host deleted\n";
    EXPECT_EQ(capture.text(), expected);
}

TEST_F(MachineHostTest, ConnectAndDisconnect) {
    diagnosticCapture capture;
    // The result says whether the connection was there already, not whether the call worked: false
    // for a new one, true for a repeat.
    EXPECT_FALSE(host.connect(a, b));
    EXPECT_TRUE(host.connect(a, b));
    EXPECT_EQ(a->nOutputs, 1);
    EXPECT_EQ(b->nInputs, 1);
    EXPECT_EQ(b->inputs[0].gain, 1.0f);
    EXPECT_EQ(b->inputs[0].pan, 0.0f);
    EXPECT_TRUE(host.isConnected(a, b));
    EXPECT_FALSE(host.isConnected(b, a));
    // Unlike isConnected, isLinked holds whichever way the connection runs.
    EXPECT_TRUE(host.isLinked(b, a));
    EXPECT_EQ(capture.text(), "");

    EXPECT_TRUE(host.disconnect(a, c)); // not connected: nothing happens
    EXPECT_EQ(capture.text(), "");
    // False here means that a connection was removed; the true above meant there was none to
    // remove. Null machines and empty slots give false as well, so the counts have to tell these
    // cases apart.
    EXPECT_FALSE(host.disconnect(a, b));
    EXPECT_EQ(capture.text(), "n: 0, m: 0\n");
    EXPECT_EQ(a->nOutputs, 0);
    EXPECT_EQ(b->nInputs, 0);
    EXPECT_FALSE(host.connect(nullptr, b));
    EXPECT_FALSE(host.disconnect(a, nullptr));
    EXPECT_FALSE(host.connectSlots(1, 9));
}

TEST_F(MachineHostTest, ConnectReplacesTheOppositeDirection) {
    host.connect(a, b);
    diagnosticCapture capture;
    EXPECT_FALSE(host.connect(b, a));
    // The one line comes from dropping a -> b before b -> a is made.
    EXPECT_EQ(capture.text(), "n: 0, m: 0\n");
    EXPECT_TRUE(host.isConnected(b, a));
    EXPECT_FALSE(host.isConnected(a, b));
    EXPECT_EQ(a->nOutputs, 0);
    EXPECT_EQ(b->nInputs, 0);
    EXPECT_EQ(b->nOutputs, 1);
    EXPECT_EQ(a->nInputs, 1);
}

TEST_F(MachineHostTest, DisconnectKeepsTheOthersInOrder) {
    host.connect(a, b);
    host.connect(a, c);
    diagnosticCapture capture;
    host.disconnect(a, b);
    EXPECT_EQ(capture.text(), "n: 0, m: 0\n");
    ASSERT_EQ(a->nOutputs, 1);
    // The outputs were b, c; removing b moves c down to index 0, leaving no gap.
    EXPECT_EQ(a->outputs[0].machine, c);
}

TEST_F(MachineHostTest, DeletingAMachineRemovesItsConnectionsBothWays) {
    host.connect(a, b);
    host.connect(b, c);
    diagnosticCapture capture;
    EXPECT_TRUE(host.deleteMachine(2));
    EXPECT_TRUE(host.isSlotFree(2));
    EXPECT_EQ(a->nOutputs, 0);
    EXPECT_EQ(c->nInputs, 0);
    const std::string text = capture.text();
    // One line for each connection removed, a -> b and b -> c.
    EXPECT_EQ(count(text, "n: 0, m: 0\n"), 2u);
    // Slot 3 was connected, every other slot is empty: 254 failed first attempts.
    EXPECT_EQ(count(text, "disconnect attempt 2\n"), 254u);
    EXPECT_NE(text.find("disconnected. deleting...\ndeleted :)\n"), std::string::npos);
}

// A machine moved keeps its connections and its object; the one it replaces goes with its own,
// so that no machine is left connected to a machine deleted.
TEST_F(MachineHostTest, MovingAMachineReplacesTheOneThere) {
    host.connect(a, b);
    host.connect(c, b);
    host.connect(a, c);
    // Before the move a has two outputs (b, c) and b two inputs (a, c). Replacing c takes a -> c
    // and c -> b with it, which leaves one of each.
    host.moveMachine(1, 3);
    EXPECT_TRUE(host.isSlotFree(1));
    EXPECT_EQ(host.machineAt(3), a);
    EXPECT_EQ(a->slotIndex, 3);
    EXPECT_TRUE(host.isConnected(a, b));
    EXPECT_EQ(a->nOutputs, 1);
    EXPECT_EQ(b->nInputs, 1);
    host.moveMachine(1, 2); // nothing there: nothing moves
    EXPECT_EQ(host.machineAt(2), b);
}

TEST_F(MachineHostTest, DeletingAnEmptySlotOnlySaysSo) {
    diagnosticCapture capture;
    EXPECT_TRUE(host.deleteMachine(200));
    EXPECT_EQ(capture.text(), "deleted :)\n");
}

TEST_F(MachineHostTest, ClearSlotsLeavesSlotZero) {
    // Slot 0 starts out free, so it needs a machine for the test to show that clearing spares it.
    host.createMachine(0, machineHost::typeVst);
    EXPECT_TRUE(host.clearSlots());
    EXPECT_FALSE(host.isSlotFree(0));
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_TRUE(host.isSlotFree(slot));
}

TEST_F(MachineHostTest, LeadsToFollowsChainsAndEndsOnCycles) {
    host.createMachine(4, machineHost::typeVst);
    machineBody* d = host.machineAt(4);
    host.connect(a, b);
    host.connect(b, c);
    EXPECT_TRUE(host.leadsTo(a, c));
    EXPECT_FALSE(host.leadsTo(c, a));
    // Closes the loop: a search that followed outputs without noticing the cycle would never
    // return, so a mistake here shows as a hang.
    host.connect(c, a); // a -> b -> c -> a, and d is nowhere
    EXPECT_FALSE(host.leadsTo(a, d));
    EXPECT_FALSE(host.leadsTo(nullptr, d));
}

TEST_F(MachineHostTest, CreateMachineTypes) {
    // Types 0 and 2 return true yet leave the slot free, so callers can't take the result as proof
    // of a machine.
    EXPECT_TRUE(host.createMachine(10, 0));
    EXPECT_TRUE(host.createMachine(11, 2));
    EXPECT_TRUE(host.isSlotFree(10));
    EXPECT_TRUE(host.isSlotFree(11));
    EXPECT_TRUE(host.createMachine(12, 1));
    ASSERT_FALSE(host.isSlotFree(12));
    EXPECT_EQ(host.machineAt(12)->slotIndex, 12);
}

TEST_F(MachineHostTest, ConnectionRecordsAreBounded) {
    std::vector<std::unique_ptr<machineBody>> sources;
    // One source more than the limit: the first 256 fill a's inputs and the last has to be
    // refused, with no record left on either side.
    for (int i = 0; i <= machineBody::maxConnections; ++i)
        sources.push_back(std::make_unique<machineBody>());
    for (int i = 0; i < machineBody::maxConnections; ++i)
        host.connect(sources[static_cast<std::size_t>(i)].get(), a);
    EXPECT_EQ(a->nInputs, 256);
    EXPECT_FALSE(host.connect(sources.back().get(), a));
    EXPECT_EQ(a->nInputs, 256);
    EXPECT_EQ(sources.back()->nOutputs, 0);
    EXPECT_FALSE(host.isConnected(sources.back().get(), a));
    // The sources are locals and die before the fixture's host; with the count at zero, a's
    // teardown finds no input records pointing to them.
    a->nInputs = 0; // the sources go before the host does
}

TEST_F(MachineHostTest, RunMachine) {
    EXPECT_FALSE(host.runMachine(50, 4));
    ASSERT_TRUE(host.loadMachine(0, testing::fixturePath("recorder").c_str()));
    fixture::log& log = testing::fixtureLog("recorder");
    // Drops whatever loading logged, so that the counts below come from runMachine alone.
    log.clear();
    EXPECT_TRUE(host.runMachine(0, 0));
    EXPECT_EQ(log.audioCalls, 0);
    EXPECT_TRUE(host.runMachine(0, 3));
    EXPECT_EQ(log.audioCalls, 3);
    // The second argument counts blocks: 3 blocks of 256 frames make 768. Zero blocks also
    // succeeds, but without an audio call.
    EXPECT_EQ(log.framesProcessed, 3 * 256);
}

TEST_F(MachineHostTest, ResetWorkedClearsEveryMachine) {
    a->worked = b->worked = true;
    EXPECT_TRUE(host.resetWorked());
    EXPECT_FALSE(a->worked);
    EXPECT_FALSE(b->worked);
}

TEST_F(MachineHostTest, FailedLoadLeavesTheSlotAsItWas) {
    diagnosticCapture capture;
    EXPECT_FALSE(host.loadMachine(1, "/nonexistent/synth.so"));
    EXPECT_EQ(host.machineAt(1), a);
    // The text holds the raw bytes FE and C0, which aren't valid UTF-8, so it has to be compared
    // byte for byte.
    EXPECT_EQ(capture.text(), " \xFE trying to load '/nonexistent/synth.so' machine to 1 slot\n"
                              "   \xC0 machine not loaded\n");
}

TEST_F(MachineHostTest, ProbeTouchesNoSlot) {
    // The probe gives 1 for the recorder fixture, 2 for the effect and 0 for a file that can't be
    // loaded.
    EXPECT_EQ(host.probeMachine(testing::fixturePath("recorder").c_str()), 1);
    EXPECT_EQ(host.probeMachine(testing::fixturePath("effect").c_str()), 2);
    EXPECT_EQ(host.probeMachine("/nonexistent.so"), 0);
    EXPECT_TRUE(host.isSlotFree(0));
}

TEST(MachineHostDeathTest, IsConnectedNeedsBothMachines) {
    diagnosticCapture quiet;
    machineHost host{vstMachine::factory()};
    host.createMachine(1, machineHost::typeVst);
    // A null machine ends the process here, where connect and disconnect just return false. The
    // call runs in a child process, whose error output must contain the given text.
    EXPECT_DEATH(host.isConnected(host.machineAt(1), nullptr), "out && in, machine");
}

} // namespace
} // namespace kelvanorix
