// Stands in for a platform service for the length of a scope, then puts back what was there.
// ScopedOverride<Service> real(kRealService) puts the real one in place for the scope (a
// test that checks the real service where a stand-in was put for the whole test).
#pragma once

#include "base/port.h"

inline constexpr struct RealService {
} kRealService;

template <class Service>
class ScopedOverride {
 public:
  explicit ScopedOverride(Service& stand_in)
      : previous_(platform::Port<Service>::Replace(&stand_in)) {}
  explicit ScopedOverride(RealService /*real*/)
      : previous_(platform::Port<Service>::Replace(nullptr)) {}
  ~ScopedOverride() { platform::Port<Service>::Replace(previous_); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  Service* previous_;
};
