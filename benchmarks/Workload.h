#pragma once

#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

/// The call that every candidate makes, and how it is measured.
namespace kivo::benchmarks {

inline constexpr std::string_view path = "/api/communication/user/update-device-token";
inline constexpr std::string_view deviceToken = "benchmark-push-token-0123456789";
inline constexpr std::string_view body = R"({"deviceToken":"benchmark-push-token-0123456789"})";

struct Header {
    const char* name;
    const char* value;
};

/// What Kivo sends with such a call.
inline constexpr std::array headers{
    Header{"Content-Type", "application/json"},
    Header{"x-sdk-version", "1.0.0"},
    Header{"x-platform", "IOS"},
    Header{"x-package-name", "com.example.benchmark"},
    Header{"x-session-id", "benchmark-session-0123456789"},
    Header{"x-unique-device-id", "01234567-89AB-4CDE-8F01-23456789ABCD"},
    Header{"Authorization", "Bearer benchmark-user-token-0123456789"},
};

/// As many connections as Kivo opens to one host; over HTTP/2 it shares one among this many calls.
inline constexpr int connections = 6;
inline constexpr int streams = 24;

[[noreturn]] inline void giveUp(const std::string& reason) {
    std::fprintf(stderr, "benchmark: %s\n", reason.c_str());
    std::_Exit(1);
}

/// Decodes the reply as a peer of Kivo's must, and stops the run if it is not the expected one.
inline void requireReply(std::string_view reply) {
    const auto envelope = nlohmann::json::parse(reply, nullptr, false);
    if (envelope.is_discarded() || !envelope.at("success").get<bool>() ||
        envelope.at("data").at("message").get<std::string>().empty())
        giveUp("unexpected reply: " + std::string(reply));
}

/// The command line: http|https|h2 PORT CA-FILE CALLS IN-FLIGHT.
struct Load {
    Load(int count, char** arguments) {
        if (count != 6) giveUp("usage: http|https|h2 PORT CA-FILE CALLS IN-FLIGHT");
        scheme = arguments[1];
        port = arguments[2];
        trust = arguments[3];
        calls = std::atoi(arguments[4]);
        inFlight = std::atoi(arguments[5]);
    }

    bool usesTLS() const { return scheme != "http"; }
    std::string url() const {
        return (usesTLS() ? "https://localhost:" : "http://localhost:") + port + std::string(path);
    }

    std::string scheme;
    std::string port;
    std::string trust;
    int calls = 0;
    int inFlight = 0;
};

/// A number of /proc/self/status: "VmHWM", "Threads".
inline long processStatus(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return std::atol(line.c_str() + name.size() + 1);
    return 0;
}

/// What the process has used since its construction.
class Meter {
public:
    /// One line of JSON on standard error.
    void report(int calls) const {
        const Reading end;
        const double count = calls;
        std::fprintf(stderr,
                     R"({"cpu_us": %.3f, "wall_us": %.3f, "switches": %.3f, "peak_kb": %ld, )"
                     R"("threads": %ld})"
                     "\n",
                     (end.cpu - begin_.cpu) / count, (end.wall - begin_.wall) / count,
                     static_cast<double>(end.switches - begin_.switches) / count,
                     processStatus("VmHWM"), processStatus("Threads"));
    }

private:
    static double microseconds(clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    }

    struct Reading {
        Reading() {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            switches = usage.ru_nvcsw + usage.ru_nivcsw;
        }
        double cpu = microseconds(CLOCK_PROCESS_CPUTIME_ID);
        double wall = microseconds(CLOCK_MONOTONIC);
        long switches = 0;
    };

    Reading begin_;
};

/// Runs `candidate`, which makes the calls that it is asked for and returns when the last has been
/// answered: connections and caches come to be in a first, unmeasured run.
template <typename Candidate>
int measure(const Load& load, Candidate& candidate) {
    constexpr int warmUp = 300;
    candidate.run(warmUp);
    const Meter meter;
    candidate.run(load.calls);
    meter.report(load.calls);
    return 0;
}

}  // namespace kivo::benchmarks
