// Stands in for a platform service for the length of a scope, then puts back what was there.
#pragma once

#include "platform/port.h"

template <class Service>
class ScopedOverride {
 public:
  explicit ScopedOverride(Service& stand_in)
      : previous_(platform::Port<Service>::Replace(&stand_in)) {}
  ~ScopedOverride() { platform::Port<Service>::Replace(previous_); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  Service* previous_;
};
