// A bounded pool of database connections shared by a store's request threads: at most capacity are
// open, a caller waits while all are lent, and a connection found broken is dropped so the next
// caller opens a fresh one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

template <typename Connection> class StorePool
{
  public:
    using Open = std::function<std::unique_ptr<Connection>(std::string *error)>;

    StorePool(size_t capacity, Open open) : capacity_(capacity), open_(std::move(open)) {}

    // A connection of the caller's alone until it gives it back; null with *error set when a new one
    // could not be opened, and then the caller holds no place and gives nothing back.
    std::unique_ptr<Connection> take(std::string *error)
    {
        std::unique_lock<std::mutex> hold(lock_);
        lent_wait_.wait(hold, [&] { return !idle_.empty() || lent_ < capacity_; });
        lent_++;
        if (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        hold.unlock();
        // Opening may take a while (a network round trip); others may take idle ones meanwhile.
        std::unique_ptr<Connection> c = open_(error);
        if (!c)
            give(nullptr);
        return c;
    }

    // Back to the pool; null when the connection was lost, which frees its place.
    void give(std::unique_ptr<Connection> c)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            lent_--;
            if (c)
                idle_.push_back(std::move(c));
        }
        lent_wait_.notify_one();
    }

    size_t in_use()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lent_;
    }

  private:
    size_t capacity_;
    Open open_;
    std::mutex lock_;
    std::condition_variable lent_wait_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t lent_ = 0;
};

// One connection of a pool for one scope; drop() when it turned out broken.
template <typename Connection> class StoreLease
{
  public:
    explicit StoreLease(StorePool<Connection> &pool) : pool_(pool)
    {
        connection_ = pool.take(&error_);
        held_ = connection_ != nullptr;
    }
    // A failed take gave its place back already; giving it again would free a place never held.
    ~StoreLease()
    {
        if (held_)
            pool_.give(std::move(connection_));
    }
    StoreLease(const StoreLease &) = delete;
    StoreLease &operator=(const StoreLease &) = delete;

    Connection *get() const { return connection_.get(); }
    const std::string &error() const { return error_; }
    void drop() { connection_.reset(); }

  private:
    StorePool<Connection> &pool_;
    std::unique_ptr<Connection> connection_;
    bool held_;
    std::string error_;
};
