/*
 * Keeps machines in slots and the graph of connections between them. A connection is stored twice,
 * as a record in the source's outputs and one in the target's inputs, and connect and disconnect
 * change both together. The records are raw pointers, so a machine leaving its slot for good goes
 * through deleteMachine, which takes it out of its neighbours' records before freeing it; place
 * relies on this when a slot is refilled. Only the destructor frees machines without disconnecting
 * them.
 */
#include "kernel/machineHost.h"

#include "platform/assertion.h"
#include "platform/diagnostics.h"

#include <algorithm>
#include <utility>

namespace kelvanorix {

namespace {

void checkSlot(int slot) {
    KELVANORIX_ASSERT(slot >= 0 && slot < machineHost::slotCount, "slot>=0 && slot<256", "machine");
}

int countRecords(const std::array<connection, machineBody::maxConnections>& records, int used,
                 const machineBody* other) {
    return static_cast<int>(
        std::count_if(records.begin(), records.begin() + used,
                      [other](const connection& c) { return c.machine == other; }));
}

int findRecord(const std::array<connection, machineBody::maxConnections>& records, int used,
               const machineBody* other) {
    for (int k = 0; k < used; ++k)
        if (records[static_cast<std::size_t>(k)].machine == other)
            return k;
    return -1;
}

// Closes the gap and keeps the order: with 4 used and position 1, records 2 and 3 move to 1 and 2,
// and used becomes 3. Index 3 still holds its old pointer, which is why searches stop at used.
void removeRecord(std::array<connection, machineBody::maxConnections>& records, std::int32_t& used,
                  int position) {
    std::copy(records.begin() + position + 1, records.begin() + used, records.begin() + position);
    --used;
}

} // namespace

machineHost::machineHost(machineFactory factory) : factory(std::move(factory)) {
    diagnostic("host created with %d slots\n", slotCount);
    diagnostic("slot size: %d\n", static_cast<int>(sizeof(machineBody)));
    diagnostic("trying to attach masterMachine at slot 0...");
}

void machineHost::useFactory(machineFactory made) {
    factory = std::move(made);
}

// Machines go in slot order with their records intact, so a record may point to a machine already
// freed; a machine's destructor must not follow its connections.
machineHost::~machineHost() {
    for (auto& slot : slots)
        slot.reset();
    diagnostic("host deleted\n");
}

machineBody* machineHost::machineAt(int slot) const {
    checkSlot(slot);
    return slots[static_cast<std::size_t>(slot)].get();
}

// Starts at 1 so that the master stays, though its connections to the deleted machines go.
bool machineHost::clearSlots() {
    for (int slot = 1; slot < slotCount; ++slot)
        deleteMachine(slot);
    return true;
}

int machineHost::probeMachine(const char* path) {
    return factory.probe(path);
}

// Takes ownership of machine, which must not be null. The old machine goes through deleteMachine
// because plain assignment would free it while its neighbours still point to it.
void machineHost::place(int slot, std::unique_ptr<machineBody> machine) {
    if (slots[static_cast<std::size_t>(slot)])
        deleteMachine(slot);
    machine->slotIndex = slot;
    slots[static_cast<std::size_t>(slot)] = std::move(machine);
}

bool machineHost::loadMachine(int slot, const char* path) {
    checkSlot(slot);
    diagnostic(" \xFE trying to load '%s' machine to %d slot\n", path ? path : "", slot);
    std::unique_ptr<machineBody> machine = factory.create();
    const bool loaded = machine->load(path);
    // Copied on success too, which clears the reason left by an earlier failure, and before a
    // failed machine is destroyed on return.
    loadFailure = machine->loadFailure();
    if (!loaded) {
        diagnostic("   \xC0 machine not loaded\n");
        return false;
    }
    place(slot, std::move(machine));
    diagnostic("   \xC0 machine loaded succesful\n");
    return true;
}

bool machineHost::createMachine(int slot, int type) {
    checkSlot(slot);
    if (type == typeVst)
        place(slot, factory.create());
    return true;
}

bool machineHost::deleteMachine(int slot) {
    checkSlot(slot);
    machineBody* const doomed = slots[static_cast<std::size_t>(slot)].get();
    if (doomed) {
        // Both directions are tried against every other slot, as the doomed machine may be source
        // or target. An empty slot gives a null neighbour, which disconnect ignores.
        for (int other = 0; other < slotCount; ++other) {
            if (other == slot)
                continue;
            machineBody* const neighbour = slots[static_cast<std::size_t>(other)].get();
            if (!disconnect(doomed, neighbour))
                diagnostic("disconnect attempt 2\n");
            disconnect(neighbour, doomed);
        }
        diagnostic("disconnected. deleting...\n");
        slots[static_cast<std::size_t>(slot)].reset();
    }
    diagnostic("deleted :)\n");
    return true;
}

void machineHost::moveMachine(int from, int to) {
    checkSlot(from);
    checkSlot(to);
    if (from == to || !slots[static_cast<std::size_t>(from)])
        return;
    // Deleted while the moving machine is still in its slot, so that their connection goes.
    deleteMachine(to);
    // The connections survive because the neighbours' records hold the machine's address, which
    // stays the same; only slotIndex changes.
    place(to, std::move(slots[static_cast<std::size_t>(from)]));
}

bool machineHost::connectSlots(int outSlot, int inSlot) {
    return connect(machineAt(outSlot), machineAt(inSlot));
}

bool machineHost::connect(machineBody* out, machineBody* in) {
    if (!out || !in)
        return false;
    if (isConnected(out, in))
        return true;
    // Two machines are linked in one direction at most, so a reverse connection is removed first.
    // Longer loops, such as A to B to C to A, are not prevented.
    if (isConnected(in, out))
        disconnect(in, out);
    // Room is checked on both sides before either record is written, so a full machine never
    // leaves a connection recorded on one side only.
    if (out->nOutputs >= machineBody::maxConnections ||
        in->nInputs >= machineBody::maxConnections) {
        diagnostic("no connection record left\n");
        return false;
    }
    out->outputs[static_cast<std::size_t>(out->nOutputs++)] = connection{in, 1.0f, 0.0f};
    in->inputs[static_cast<std::size_t>(in->nInputs++)] = connection{out, 1.0f, 0.0f};
    return false;
}

bool machineHost::disconnectSlots(int outSlot, int inSlot) {
    return disconnect(machineAt(outSlot), machineAt(inSlot));
}

bool machineHost::disconnect(machineBody* out, machineBody* in) {
    if (!out || !in)
        return false;
    if (!isConnected(out, in))
        return true;
    // With the one record on each side that connect writes, neither search can give -1, a position
    // removeRecord could not take.
    const int j = findRecord(out->outputs, out->nOutputs, in);
    const int l = findRecord(in->inputs, in->nInputs, out);
    diagnostic("n: %d, m: %d\n", j, l);
    removeRecord(out->outputs, out->nOutputs, j);
    removeRecord(in->inputs, in->nInputs, l);
    return false;
}

bool machineHost::leadsTo(machineBody* out, machineBody* target) {
    std::vector<const machineBody*> visited;
    return leadsToUnvisited(out, target, visited);
}

// Searches depth first along the outputs. visited is shared by the whole search, so loops end:
// with A to B to C to A and an unconnected target, C finds A visited and the answer is false.
// target must not be null, as isConnected asserts it.
bool machineHost::leadsToUnvisited(machineBody* out, machineBody* target,
                                   std::vector<const machineBody*>& visited) {
    if (!out)
        return false;
    if (isConnected(out, target))
        return true;
    visited.push_back(out);
    for (int k = 0; k < out->nOutputs; ++k) {
        machineBody* const next = out->outputs[static_cast<std::size_t>(k)].machine;
        if (std::find(visited.begin(), visited.end(), next) != visited.end())
            continue;
        if (isConnected(next, target) || leadsToUnvisited(next, target, visited))
            return true;
    }
    return false;
}

// One record on each side makes 1 + 1 = 2; a record on one side alone gives 1 and does not count
// as connected.
bool machineHost::isConnected(machineBody* out, machineBody* in) {
    KELVANORIX_ASSERT(out && in, "out && in", "machine");
    return countRecords(out->outputs, out->nOutputs, in) +
               countRecords(in->inputs, in->nInputs, out) ==
           2;
}

bool machineHost::isLinked(machineBody* a, machineBody* b) {
    return isConnected(a, b) || isConnected(b, a);
}

bool machineHost::isSlotFree(int slot) {
    return machineAt(slot) == nullptr;
}

// runMachine does not call this, so the caller decides when a new cycle begins.
bool machineHost::resetWorked() {
    for (auto& slot : slots)
        if (slot)
            slot->resetWorked();
    return true;
}

bool machineHost::runMachine(int slot, int count) {
    machineBody* const machine = machineAt(slot);
    if (!machine)
        return false;
    machineBody* const master = machineAt(masterSlot);
    // work needs an input to be present, so without a master the machine is handed its own signal.
    // Each block gets the same input object; a count of 4 asks for 1024 frames.
    machineSignal* const input = master ? &master->signal : &machine->signal;
    for (int block = 0; block < count; ++block)
        machine->work(input, runBlockSize);
    return true;
}

} // namespace kelvanorix
