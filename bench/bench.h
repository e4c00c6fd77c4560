#pragma once

#include <QString>

#include <chrono>
#include <cstdio>

// The benchmark program's registry: each benchmark lives in its own file,
// registers itself with KL_BENCH and prints its own figures. `klbench NAME`
// runs one, `klbench` runs all.
using BenchFunction = void (*)();

struct BenchRegistrar
{
    BenchRegistrar(const char *name, BenchFunction fn);
};

#define KL_BENCH_CONCAT2(a, b) a##b
#define KL_BENCH_CONCAT(a, b) KL_BENCH_CONCAT2(a, b)
#define KL_BENCH(name, fn)                                                                                   \
    static const BenchRegistrar KL_BENCH_CONCAT(kl_bench_registrar_, __LINE__)(name, fn)

// Wall-clock stopwatch in milliseconds.
class Stopwatch
{
public:
    Stopwatch()
        : m_start(std::chrono::steady_clock::now())
    {
    }
    double ms() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    }
    void restart() { m_start = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point m_start;
};

// Prints one figure line: "name: value unit".
inline void benchFigure(const char *name, double value, const char *unit)
{
    std::printf("  %-58s %12.1f %s\n", name, value, unit);
    std::fflush(stdout);
}
