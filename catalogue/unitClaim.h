#pragma once

#include <chrono>
#include <string>

namespace kelvanorix {

// One run's claim on a unit, so that two runs of one shard (a task Slurm started again while
// its first run still lives) never record one unit at once: a file made only where none is,
// holding the claimant's machine and process, renewed while it records and removed when the
// object goes.
//
// A claim is stale, and taken over, when its process is gone from this machine, or when it was
// not renewed within the lease (a claimant on another machine that died). A claim that cannot
// be made (a folder that cannot be written, a name too long, a file system full) is neither
// held here nor elsewhere: failure() says why.
class unitClaim {
public:
    static constexpr std::chrono::seconds lease{300};

    // Claims the unit whose claim is the file path; its folder must exist.
    explicit unitClaim(std::string path);
    ~unitClaim();
    unitClaim(const unitClaim&) = delete;
    unitClaim& operator=(const unitClaim&) = delete;

    // Whether this run holds the unit; when not, holder() says who does ("HOST process PID"),
    // or failure() why it could not be claimed ("cannot make the file \"PATH\": REASON").
    bool held() const { return holds; }
    const std::string& holder() const { return heldBy; }
    const std::string& failure() const { return failed; }
    // Tells other runs that the claimant still works: at most every few seconds, so it may be
    // called as often as wanted.
    void renew();

    // Whether a claim is on the unit at path that is not stale.
    static bool claimed(const std::string& path);

private:
    // Makes the claim's file: false when there is one already, or when it cannot be made (with
    // failed said).
    bool tryCreate();

    std::string path;
    bool holds = false;
    std::string heldBy;
    std::string failed;
    std::chrono::steady_clock::time_point renewed;
};

} // namespace kelvanorix
