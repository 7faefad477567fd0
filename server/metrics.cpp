// The metrics registry and its text exposition.
#include "server/metrics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

const std::vector<double> &metric_seconds_bounds()
{
    static const std::vector<double> bounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                               0.1,    0.25,  0.5,    1,     2.5,  5,     10};
    return bounds;
}

void METRIC_GAUGE::add(double delta)
{
    double seen = value_.load(std::memory_order_relaxed);
    while (!value_.compare_exchange_weak(seen, seen + delta, std::memory_order_relaxed)) {
    }
}

METRIC_HISTOGRAM::METRIC_HISTOGRAM(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(bounds_.size() + 1)
{
}

void METRIC_HISTOGRAM::observe(double value)
{
    size_t at = 0;
    while (at < bounds_.size() && value > bounds_[at])
        at++;
    counts_[at].fetch_add(1, std::memory_order_relaxed);
    sum_.add(value);
}

std::vector<uint64_t> METRIC_HISTOGRAM::cumulative() const
{
    std::vector<uint64_t> out;
    uint64_t total = 0;
    for (const auto &count : counts_)
        out.push_back(total += count.load(std::memory_order_relaxed));
    return out;
}

namespace
{

enum KIND { COUNTER, GAUGE, HISTOGRAM, GAUGE_FUNCTION };

struct SERIES {
    std::string labels;
    std::unique_ptr<METRIC_COUNTER> counter;
    std::unique_ptr<METRIC_GAUGE> gauge;
    std::unique_ptr<METRIC_HISTOGRAM> histogram;
    std::function<double()> read;
};

struct FAMILY {
    std::string name;
    std::string help;
    KIND kind;
    std::deque<SERIES> series;
};

struct REGISTRY {
    std::mutex lock;
    std::deque<FAMILY> families;
};

// Made on first use, so that series registered by other files' static objects find it made.
REGISTRY &registry()
{
    static REGISTRY made;
    return made;
}

SERIES *find(const std::string &name, const std::string &help, KIND kind, const std::string &labels)
{
    std::deque<FAMILY> &families = registry().families;
    FAMILY *family = nullptr;
    for (FAMILY &known : families)
        if (known.name == name)
            family = &known;
    if (!family) {
        families.push_back({name, help, kind, {}});
        family = &families.back();
    }
    for (SERIES &known : family->series)
        if (known.labels == labels)
            return &known;
    family->series.emplace_back();
    family->series.back().labels = labels;
    return &family->series.back();
}

std::string number(double value)
{
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value))
        return "NaN";
    // The shortest form that reads back as the same value.
    char text[32];
    for (int digits = 6; digits <= 17; digits++) {
        snprintf(text, sizeof(text), "%.*g", digits, value);
        if (strtod(text, nullptr) == value)
            break;
    }
    return text;
}

std::string with_labels(const std::string &name, const std::string &labels, const std::string &more = "")
{
    std::string all = labels.empty() ? more : more.empty() ? labels : labels + "," + more;
    return all.empty() ? name : name + "{" + all + "}";
}

} // namespace

METRIC_COUNTER *metrics_counter(const std::string &name, const std::string &help, const std::string &labels)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    SERIES *series = find(name, help, COUNTER, labels);
    if (!series->counter)
        series->counter = std::make_unique<METRIC_COUNTER>();
    return series->counter.get();
}

METRIC_GAUGE *metrics_gauge(const std::string &name, const std::string &help, const std::string &labels)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    SERIES *series = find(name, help, GAUGE, labels);
    if (!series->gauge)
        series->gauge = std::make_unique<METRIC_GAUGE>();
    return series->gauge.get();
}

METRIC_HISTOGRAM *metrics_histogram(const std::string &name, const std::string &help,
                                    const std::string &labels, const std::vector<double> &bounds)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    SERIES *series = find(name, help, HISTOGRAM, labels);
    if (!series->histogram)
        series->histogram = std::make_unique<METRIC_HISTOGRAM>(bounds);
    return series->histogram.get();
}

void metrics_gauge_function(const std::string &name, const std::string &help, std::function<double()> read)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    find(name, help, GAUGE_FUNCTION, "")->read = std::move(read);
}

std::string metrics_text()
{
    static const char *const TYPES[] = {"counter", "gauge", "histogram", "gauge"};
    // Read functions may wait on the store: they run with the registry free, so that a slow scrape
    // never holds up a request registering a series.
    std::vector<std::pair<const SERIES *, std::function<double()>>> reads;
    {
        std::lock_guard<std::mutex> hold(registry().lock);
        for (const FAMILY &family : registry().families)
            for (const SERIES &series : family.series)
                if (series.read)
                    reads.emplace_back(&series, series.read);
    }
    std::unordered_map<const SERIES *, double> read_values;
    for (const auto &read : reads)
        read_values[read.first] = read.second();
    std::lock_guard<std::mutex> hold(registry().lock);
    std::string text;
    for (const FAMILY &family : registry().families) {
        text += "# HELP " + family.name + " " + family.help + "\n# TYPE " + family.name + " " +
                TYPES[family.kind] + "\n";
        for (const SERIES &series : family.series) {
            if (series.counter)
                text += with_labels(family.name, series.labels) + " " +
                        std::to_string(series.counter->value()) + "\n";
            else if (series.gauge)
                text += with_labels(family.name, series.labels) + " " + number(series.gauge->value()) + "\n";
            else if (series.read)
                text += with_labels(family.name, series.labels) + " " +
                        number(read_values.count(&series) ? read_values[&series] : NAN) + "\n";
            if (!series.histogram)
                continue;
            std::vector<uint64_t> counts = series.histogram->cumulative();
            const std::vector<double> &bounds = series.histogram->bounds();
            for (size_t i = 0; i < counts.size(); i++)
                text += with_labels(family.name + "_bucket", series.labels,
                                    "le=\"" + number(i < bounds.size() ? bounds[i] : INFINITY) + "\"") +
                        " " + std::to_string(counts[i]) + "\n";
            text += with_labels(family.name + "_sum", series.labels) + " " + number(series.histogram->sum()) +
                    "\n" + with_labels(family.name + "_count", series.labels) + " " +
                    std::to_string(counts.back()) + "\n";
        }
    }
    return text;
}
