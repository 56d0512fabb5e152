#pragma once
// The games' random numbers. The mapping from raw bits to ranges is ours, so
// a seed gives the same draws on every machine and standard library.

#include <cstdint>

namespace platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(std::int32_t seed) = 0;
  // A whole number from the smaller bound to the larger, both included.
  virtual int RandInt(int a, int b) = 0;
  // a + r * (b - a) with r in [0, 1), in double precision.
  virtual double RandFloat(double a, double b) = 0;
};

// PCG32 (XSH RR): small, fast, and its sequence is fully specified.
class Random final : public RandomSource {
 public:
  Random();  // the fixed state an unseeded game starts from
  void Seed(std::int32_t seed) override;
  int RandInt(int a, int b) override;
  double RandFloat(double a, double b) override;

  std::uint32_t NextU32();
  // Uniform in [0, 1) with 53 random bits.
  double NextUnit();

 private:
  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 0;
};

}  // namespace platform
