/*
 * Ends a child process together with its descendants, using /proc and signals. endProcessTree
 * builds a family from the leader, stops its members in repeated scans, kills the stopped set,
 * waits for the members to end and lets QProcess collect the leader. useOwnProcessGroup has to be
 * applied before the process starts; the group then leads to descendants whose parent has already
 * exited.
 */
#include "builds/ProcessTree.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace studio {

namespace {

struct ProcessEntry
{
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    char state = '?';
    // Together with the pid this identifies one process; 0 if the field was not found.
    unsigned long long started = 0;
};

// Returns false also for a process that has gone since its pid was learned, so callers treat false
// as "not there".
bool readEntry(pid_t pid, ProcessEntry &entry)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    // The command name may hold spaces and brackets; the fields follow the last ')'.
    const char *rest = std::strrchr(text, ')');
    if (!rest)
        return false;
    int parent = 0;
    int group = 0;
    char state = '?';
    if (std::sscanf(rest + 1, " %c %d %d", &state, &parent, &group) != 3)
        return false;
    // Field 22, the start time, tells a reused process id apart.
    const char *field = rest + 1;
    // The scan starts at the space before field 3 and moves one field per step; 19 steps reach the
    // space before field 22, which strtoull skips.
    for (int i = 3; i < 22 && field; ++i)
        field = std::strchr(field + 1, ' ');
    entry.pid = pid;
    entry.parent = parent;
    entry.group = group;
    entry.state = state;
    entry.started = field ? std::strtoull(field + 1, nullptr, 10) : 0;
    return true;
}

QList<ProcessEntry> allProcesses()
{
    QList<ProcessEntry> result;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return result;
    while (const dirent *d = ::readdir(dir)) {
        char *end = nullptr;
        const long pid = std::strtol(d->d_name, &end, 10);
        // Skips names that are not wholly numeric, such as "self".
        if (pid <= 0 || !end || *end != '\0')
            continue;
        ProcessEntry entry;
        if (readEntry(pid_t(pid), entry))
            result.append(entry);
    }
    ::closedir(dir);
    return result;
}

bool ended(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

bool frozen(char state)
{
    // Ended processes count as frozen because they can never reach a stopped state, and waiting
    // for one would use up the time limit.
    return state == 'T' || state == 't' || ended(state);
}

// A process tree to end: its members with their start times, and the
// process groups they lead besides this process's own.
struct ProcessFamily
{
    pid_t ownGroup = 0;
    pid_t self = 0;
    QHash<pid_t, unsigned long long> members; // pid -> start time
    QSet<pid_t> groups;

    void signalAll(int signal) const
    {
        // A negative pid addresses a whole group. Members are signalled singly as well, since one
        // that shares this process's own group is in none of these.
        for (const pid_t group : std::as_const(groups))
            ::kill(-group, signal);
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            ::kill(it.key(), signal);
    }
};

ProcessFamily familyOf(pid_t leader)
{
    ProcessFamily family;
    family.ownGroup = ::getpgrp();
    family.self = ::getpid();
    ProcessEntry entry;
    if (readEntry(leader, entry)) {
        family.members.insert(leader, entry.started);
        // This process's own group is left out, or the signals would hit the caller. Values up to
        // 1 are left out because kill(-1) reaches every process the caller may signal.
        if (entry.group != family.ownGroup && entry.group > 1)
            family.groups.insert(entry.group);
    } else {
        family.members.insert(leader, 0);
    }
    return family;
}

// Freezes from the top down until a scan finds nothing new and every member
// has stopped: a stopped process cannot start another one.
void freezeFamily(ProcessFamily &family)
{
    const QDeadlineTimer freezeLimit(5000);
    for (;;) {
        // Sent again on each pass to reach members found by the last scan.
        family.signalAll(SIGSTOP);
        bool grew = false;
        bool settled = true;
        for (const ProcessEntry &p : allProcesses()) {
            if (p.pid == family.self || p.pid == 1)
                continue;
            const bool known = family.members.contains(p.pid);
            // A process joins through its parent or its group. If leader 100 starts 101, which
            // starts 102 and exits, 102 has a new parent but is still found through group 100.
            if (!known && !family.members.contains(p.parent) && !family.groups.contains(p.group))
                continue;
            if (!known) {
                family.members.insert(p.pid, p.started);
                grew = true;
            }
            if (p.group != family.ownGroup && p.group > 1 && !family.groups.contains(p.group)) {
                family.groups.insert(p.group);
                grew = true;
            }
            if (!frozen(p.state))
                settled = false;
        }
        if ((!grew && settled) || freezeLimit.hasExpired())
            break;
        // After growth the next pass runs at once to stop the newcomers; otherwise a short pause
        // lets the pending stops take effect.
        if (!grew)
            QThread::usleep(200);
    }
}

// Waits until no member but the leader runs: a zombie has closed its files
// already.
void awaitFamilyEnd(const ProcessFamily &family, pid_t leader)
{
    const QDeadlineTimer waitLimit(10000);
    for (;;) {
        bool running = false;
        for (auto it = family.members.cbegin(); it != family.members.cend() && !running; ++it) {
            if (it.key() == leader)
                continue;
            ProcessEntry p;
            // A different start time means the pid now belongs to an unrelated process, so the
            // member itself has ended.
            if (readEntry(it.key(), p) && p.started == it.value() && !ended(p.state))
                running = true;
        }
        if (!running || waitLimit.hasExpired())
            break;
        QThread::usleep(200);
    }
}

} // namespace

void useOwnProcessGroup(QProcess &process)
{
    // Runs in the child before the program is loaded, and makes the child leader of a group
    // numbered by its own pid.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void endProcessTree(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const pid_t leader = pid_t(process.processId());
    // Without a usable pid there is no tree to scan, so just the process itself is killed.
    if (leader <= 0 || leader == ::getpid()) {
        process.kill();
        process.waitForFinished(30000);
        return;
    }
    ProcessFamily family = familyOf(leader);
    freezeFamily(family);
    // SIGKILL also ends stopped processes, so nothing is resumed first.
    family.signalAll(SIGKILL);
    awaitFamilyEnd(family, leader);
    // Collects the leader and can emit finished, so connected handlers may run inside this call.
    process.waitForFinished(30000);
}

} // namespace studio
