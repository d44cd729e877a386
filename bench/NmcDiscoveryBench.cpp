// Discovery as an application sees it, beside an independent SSDP tool.
//
//   sudo build/bench/NmcDiscoveryBench
//
// Needs root: it makes two network namespaces joined by a veth pair, runs 50 small
// fake root devices (SSDP answers, HTTP descriptions) in one and the library and
// gssdp-discover (gupnp-tools) in the other; nothing reaches the host's network.
//
// - NmcAsyncSearch/N: from AsyncGetDeviceList to the device-added callback of each
//   of N answering devices (the callback comes after the description was fetched,
//   parsed and validated); the time is that of the last one, counter "first_ms"
//   that of the first.
// - GssdpDiscover/N: from starting gssdp-discover to its "resource available" line
//   of each of the same N devices (SSDP only, no description fetch).
// - IdleLibraryCPU: over the same 20 s, while nothing happens, this process with
//   the library initialised and two devices known, and beside it a gssdp-discover
//   that has found the same two devices in the same namespace: CPU of one core
//   ("cpu_pct", "gssdp_cpu_pct") and wake-ups a second ("wakeups_per_s",
//   "gssdp_wakeups_per_s"; a thread's every return from sleep, counted as the
//   kernel's context switches of all its threads). The fake devices in this process
//   sleep until a packet comes.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "support/NmcFakeDevices.h"
#include "support/NmcNetNamespace.h"
#include "support/NmcSSDPNetworkSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

const unsigned int kMaxDevices = 50;
const char kClientInterface[] = "nb0";
const char kClientAddress[] = "10.79.0.1";
const char kDeviceAddress[] = "10.79.0.2";
// Longest wait for one search's devices.
const std::chrono::seconds kSearchLimit(15);

NmcFakeDevices* g_devices = nullptr;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void answerOnly(unsigned int count)
{
    for (unsigned int i = 0; i < g_devices->Count(); ++i)
        g_devices->SetAnswering(i, i < count);
}

struct Arrivals {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned int added = 0;
    bool complete = false;
    Clock::time_point first;
    Clock::time_point last;

    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        added = 0;
        complete = false;
    }

    static void Callback(void* context, NmcCallbackMessage message, const void*, NmcOpStatus::nmcStatus)
    {
        Arrivals* self = static_cast<Arrivals*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (message == eCALLBACK_DEVICE_ADDED) {
            self->last = Clock::now();
            if (self->added++ == 0)
                self->first = self->last;
        } else if (message == eCALLBACK_SEARCH_COMPLETE) {
            self->complete = true;
        }
        self->changed.notify_all();
    }
};

Arrivals g_arrivals;

void NmcAsyncSearch(benchmark::State& state)
{
    const unsigned int count = static_cast<unsigned int>(state.range(0));
    answerOnly(count);
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    double firstTotal = 0;
    for (auto _ : state) {
        g_arrivals.Reset();
        const Clock::time_point start = Clock::now();
        if (manager->AsyncGetDeviceList(&Arrivals::Callback, &g_arrivals, NmcDeviceManager::eSEARCH_LOCAL) !=
            NmcOpStatus::eSUCCESS) {
            state.SkipWithError("AsyncGetDeviceList failed");
            return;
        }
        std::unique_lock<std::mutex> lock(g_arrivals.mutex);
        if (!g_arrivals.changed.wait_for(lock, kSearchLimit, [count] { return g_arrivals.added >= count; })) {
            state.SkipWithError("not every device was reported");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(g_arrivals.last - start).count());
        firstTotal += std::chrono::duration<double, std::milli>(g_arrivals.first - start).count();
        lock.unlock();
        // End the search before the next one; it ends at the next tick.
        if (manager->CancelAsyncGetDeviceList() != NmcOpStatus::eSUCCESS) {
            state.SkipWithError("the search cannot be cancelled");
            return;
        }
        lock.lock();
        g_arrivals.changed.wait_for(lock, kSearchLimit, [] { return g_arrivals.complete; });
    }
    state.counters["first_ms"] = firstTotal / static_cast<double>(state.iterations());
}

// Starts gssdp-discover in this process's namespace, searching for root devices and
// ending after the seconds; its output comes out of *output. The child, or -1.
pid_t startGssdp(const char* seconds, int* output)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        execlp("gssdp-discover", "gssdp-discover", "-i", kClientInterface, "-t", "upnp:rootdevice", "-n", seconds,
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    *output = fds[0];
    return child;
}

// Reads gssdp-discover's output until it has listed the first count devices or 15 s
// from start have passed: the time from start to the line of the last one,
// negative when not all came; *firstMs that of the first.
double waitForListing(int output, unsigned int count, Clock::time_point start, double* firstMs)
{
    std::set<std::string> seen;
    std::string pending;
    double last = -1;
    while (seen.size() < count && millisecondsSince(start) < 15000) {
        pollfd entry = {output, POLLIN, 0};
        if (poll(&entry, 1, 500) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(output, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const size_t usn = line.find("USN:");
            if (usn == std::string::npos)
                continue;
            for (unsigned int i = 0; i < count; ++i) {
                if (line.find(g_devices->Uuid(i)) != std::string::npos && seen.insert(g_devices->Uuid(i)).second) {
                    last = millisecondsSince(start);
                    if (seen.size() == 1)
                        *firstMs = last;
                }
            }
        }
    }
    return seen.size() == count ? last : -1;
}

// Runs gssdp-discover and returns the time from its start to the line of each
// expected device; negative when not all came.
double gssdpFind(unsigned int count, double* firstMs)
{
    int output = -1;
    const Clock::time_point start = Clock::now();
    const pid_t child = startGssdp("10", &output);
    if (child < 0)
        return -1;
    const double last = waitForListing(output, count, start, firstMs);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(output);
    return last;
}

void GssdpDiscover(benchmark::State& state)
{
    const unsigned int count = static_cast<unsigned int>(state.range(0));
    answerOnly(count);
    double firstTotal = 0;
    for (auto _ : state) {
        double first = 0;
        const double all = gssdpFind(count, &first);
        if (all < 0) {
            state.SkipWithError("gssdp-discover did not list every device");
            return;
        }
        state.SetIterationTime(all / 1000.0);
        firstTotal += first;
    }
    state.counters["first_ms"] = firstTotal / static_cast<double>(state.iterations());
}

// What the threads of a process have used so far: CPU time (the scheduler's
// nanoseconds, finer than the clock ticks of /proc/<pid>/stat) and context switches.
struct Activity {
    double cpuSeconds = 0;
    unsigned long long switches = 0;
};

bool readActivity(pid_t pid, Activity* activity)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return false;
    *activity = Activity();
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        unsigned long long runNanoseconds = 0;
        if (FILE* schedstat = fopen((task + "/schedstat").c_str(), "r")) {
            if (fscanf(schedstat, "%llu", &runNanoseconds) == 1)
                activity->cpuSeconds += static_cast<double>(runNanoseconds) / 1e9;
            fclose(schedstat);
        }
        if (FILE* status = fopen((task + "/status").c_str(), "r")) {
            char line[256];
            unsigned long long count = 0;
            while (fgets(line, sizeof(line), status) != nullptr) {
                if (sscanf(line, "voluntary_ctxt_switches: %llu", &count) == 1 ||
                    sscanf(line, "nonvoluntary_ctxt_switches: %llu", &count) == 1)
                    activity->switches += count;
            }
            fclose(status);
        }
    }
    closedir(dir);
    return true;
}

// A gssdp-discover in this process's namespace that has listed the first count
// devices and then idles; it ends with the object.
class IdleGssdp {
public:
    explicit IdleGssdp(unsigned int count) : m_child(-1), m_output(-1), m_found(false)
    {
        m_child = startGssdp("600", &m_output);
        double first = 0;
        m_found = m_child > 0 && waitForListing(m_output, count, Clock::now(), &first) >= 0;
    }
    ~IdleGssdp()
    {
        if (m_child > 0) {
            kill(m_child, SIGTERM);
            waitpid(m_child, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    IdleGssdp(const IdleGssdp&) = delete;
    IdleGssdp& operator=(const IdleGssdp&) = delete;

    bool Found() const { return m_found; }
    pid_t Pid() const { return m_child; }

private:
    pid_t m_child;
    int m_output;
    bool m_found;
};

void IdleLibraryCPU(benchmark::State& state)
{
    const unsigned int kDevices = 2;
    const double kWindowSeconds = 20;
    answerOnly(kDevices);
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    unsigned int found = 0;
    if (manager->SyncGetDeviceList(&found, NmcDeviceManager::eSEARCH_LOCAL) != NmcOpStatus::eSUCCESS) {
        state.SkipWithError("the search failed");
        return;
    }
    IdleGssdp gssdp(kDevices);
    if (!gssdp.Found()) {
        state.SkipWithError("gssdp-discover did not list the devices");
        return;
    }
    // Both have had their answers; what follows is idle.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Activity library;
    Activity reference;
    for (auto _ : state) {
        Activity libraryBefore;
        Activity referenceBefore;
        if (!readActivity(getpid(), &libraryBefore) || !readActivity(gssdp.Pid(), &referenceBefore)) {
            state.SkipWithError("/proc cannot be read");
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
        if (!readActivity(getpid(), &library) || !readActivity(gssdp.Pid(), &reference)) {
            state.SkipWithError("/proc cannot be read");
            return;
        }
        library.cpuSeconds -= libraryBefore.cpuSeconds;
        library.switches -= libraryBefore.switches;
        reference.cpuSeconds -= referenceBefore.cpuSeconds;
        reference.switches -= referenceBefore.switches;
        state.SetIterationTime(kWindowSeconds);
    }
    state.counters["devices"] = found;
    state.counters["cpu_pct"] = library.cpuSeconds / kWindowSeconds * 100.0;
    state.counters["wakeups_per_s"] = static_cast<double>(library.switches) / kWindowSeconds;
    state.counters["gssdp_cpu_pct"] = reference.cpuSeconds / kWindowSeconds * 100.0;
    state.counters["gssdp_wakeups_per_s"] = static_cast<double>(reference.switches) / kWindowSeconds;
}

BENCHMARK(NmcAsyncSearch)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GssdpDiscover)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(IdleLibraryCPU)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

bool makeNetwork(const NmcNetNamespace& client, const NmcNetNamespace& devices)
{
    return client.Exists() && devices.Exists() &&
           NmcLinkNamespaces(client, kClientInterface, kClientAddress, devices, "nd0", kDeviceAddress);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!NmcNetNamespace::IsRoot()) {
        fprintf(stderr, "NmcDiscoveryBench needs root to make its network namespaces\n");
        return 1;
    }
    NmcNetNamespace client("nmcbench-cli");
    NmcNetNamespace devicesNamespace("nmcbench-dev");
    if (!makeNetwork(client, devicesNamespace) || !client.Enter()) {
        fprintf(stderr, "cannot make the benchmark's network namespaces\n");
        return 1;
    }
    NmcFakeDevices devices(&devicesNamespace, kDeviceAddress, kMaxDevices);
    if (!devices.Start()) {
        fprintf(stderr, "fake devices: %s\n", devices.Error().c_str());
        return 1;
    }
    g_devices = &devices;

    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    const NmcOpStatus::nmcStatus status = manager->Initialize(0, 0, &Arrivals::Callback, &g_arrivals);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "Initialize failed: %d\n", static_cast<int>(status));
        return 1;
    }
    // Every device answers at once; MX only sets when the search ends.
    NmcDeviceUtil().SetMX(1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    NmcDeviceManager::RemoveInstance();
    devices.Stop();
    return 0;
}
