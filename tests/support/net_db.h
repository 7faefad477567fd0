// The leaderboard service's databases for tests: a scratch PostgreSQL server (started by
// postgres-scratch.sh, stopped with the test process), and a look straight into either kind of
// database that a service wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class NetPostgres
{
  public:
    // The scratch server of this test process, started on first use; null with *why set when it
    // could not start. *installed is false when PostgreSQL is not installed at all.
    static NetPostgres *get(bool *installed, std::string *why);
    ~NetPostgres();
    NetPostgres(const NetPostgres &) = delete;
    NetPostgres &operator=(const NetPostgres &) = delete;

    // The URI of a new empty database on the server; empty with *error set when it was not made.
    std::string make_database(std::string *error);
    // uri with another password, for refusals.
    std::string with_password(const std::string &uri, const std::string &password) const;
    // Stops the server as an operator would, disconnecting every client, and starts it again on the
    // same port with the same data; false with *error set when it failed.
    bool pause(std::string *error);
    bool resume(std::string *error);
    // Runs SQL on the database of uri; false with *error set when it failed.
    static bool run(const std::string &uri, const std::string &sql, std::string *error);

  private:
    NetPostgres() = default;
    std::string dir_;
    std::string uri_; // of the "postgres" database
    int made_ = 0;
};

// Every score stored in the database db (a SQLite path or a PostgreSQL URI), decoded to the value
// the service was sent; false with *error set when the database could not be read or is damaged
// (SQLite's integrity check).
bool net_db_scores(const std::string &db, std::vector<uint64_t> *scores, std::string *error);
// Runs SQL on the database db of either kind, beside a service using it; false with *error set.
bool net_db_run(const std::string &db, const std::string &sql, std::string *error);

// The first column of the first row of sql (one number) run on the database db; false with *error
// set when it did not run or gave no row.
bool net_db_number(const std::string &db, const std::string &sql, int64_t *value, std::string *error);

// A test run once over each store: its parameter is true for PostgreSQL. db is a fresh PostgreSQL
// database, or empty for an SQLite file the service chooses; without PostgreSQL installed, that
// run is skipped.
class NetStoreTest : public testing::TestWithParam<bool>
{
  protected:
    void SetUp() override;
    NetPostgres *postgres = nullptr; // the scratch server in a PostgreSQL run
    std::string db;
};
// The name of each run: "SQLite" or "PostgreSQL".
std::string net_store_name(const testing::TestParamInfo<bool> &info);
