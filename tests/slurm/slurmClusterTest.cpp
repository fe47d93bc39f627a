// A catalogue on a real Slurm cluster: one node on this machine (munge with a key of its own,
// slurmctld and slurmd from Debian's slurm-wlm, their configuration and state in the build
// folder, on ports nobody uses), a job of the demo instrument and amsynth submitted over four
// shards by scripts/slurm/submit, and its output compared with one run of the same job.

#include "tests/support/testSupport.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// Two TCP ports no one listens on now, told apart: both are held while the second is chosen.
std::pair<int, int> freePorts() {
    int ports[2] = {0, 0};
    int sockets[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        sockets[i] = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ports[i] = ntohs(address.sin_port);
    }
    for (const int s : sockets)
        close(s);
    return {ports[0], ports[1]};
}

// What a shell command printed, and whether it succeeded.
std::string output(const std::string& command, bool* succeeded = nullptr) {
    std::string text;
    std::FILE* const pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    const int status = pclose(pipe);
    if (succeeded)
        *succeeded = status == 0;
    return text;
}

std::string shellQuoted(const std::string& text) {
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The one-node cluster, started in folder and stopped again when the object goes.
class localCluster {
public:
    explicit localCluster(const fs::path& folder) : folder(folder) {
        fs::remove_all(folder);
        for (const char* sub : {"munge", "state", "spool", "log"})
            fs::create_directories(folder / sub);
        writeKey();
        socket = (folder / "munge" / "socket").string();
        started =
            std::system(("munged -f --socket=" + shellQuoted(socket) +
                         " --key-file=" + shellQuoted((folder / "munge" / "key").string()) +
                         " --log-file=" + shellQuoted((folder / "log" / "munged.log").string()) +
                         " --pid-file=" + shellQuoted((folder / "munge" / "pid").string()) +
                         " --seed-file=" + shellQuoted((folder / "munge" / "seed").string()))
                            .c_str()) == 0;
        writeConfiguration();
        environment = "SLURM_CONF=" + shellQuoted(configuration) + " ";
        started = started &&
                  std::system(("slurmctld -f " + shellQuoted(configuration)).c_str()) == 0 &&
                  std::system(("slurmd -f " + shellQuoted(configuration)).c_str()) == 0;
    }
    ~localCluster() {
        std::system((environment + "scontrol shutdown >/dev/null 2>&1").c_str());
        std::system(("munged -s --socket=" + shellQuoted(socket) + " >/dev/null 2>&1").c_str());
        // A daemon that came up while the other did not hears no shutdown: it is ended by the
        // id it wrote.
        for (const char* pidFile : {"slurmctld.pid", "slurmd.pid"}) {
            pid_t pid = 0;
            if (std::ifstream(folder / pidFile) >> pid; pid > 0)
                ::kill(pid, SIGTERM);
        }
    }
    localCluster(const localCluster&) = delete;
    localCluster& operator=(const localCluster&) = delete;

    // Waits until the node takes jobs.
    bool ready() const {
        for (int i = 0; started && i < 60; ++i) {
            if (output(environment + "sinfo -h -o %t 2>/dev/null").find("idle") == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return false;
    }
    // Waits until the jobs named (a comma-separated list) have left the queue.
    bool finished(const std::string& jobs, int seconds) const {
        for (int i = 0; i < seconds * 2; ++i) {
            bool asked = false;
            if (output(environment + "squeue -h -j " + jobs + " 2>/dev/null", &asked).empty() &&
                asked)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return false;
    }
    std::string logs() const {
        return output("tail -n 20 " + shellQuoted((folder / "log").string()) + "/*");
    }

    std::string environment; // a shell's prefix that points Slurm's programs at the cluster

private:
    void writeKey() const {
        std::random_device random;
        std::ofstream key(folder / "munge" / "key", std::ios::binary);
        for (int i = 0; i < 1024; ++i)
            key.put(static_cast<char>(random()));
        key.close();
        fs::permissions(folder / "munge" / "key", fs::perms::owner_read);
    }
    void writeConfiguration() {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        const std::string user = getpwuid(geteuid())->pw_name;
        const std::string at = folder.string();
        configuration = (folder / "slurm.conf").string();
        const std::pair<int, int> ports = freePorts();
        std::ofstream conf(configuration);
        conf << "ClusterName=kelvanorix\n"
             << "SlurmctldHost=" << host << "(127.0.0.1)\n"
             << "SlurmctldPort=" << ports.first << "\nSlurmdPort=" << ports.second << "\n"
             << "SlurmUser=" << user << "\nSlurmdUser=" << user << "\n"
             << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << socket << "\n"
             << "StateSaveLocation=" << at << "/state\nSlurmdSpoolDir=" << at << "/spool\n"
             << "SlurmctldPidFile=" << at << "/slurmctld.pid\n"
             << "SlurmdPidFile=" << at << "/slurmd.pid\n"
             << "SlurmctldLogFile=" << at << "/log/slurmctld.log\n"
             << "SlurmdLogFile=" << at << "/log/slurmd.log\n"
             << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
             << "JobAcctGatherType=jobacct_gather/none\n"
             << "AccountingStorageType=accounting_storage/none\n"
             << "SchedulerType=sched/builtin\nSelectType=select/cons_tres\n"
             << "SelectTypeParameters=CR_Core\nReturnToService=2\nMpiDefault=none\n"
             << "NodeName=" << host
             << " NodeAddr=127.0.0.1 CPUs=" << std::max(2u, std::thread::hardware_concurrency())
             << " RealMemory=1000\n"
             << "PartitionName=main Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
    }

    fs::path folder;
    std::string socket;
    std::string configuration;
    bool started = false;
};

// The job in folder, its output in root.
std::string writeJob(const fs::path& folder, const std::string& name, const std::string& root) {
    const std::string path = (folder / name).string();
    std::ofstream(path) << R"({"output": ")" << root << R"(",
        "options": {"from": "C3", "to": "C4", "step": 12, "velocities": "60,127",
                    "format": "wav", "no-detect-end": true, "note-ms": 1500},
        "plugins": [{"plugin": ")"
                        << testing::demoPluginPath() << R"(", "name": "demo"},
                    {"plugin": "/usr/lib/vst/amsynth_vst.so", "name": "amsynth",
                     "programs": "0-3", "options": {"format": "sfz"}}]})";
    return path;
}

TEST(Slurm, AnArrayJobOfShardsRecordsWhatOneRunRecords) {
    ASSERT_EQ(output("for p in slurmctld slurmd munged sbatch; do command -v $p; done | wc -l"),
              "4\n")
        << "Slurm is not installed (scripts/install-dependencies installs it)";
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const fs::path folder = build / "slurm-test";
    // Another program may take a port between its choosing and the daemon's binding it: the
    // cluster is started again on other ports then.
    std::unique_ptr<localCluster> started;
    for (int attempt = 0; attempt < 3 && !(started && started->ready()); ++attempt) {
        started.reset();
        started = std::make_unique<localCluster>(folder);
    }
    ASSERT_TRUE(started->ready()) << started->logs();
    const localCluster& cluster = *started;

    // The job's folder has a name a shell or Slurm would take apart: a space, a '%', a newline,
    // a command substitution, quotes and a letter outside ASCII, submitted in the C locale.
    const fs::path jobFolder = folder / "My Samples 100%x\n$(touch pwned) 'q\" \xc3\xbc";
    fs::create_directories(jobFolder);
    const std::string job = writeJob(jobFolder, "job.json", "sharded");
    const std::string cli = (build / "bin" / "kelvanorix-cli").string();
    bool submitted = false;
    const std::string ids =
        output("cd " + shellQuoted(folder.string()) + " && LC_ALL=C " + cluster.environment +
                   "KELVANORIX_CLI=" + shellQuoted(cli) + " " +
                   shellQuoted(KELVANORIX_SOURCE_DIR "/scripts/slurm/submit") + " " +
                   shellQuoted(job) + " 4 --cpus-per-task=1",
               &submitted);
    ASSERT_TRUE(submitted) << ids;
    const std::size_t newline = ids.find('\n');
    ASSERT_NE(newline, std::string::npos) << ids;
    const std::string jobs = ids.substr(0, newline) + "," +
                             ids.substr(newline + 1, ids.find('\n', newline + 1) - newline - 1);
    ASSERT_TRUE(cluster.finished(jobs, 600)) << cluster.logs();
    ASSERT_TRUE(fs::exists(jobFolder / "sharded" / "manifest.jsonl"))
        << output("cat " + shellQuoted((jobFolder / "slurm-logs").string()) + "/*.log")
        << cluster.logs();
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_FALSE(fs::exists(jobFolder / "pwned"));
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(fs::exists(jobFolder / "sharded" / "manifests" /
                               ("shard-" + std::to_string(k) + "-of-4.jsonl")));
        EXPECT_TRUE(fs::exists(jobFolder / "slurm-logs" / ("shard-" + std::to_string(k) + ".log")));
    }

    // One process, the same job into another root: the same files and the same manifest.
    const testing::commandResult one =
        testing::runProgram("kelvanorix-cli", {"run", writeJob(folder, "one.json", "one")});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(
        testing::runProgram("kelvanorix-cli", {"merge", (folder / "one.json").string()}).exitCode,
        0);
    const auto sharded = testing::catalogueFiles((jobFolder / "sharded").string());
    const auto single = testing::catalogueFiles((folder / "one").string());
    ASSERT_EQ(sharded.size(), single.size());
    EXPECT_EQ(sharded.size(), 6u * (4 + 1) + 4u * (4 + 2) + 1); // WAV files, the sound, SFZ
    // The demo plays the same on any node, to the byte; amsynth's notes differ a little from
    // one playing to the next, so its WAV files only match in length, and its SFZ files but for
    // their measured numbers (a release of 0.25 s is written shorter than one of 0.251 s).
    const auto withoutNumbers = [](const std::string& text) {
        return std::regex_replace(text, std::regex("[0-9]+"), "#");
    };
    for (const auto& [file, bytes] : single) {
        ASSERT_TRUE(sharded.contains(file)) << file;
        if (file == "manifest.jsonl")
            continue; // below
        if (file.rfind("demo/", 0) == 0)
            EXPECT_TRUE(sharded.at(file) == bytes) << file;
        else if (file.ends_with(".sfz"))
            EXPECT_EQ(withoutNumbers(sharded.at(file)), withoutNumbers(bytes)) << file;
        else
            EXPECT_EQ(sharded.at(file).size(), bytes.size()) << file;
    }
    const auto lines = [](const std::string& text) {
        std::vector<nlohmann::json> parsed;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            parsed.push_back(nlohmann::json::parse(line));
            if (parsed.back()["plugin"] == "amsynth")
                parsed.back().erase("peak");
        }
        return parsed;
    };
    const auto manifest = lines(sharded.at("manifest.jsonl"));
    EXPECT_EQ(manifest.size(), 6u * 4 + 4 * 4);
    EXPECT_EQ(manifest, lines(single.at("manifest.jsonl")));
}

// Slurm drops every '\' from a log's path and then expands no '%', so no task of a job whose
// folder has one could open its log: submit refuses it before it makes anything or calls
// sbatch (a stand-in here, which would leave a mark).
TEST(Slurm, AJobFolderWithABackslashIsRefused) {
    testing::temporaryFolder folder;
    const fs::path jobFolder = fs::path(folder.file("back\\slash 100%"));
    fs::create_directories(jobFolder);
    const std::string job = writeJob(jobFolder, "job.json", "out");
    const std::string bin = folder.file("bin");
    fs::create_directories(bin);
    std::ofstream(bin + "/sbatch") << "#!/bin/sh\ntouch \"$(dirname \"$0\")/called\"\necho 1\n";
    fs::permissions(bin + "/sbatch", fs::perms::owner_all);
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    bool submitted = true;
    const std::string said =
        output("PATH=" + shellQuoted(bin) + ":\"$PATH\" KELVANORIX_CLI=" +
                   shellQuoted((build / "bin" / "kelvanorix-cli").string()) + " " +
                   shellQuoted(KELVANORIX_SOURCE_DIR "/scripts/slurm/submit") + " " +
                   shellQuoted(job) + " 2 2>&1",
               &submitted);
    EXPECT_FALSE(submitted) << said;
    EXPECT_NE(said.find("Slurm cannot write logs into \"" + (jobFolder / "slurm-logs").string() +
                        "\": it drops the '\\' from a log's path; move the job file into a "
                        "folder whose path has none"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(bin + "/called")) << "sbatch was called";
    EXPECT_FALSE(fs::exists(jobFolder / "slurm-logs"));
}

} // namespace
} // namespace kelvanorix
