// Durable group commit: callers that insert at the same time share one transaction, and each is
// answered only once that transaction has committed (or failed). Used by every store.
#pragma once

#include "server/request.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Enough to keep the committer busy at hundreds of clients, small enough that one transaction never
// holds the writer for long.
constexpr size_t GROUP_COMMIT_MAX_BATCH = 1024;

class GroupCommit
{
  public:
    // Stores every request of the batch in one transaction; true only once it has committed.
    using Commit = std::function<bool(const std::vector<const INSERT_REQUEST *> &batch)>;

    explicit GroupCommit(Commit commit);
    // Commits what is still queued, then stops the committer.
    ~GroupCommit();
    GroupCommit(const GroupCommit &) = delete;
    GroupCommit &operator=(const GroupCommit &) = delete;

    // Blocks until the request's transaction ends; true when it committed.
    bool insert(const INSERT_REQUEST &request);

  private:
    // Each caller waits on its own signal: one broadcast to hundreds of waiters costs more than the
    // transaction does.
    struct Pending {
        const INSERT_REQUEST *request;
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool stored = false;
    };

    void run();

    Commit commit_;
    std::mutex lock_;
    std::condition_variable queued_;
    std::vector<Pending *> queue_;
    bool stopping_ = false;
    std::thread committer_;
};
