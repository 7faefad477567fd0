// One committer thread per store: it takes every insert queued since its last transaction, commits
// them together, and wakes their callers with the outcome.
#include "server/group_commit.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

GroupCommit::GroupCommit(Commit commit) : commit_(std::move(commit))
{
    // The committer must never be the thread a stop signal kills, whenever the store is opened.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    committer_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

GroupCommit::~GroupCommit()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    queued_.notify_one();
    committer_.join();
}

bool GroupCommit::insert(const INSERT_REQUEST &request)
{
    Pending pending;
    pending.request = &request;
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(&pending);
        if (queue_.size() == 1)
            queued_.notify_one();
    }
    std::unique_lock<std::mutex> hold(pending.lock);
    pending.finished.wait(hold, [&] { return pending.done; });
    return pending.stored;
}

void GroupCommit::run()
{
    std::vector<Pending *> batch;
    std::vector<const INSERT_REQUEST *> requests;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        queued_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        size_t take = std::min(queue_.size(), GROUP_COMMIT_MAX_BATCH);
        batch.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
        hold.unlock();
        // Inserts that arrive while this transaction runs queue up for the next one.
        requests.clear();
        for (Pending *p : batch)
            requests.push_back(p->request);
        bool stored = commit_(requests);
        for (Pending *p : batch) {
            // Signalled under the caller's lock: once it is released the caller may return and
            // its Pending is gone.
            std::lock_guard<std::mutex> wake(p->lock);
            p->stored = stored;
            p->done = true;
            p->finished.notify_one();
        }
        hold.lock();
    }
}
