#pragma once
// A random source that hands out scripted values and records every ask, so
// a test can pin both the values a game gets and the order it draws them.

#include <deque>
#include <vector>

#include "platform/random.h"

namespace test_support {

class ScriptedRandom final : public platform::RandomSource {
 public:
  struct Call {
    double a, b;
    bool is_int;
  };
  std::deque<double> values;  // RandInt gets them truncated
  std::vector<Call> calls;

  void Seed(std::int32_t) override {}
  // With no scripted value left, an int draw gives its smaller bound and a
  // float draw gives a.
  int RandInt(int a, int b) override {
    calls.push_back({static_cast<double>(a), static_cast<double>(b), true});
    return static_cast<int>(Next(a < b ? a : b));
  }
  double RandFloat(double a, double b) override {
    calls.push_back({a, b, false});
    return Next(a);
  }

 private:
  double Next(double fallback) {
    if (values.empty()) return fallback;
    const double v = values.front();
    values.pop_front();
    return v;
  }
};

}  // namespace test_support
