#pragma once

#include "kernel/machineBody.h"
#include "kernel/machineFactory.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// Holds up to 256 machines in numbered slots, keeps the connections between them and runs a
// machine block by block. Slot 0 holds the master machine, whose signal every run is handed.
// Each operation writes its diagnostic lines.
//
// Ownership: the host owns the machines in its slots (deleting one removes its connections
// first) and the factory it was given; machineAt lends a machine, which stays valid until its
// slot is loaded, created or deleted again, or the host goes.
//
// Threads: none of its own; the thread that calls the plugins calls the host.
//
// Two answers read backwards, as they always have: connect and disconnect answer true when
// nothing changed (already connected; nothing to remove) and false when they changed it.
class machineHost {
public:
    static constexpr int slotCount = 256;
    static constexpr int masterSlot = 0;
    static constexpr int typeVst = 1;
    static constexpr int runBlockSize = 256;

    // The host makes its machines through factory (vstMachine::factory() for VST plugins).
    explicit machineHost(machineFactory factory);
    virtual ~machineHost();
    machineHost(const machineHost&) = delete;
    machineHost& operator=(const machineHost&) = delete;

    // The machines made from now on come from factory; those in the slots stay.
    void useFactory(machineFactory made);

    // Deletes the machines of slots 1 to 255.
    virtual bool clearSlots();
    // 0: no loadable plugin, 1: instrument, 2: effect. No slot is touched.
    virtual int probeMachine(const char* path);
    // Loads a plugin into slot; on failure the slot keeps what it held. A machine already in
    // the slot is deleted, with its connections, once the new one has loaded.
    virtual bool loadMachine(int slot, const char* path);
    // Type 1 puts an empty machine of the factory (a VST machine) into slot; other types
    // create nothing.
    virtual bool createMachine(int slot, int type);
    virtual bool deleteMachine(int slot);
    // Moves the machine of slot from, with its connections, into slot to, deleting the one
    // there first; slot from is then free. Nothing moves when from is free.
    void moveMachine(int from, int to);
    virtual bool connectSlots(int outSlot, int inSlot);
    // Makes out feed in. Answers true when they were connected already, false otherwise (also
    // when the connection was made, and when a machine has no record left for it).
    virtual bool connect(machineBody* out, machineBody* in);
    virtual bool disconnectSlots(int outSlot, int inSlot);
    // Answers true when there was nothing to remove, false when the connection was removed.
    virtual bool disconnect(machineBody* out, machineBody* in);
    virtual bool leadsTo(machineBody* out, machineBody* target);
    virtual bool isConnected(machineBody* out, machineBody* in);
    virtual bool isLinked(machineBody* a, machineBody* b);
    virtual bool isSlotFree(int slot);
    virtual bool resetWorked();
    // Calls the slot's machine's work count times with 256 frames each.
    virtual bool runMachine(int slot, int count);

    // The machine in slot, or nullptr.
    machineBody* machineAt(int slot) const;

    // Why the last loadMachine failed, for the user's second line under "Error while loading
    // VST plugin."; empty after a success.
    const std::string& lastLoadFailure() const { return loadFailure; }

private:
    void place(int slot, std::unique_ptr<machineBody> machine);
    bool leadsToUnvisited(machineBody* out, machineBody* target,
                          std::vector<const machineBody*>& visited);

    machineFactory factory;
    std::array<std::unique_ptr<machineBody>, slotCount> slots;
    std::string loadFailure;
};

} // namespace kelvanorix
