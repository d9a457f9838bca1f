// The sample-company generator's random numbers: xoshiro256** seeded through
// splitmix64, and distributions built only from integer arithmetic and the
// four basic floating-point operations and the square root, so that one seed
// gives the same files with every compiler and standard library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sample {

// One step of splitmix64: a well-mixed 64-bit value from any 64-bit value.
constexpr uint64_t SplitMix64(uint64_t &state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class Random {
public:
    explicit Random(uint64_t seed)
    {
        for (uint64_t &word : s_)
            word = SplitMix64(seed);
    }

    // A generator of its own for one part of the output (a route, a day),
    // so that each part stays the same whatever else is generated.
    static Random For(uint64_t seed, std::initializer_list<uint64_t> keys)
    {
        uint64_t state = seed;
        uint64_t mixed = SplitMix64(state);
        for (uint64_t key : keys) {
            state = mixed ^ key;
            mixed = SplitMix64(state);
        }
        return Random(mixed);
    }

    uint64_t Next()
    {
        const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, 1), 53 bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Uniform integer in lo .. hi, both included (lo <= hi).
    int Between(int lo, int hi)
    {
        const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        return static_cast<int>(lo + static_cast<int64_t>(Next() % range));
    }
    bool Chance(double probability) { return Uniform() < probability; }

    // About normally distributed, mean 0 and deviation 1 (sum of 12 uniforms).
    double Normal()
    {
        double sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += Uniform();
        return sum - 6.0;
    }

    // A count with the given mean: binomial over 16 tries for small means,
    // else the normal approximation of a Poisson count.
    int Count(double mean)
    {
        if (mean <= 0)
            return 0;
        if (mean < 4)
            return Binomial(16, mean / 16);
        double count = std::floor(mean + std::sqrt(mean) * Normal() + 0.5);
        return count < 0 ? 0 : static_cast<int>(count);
    }

    // How many of n each happen with the given probability: one by one for
    // few expected, else the normal approximation.
    int Binomial(int n, double probability)
    {
        if (n <= 0 || probability <= 0)
            return 0;
        if (probability >= 1)
            return n;
        const double mean = n * probability;
        if (mean < 10 || n - mean < 10) {
            int k = 0;
            for (int i = 0; i < n; ++i)
                k += Chance(probability) ? 1 : 0;
            return k;
        }
        double k = std::floor(mean + std::sqrt(mean * (1 - probability)) * Normal() + 0.5);
        return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(n)));
    }

    template <typename T> void Shuffle(std::vector<T> &items)
    {
        for (size_t i = items.size(); i > 1; --i)
            std::swap(items[i - 1], items[static_cast<size_t>(Next() % i)]);
    }

private:
    static constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

} // namespace sample
