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

// Work a benchmark runs in a child process of its own ("klbench --child
// NAME ARGS..."), so that the child's peak memory is that work's alone.
using ChildFunction = int (*)(const QStringList &args);

struct BenchChildRegistrar
{
    BenchChildRegistrar(const char *name, ChildFunction fn);
};

#define KL_BENCH_CHILD(name, fn)                                                                             \
    static const BenchChildRegistrar KL_BENCH_CONCAT(kl_bench_child_, __LINE__)(name, fn)

// What a child process or program used: its wall-clock time and its peak
// resident memory.
struct ChildRun
{
    bool ok = false;
    double ms = 0;
    double peakMb = 0;
};

// Runs program with args (the benchmark program itself when program is
// empty, with "--child" put first) and waits for it.
ChildRun runChild(const QString &program, const QStringList &args);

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
