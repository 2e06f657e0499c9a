// A recording sound system: stands in for the real one for its lifetime and writes every opening,
// start and stop of a sound into one event list, which tests may share with their own
// marks ("shown" when a modal script sees the window, for instance).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "support/scoped_override.h"
#include "text/errors.h"

namespace testsupport {

using namespace platform::literals;

class SoundRecorder : public platform::SoundSystem {
 public:
  // Events: "open <path>", "play <path>", "stop <path>"; paths are program texts.
  std::vector<platform::Text> events;
  // When set, Open raises the multimedia error with this text.
  platform::Text open_error;

  std::unique_ptr<platform::SoundDevice> Open(const platform::Text& path) override {
    events.push_back("open "_ansi + path);
    if (!open_error.empty()) throw platform::EMCIDeviceError(open_error);
    return std::make_unique<Device>(this, path);
  }

 private:
  class Device : public platform::SoundDevice {
   public:
    Device(SoundRecorder* owner, platform::Text path) : owner_(owner), path_(std::move(path)) {}
    void Play() override { owner_->events.push_back("play "_ansi + path_); }
    void Stop() override { owner_->events.push_back("stop "_ansi + path_); }

   private:
    SoundRecorder* owner_;
    platform::Text path_;
  };

  ScopedOverride<platform::SoundSystem> override_{*this};
};

}  // namespace testsupport
