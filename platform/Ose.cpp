/*
 * Runs each started process as a thread and keeps the kernel's state in one structure under one
 * mutex. A signal buffer is the caller's from alloc until send queues it at the receiver, where
 * receive picks it up. Stopping or killing a running process sets a flag that its own thread acts
 * on at a later kernel call, or on waking if it is waiting. Helpers ending in _locked expect the
 * mutex held. shutdown joins the threads and starts a new generation, which invalidates older
 * thread attachments.
 */
#include "platform/Ose.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/SimClock.h"

namespace ose {

namespace {

// A signal buffer's bookkeeping; the buffer itself is an array of
// max_align_t so that any struct fits at its start.
struct BufInfo {
    std::max_align_t* mem;
    OSBUFSIZE size;
    PROCESS sender;
    bool queued;  // in a queue, owned by the kernel
};

struct Proc {
    PROCESS pid = 0;
    PROCESS bid = 0;
    std::string name;
    OSENTRYPOINT* entry = nullptr;
    bool attached = false;  // a foreign thread, not one the kernel started
    bool started = false;
    bool ended = false;
    bool killed = false;
    bool stopped = false;
    bool parked = false;      // waiting while stopped
    bool in_receive = false;  // waiting in receive for `sel`
    std::vector<SIGSELECT> sel;
    std::deque<SIGNAL*> queue;
    std::thread thread;
};

// One lock and one condition for the whole kernel: processes run one at a
// time in practice and signals are few.
struct Kernel {
    std::mutex m;
    std::condition_variable changed;
    std::map<PROCESS, std::shared_ptr<Proc>> procs;
    std::unordered_map<SIGNAL*, BufInfo> bufs;
    std::map<PROCESS, std::string> blocks;
    // Processes and blocks draw from this one counter, so an ID names one or the other and
    // kill_proc can tell which. shutdown lets it run on instead of handing out earlier IDs again.
    PROCESS next_id = 0x10001;
    u64 generation = 1;  // grows at every shutdown
    u32 heap = 0;
};

Kernel& k() {
    static Kernel kern;
    return kern;
}

// The calling thread's process, valid while `generation` matches.
struct ThreadSelf {
    u64 generation = 0;
    std::shared_ptr<Proc> proc;
};
thread_local ThreadSelf t_self;

typedef std::unique_lock<std::mutex> Lock;

std::shared_ptr<Proc> find(PROCESS pid) {
    auto it = k().procs.find(pid);
    return it == k().procs.end() ? nullptr : it->second;
}

PROCESS new_block(const char* name) {
    PROCESS bid = k().next_id++;
    k().blocks[bid] = name ? name : "";
    return bid;
}

std::shared_ptr<Proc> new_proc(PROCESS bid, const char* name) {
    auto p = std::make_shared<Proc>();
    p->pid = k().next_id++;
    p->bid = bid;
    p->name = name ? name : "";
    k().procs[p->pid] = p;
    return p;
}

std::shared_ptr<Proc> attach_locked(const char* name) {
    // A repeated call keeps the first process and ignores the new name. After a shutdown the
    // generations differ, and an ended process doesn't count either, so the thread then gets a new
    // process in a new block.
    if (t_self.generation == k().generation && t_self.proc && !t_self.proc->ended)
        return t_self.proc;
    auto p = new_proc(new_block(name), name);
    p->attached = true;
    p->started = true;
    t_self.generation = k().generation;
    t_self.proc = p;
    k().changed.notify_all();
    return p;
}

// The caller's process; a killed one unwinds here.
std::shared_ptr<Proc> self_locked() {
    if (t_self.generation == k().generation && t_self.proc && t_self.proc->killed)
        throw ProcessKilled();
    return attach_locked("thread");
}

BufInfo& buf_info(SIGNAL** sig, const char* what) {
    if (sig == nullptr || *sig == nullptr)
        throw std::logic_error(std::string("ose::") + what + ": no signal");
    // Looking the address up, rather than reading through it, turns a freed or foreign pointer
    // into an exception, unless the address is in use again.
    auto it = k().bufs.find(*sig);
    if (it == k().bufs.end())
        throw std::logic_error(std::string("ose::") + what + ": not a live signal buffer");
    return it->second;
}

void release_locked(SIGNAL* s) {
    auto it = k().bufs.find(s);
    if (it == k().bufs.end()) return;
    delete[] it->second.mem;
    k().bufs.erase(it);
}

bool selects(const std::vector<SIGSELECT>& sel, SIGSELECT no) {
    if (sel.empty() || sel[0] == 0) return true;
    for (std::size_t i = 1; i < sel.size(); ++i)
        if (sel[i] == no) return true;
    return false;
}

std::vector<SIGSELECT> copy_sel(const SIGSELECT* sel) {
    if (sel == nullptr) throw std::logic_error("ose::receive: no selection");
    // sel[0] counts the numbers after it, so {2, 5, 9} copies three entries. The copy lets
    // wait_until_idle test the selection from another thread without touching the caller's array.
    return std::vector<SIGSELECT>(sel, sel + 1 + sel[0]);
}

// Marks p ended: its queue goes with it.
void end_locked(Proc& p) {
    // The Proc stays in the table until shutdown, so its ID can still be looked up; send sees this
    // flag and drops what comes later.
    p.ended = true;
    p.in_receive = false;
    p.parked = false;
    for (SIGNAL* s : p.queue) release_locked(s);
    p.queue.clear();
    k().changed.notify_all();
}

// Waits while the caller is stopped; unwinds if it is killed.
void check_running(Lock& lock, Proc& p) {
    if (p.killed) {
        // A foreign thread has no run_process around it to mark the end, so that happens here; a
        // kernel-started one is ended after it has unwound.
        if (p.attached) end_locked(p);
        throw ProcessKilled();
    }
    if (!p.stopped) return;
    p.parked = true;
    k().changed.notify_all();
    k().changed.wait(lock, [&p] { return p.killed || !p.stopped; });
    p.parked = false;
    if (p.killed) {
        if (p.attached) end_locked(p);
        throw ProcessKilled();
    }
}

void run_process(std::shared_ptr<Proc> p) {
    {
        Lock lock(k().m);
        t_self.generation = k().generation;
        t_self.proc = p;
    }
    try {
        Lock lock(k().m);
        // A kill or stop made before the thread got here takes effect before any of the process's
        // code runs. The lock must be released before entry() because kernel calls made there take
        // the same non-recursive mutex.
        check_running(lock, *p);
        lock.unlock();
        p->entry();
    } catch (ProcessKilled&) {
    } catch (std::exception& e) {
        std::fprintf(stderr, "ose: process \"%s\" ended by an exception: %s\n", p->name.c_str(),
                     e.what());
    } catch (...) {
        std::fprintf(stderr, "ose: process \"%s\" ended by an exception\n", p->name.c_str());
    }
    Lock lock(k().m);
    end_locked(*p);
    t_self.proc.reset();
}

// Takes the first queued signal that the selection picks, or null.
SIGNAL* take_locked(Proc& p, const std::vector<SIGSELECT>& sel) {
    // The oldest match goes first and the rest keep their order: from a queue of 7, 5, 7 the
    // selection {1, 5} takes the middle one and leaves 7, 7.
    for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
        if (selects(sel, (*it)->sig_no)) {
            SIGNAL* s = *it;
            p.queue.erase(it);
            k().bufs[s].queued = false;
            return s;
        }
    }
    return nullptr;
}

bool has_selectable(const Proc& p) {
    for (SIGNAL* s : p.queue)
        if (selects(p.sel, s->sig_no)) return true;
    return false;
}

// Receives for p; a real-time bound when `deadline` is given.
SIGNAL* receive_locked(Lock& lock, Proc& p, const SIGSELECT* sel,
                       const std::chrono::steady_clock::time_point* deadline) {
    std::vector<SIGSELECT> want = copy_sel(sel);
    for (;;) {
        // Checked before taking a signal, so a stopped process leaves its queue alone until
        // started. Time parked here isn't cut short by the deadline.
        check_running(lock, p);
        if (SIGNAL* s = take_locked(p, want)) return s;
        p.sel = want;
        p.in_receive = true;
        k().changed.notify_all();
        auto ready = [&p] { return p.killed || p.stopped || has_selectable(p); };
        bool woke = true;
        if (deadline)
            woke = k().changed.wait_until(lock, *deadline, ready);
        else
            k().changed.wait(lock, ready);
        p.in_receive = false;
        // The condition is tested once more at the deadline, so a signal that arrives just in time
        // is still taken on the next pass.
        if (!woke) return nullptr;
    }
}

}  // namespace

PROCESS create_process(PROCESS_TYPE, const char* name, OSENTRYPOINT* entry, u32, OSPRIORITY) {
    if (entry == nullptr) throw std::invalid_argument("ose::create_process: no entry point");
    Lock lock(k().m);
    // The new process joins the caller's block, so killing that block takes it too. A caller that
    // isn't a process yet is attached first.
    auto me = self_locked();
    auto p = new_proc(me->bid, name);
    p->entry = entry;
    return p->pid;
}

PROCESS create_block_process(const char* name, OSENTRYPOINT* entry, u32, OSPRIORITY) {
    if (entry == nullptr) throw std::invalid_argument("ose::create_block_process: no entry point");
    Lock lock(k().m);
    auto p = new_proc(new_block(name), name);
    p->entry = entry;
    return p->pid;
}

void start(PROCESS pid) {
    Lock lock(k().m);
    auto p = find(pid);
    if (!p) throw std::invalid_argument("ose::start: no such process");
    if (p->ended) return;
    // Holding the lock keeps run_process from going on before p->thread is set. This branch leaves
    // the stop flag alone: a process stopped before its first start parks and needs a second one.
    if (!p->started) {
        p->started = true;
        p->thread = std::thread(run_process, p);
    } else {
        p->stopped = false;
        k().changed.notify_all();
    }
}

PROCESS current_process() {
    Lock lock(k().m);
    return self_locked()->pid;
}

void stop(PROCESS pid) {
    Lock lock(k().m);
    auto me = self_locked();
    auto p = find(pid);
    if (!p || p->ended) return;
    // Another process runs on until it reaches check_running, as in receive or delay; alloc and
    // send don't park it. Stopping oneself returns only after a start.
    p->stopped = true;
    k().changed.notify_all();
    if (p == me) check_running(lock, *me);
}

void kill_proc(PROCESS pid) {
    Lock lock(k().m);
    auto me = self_locked();
    bool block = k().blocks.count(pid) != 0;
    bool self_killed = false;
    for (auto& e : k().procs) {
        Proc& p = *e.second;
        if (p.ended || !(block ? p.bid == pid : p.pid == pid)) continue;
        p.killed = true;
        if (!p.started) end_locked(p);
        if (&p == me.get()) self_killed = true;
    }
    k().changed.notify_all();
    // Left until the loop is done, because this throws and the rest of the block must be flagged
    // first.
    if (self_killed) check_running(lock, *me);
}

PROCESS get_bid(PROCESS pid) {
    Lock lock(k().m);
    if (k().blocks.count(pid)) return pid;
    auto p = find(pid);
    return p ? p->bid : 0;
}

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo) {
    if (size < sizeof(SIGSELECT)) throw std::invalid_argument("ose::alloc: size below 4");
    // Rounds up to whole units: if a unit is 32 bytes, a size of 33 takes (33 + 31) / 32 = 2.
    // sigsize still reports 33.
    std::size_t n = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    std::max_align_t* mem = new std::max_align_t[n];
    std::memset(mem, 0, n * sizeof(std::max_align_t));
    SIGNAL* s = new (mem) SIGNAL{signo};
    Lock lock(k().m);
    auto me = self_locked();
    k().bufs[s] = BufInfo{mem, size, me->pid, false};
    return s;
}

void send(SIGNAL** sig, PROCESS to) {
    Lock lock(k().m);
    auto me = self_locked();
    BufInfo& b = buf_info(sig, "send");
    if (b.queued) throw std::logic_error("ose::send: signal is queued");
    SIGNAL* s = *sig;
    *sig = nullptr;
    b.sender = me->pid;
    auto p = find(to);
    if (!p || p->ended) {
        release_locked(s);  // nobody there: the kernel drops it
        return;
    }
    b.queued = true;
    p->queue.push_back(s);
    k().changed.notify_all();
}

SIGNAL* receive(const SIGSELECT* sel) {
    Lock lock(k().m);
    auto me = self_locked();
    return receive_locked(lock, *me, sel, nullptr);
}

SIGNAL* receive_w_tmo(u32 real_ms, const SIGSELECT* sel) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
    Lock lock(k().m);
    auto me = self_locked();
    return receive_locked(lock, *me, sel, &deadline);
}

PROCESS sender(SIGNAL** sig) {
    Lock lock(k().m);
    return buf_info(sig, "sender").sender;
}

OSBUFSIZE sigsize(SIGNAL** sig) {
    Lock lock(k().m);
    return buf_info(sig, "sigsize").size;
}

void free_buf(SIGNAL** sig) {
    Lock lock(k().m);
    BufInfo& b = buf_info(sig, "free_buf");
    if (b.queued) throw std::logic_error("ose::free_buf: signal is queued");
    release_locked(*sig);
    *sig = nullptr;
}

void delay(u32 ms) {
    Lock lock(k().m);
    auto me = self_locked();
    check_running(lock, *me);
    // The kernel mutex is held during this call, so nothing it runs on this thread may call back
    // into the kernel, which would lock the same mutex twice.
    simclock::advance_ms(ms);
}

void heap_init_shared(u32 size) {
    Lock lock(k().m);
    k().heap = size;
}

PROCESS attach_current_thread(const char* name) {
    Lock lock(k().m);
    return attach_locked(name)->pid;
}

void wait_until_idle(PROCESS pid) {
    Lock lock(k().m);
    k().changed.wait(lock, [pid] {
        auto p = find(pid);
        if (!p || p->ended || !p->started) return true;
        if (p->killed) return false;  // still unwinding
        // A signal that is queued but not yet taken leaves in_receive set until the receiver
        // wakes, so the flag alone would report idle too early.
        return p->parked || (p->in_receive && !has_selectable(*p));
    });
}

u32 queued(PROCESS pid) {
    Lock lock(k().m);
    auto p = find(pid);
    return p ? static_cast<u32>(p->queue.size()) : 0;
}

bool alive(PROCESS pid) {
    Lock lock(k().m);
    auto p = find(pid);
    return p && !p->ended;
}

void shutdown() {
    Lock lock(k().m);
    // A kernel process would have to join its own thread, which can't succeed.
    if (t_self.generation == k().generation && t_self.proc && !t_self.proc->attached)
        throw std::logic_error("ose::shutdown: called from a kernel process");
    // Repeats until a pass finds no thread to join, because processes can still be created while
    // the lock is released. It has to be released for the joins, since an ending process needs it.
    // Threads moved out of the table are no longer joinable there, so the next pass skips them.
    for (;;) {
        std::vector<std::thread> threads;
        for (auto& e : k().procs) {
            Proc& p = *e.second;
            p.killed = true;
            if (!p.started || p.attached) {
                if (!p.ended) end_locked(p);
            }
            if (p.thread.joinable()) threads.push_back(std::move(p.thread));
        }
        k().changed.notify_all();
        if (threads.empty()) break;
        lock.unlock();
        for (auto& t : threads) t.join();
        lock.lock();
    }
    k().procs.clear();
    k().blocks.clear();
    k().heap = 0;
    // Other attached threads may still hold a Proc through their shared_ptr; the new generation
    // makes their next call attach afresh instead of using it.
    ++k().generation;
    t_self.proc.reset();
}

u32 live_buffers() {
    Lock lock(k().m);
    return static_cast<u32>(k().bufs.size());
}

u32 heap_size() {
    Lock lock(k().m);
    return k().heap;
}

}  // namespace ose
