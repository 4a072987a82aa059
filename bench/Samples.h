// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Times of one operation over the rounds of a benchmark. The median is reported: on a machine
// shared with builds and other programs a few rounds are always slowed down, and the median is
// not moved by them. A benchmark times its code and its reference in turns, round by round, so
// that a change of the machine's load meets both alike.
class Samples
{
public:
    // Runs f once and keeps its duration; returns it in seconds.
    template<class F> double time(F&& f)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        m_seconds.push_back(elapsed.count());
        return elapsed.count();
    }

    void add(double seconds) { m_seconds.push_back(seconds); }
    bool isEmpty() const { return m_seconds.empty(); }
    size_t size() const { return m_seconds.size(); }

    double median() const
    {
        if (m_seconds.empty())
            return 0;
        std::vector<double> sorted = m_seconds;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    // Calls round(i) for i = 0, 1, ... until at least minSeconds have passed and minRounds are
    // done, but never more than maxRounds times. round returns false to stop early.
    template<class F> static int repeat(double minSeconds, int minRounds, int maxRounds, F&& round)
    {
        const auto start = std::chrono::steady_clock::now();
        int done = 0;
        while (done < maxRounds) {
            if (!round(done))
                break;
            ++done;
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (done >= minRounds && elapsed.count() >= minSeconds)
                break;
        }
        return done;
    }

private:
    std::vector<double> m_seconds;
};
