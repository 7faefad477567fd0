// A small registry of the service's metrics, written out in the Prometheus text format. Series are
// registered once (at start, or on first use) and live as long as the process; updating one is a
// relaxed atomic operation, cheap enough for every request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class METRIC_COUNTER
{
  public:
    void add(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> value_{0};
};

class METRIC_GAUGE
{
  public:
    void set(double value) { value_.store(value, std::memory_order_relaxed); }
    void add(double delta);
    double value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<double> value_{0};
};

class METRIC_HISTOGRAM
{
  public:
    // bounds: the buckets' upper bounds, ascending; one more bucket takes everything above.
    explicit METRIC_HISTOGRAM(std::vector<double> bounds);
    void observe(double value);
    // Cumulative counts, one a bound and the last for +Inf, and the sum of every value observed.
    std::vector<uint64_t> cumulative() const;
    double sum() const { return sum_.value(); }
    const std::vector<double> &bounds() const { return bounds_; }

  private:
    std::vector<double> bounds_;
    std::vector<std::atomic<uint64_t>> counts_;
    METRIC_GAUGE sum_;
};

// Bounds for durations, in seconds: from half a millisecond to ten seconds.
const std::vector<double> &metric_seconds_bounds();

// Each returns the series of that name and labels (text such as `endpoint="query",status="200"`,
// empty for none), made on the first call; the registration of a name fixes its help and type.
// Safe from any thread; the pointer stays valid.
METRIC_COUNTER *metrics_counter(const std::string &name, const std::string &help,
                                const std::string &labels = "");
METRIC_GAUGE *metrics_gauge(const std::string &name, const std::string &help, const std::string &labels = "");
METRIC_HISTOGRAM *metrics_histogram(const std::string &name, const std::string &help,
                                    const std::string &labels, const std::vector<double> &bounds);
// A gauge whose value read calls when the metrics are written out (a queue's depth, say); read must
// be safe from any thread and register no metric.
void metrics_gauge_function(const std::string &name, const std::string &help, std::function<double()> read);
// Every family in the order registered, in the Prometheus text exposition format.
std::string metrics_text();
